/*
 * Runs lumo_gift_sync end to end against a local web peer that serves the token, gift list and
 * download routes, with a temporary data folder. Each test offers gifts, starts the sync, waits
 * for a number of ended cycles and then checks the files written, the service's catalogue, the
 * rows of res.db and the copy in histroy/res.db. Faults and changed lists are set on the peer
 * between cycles, and wakeup_ starts the next cycle.
 */
#include "lumo_gift_sync.h"

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "lumo_effect_res.h"
#include "lumo_test_data.h"
#include "lumo_test_support.h"
#include "lumo_web_gift_routes.h"
#include "lumo_web_peer.h"
#include "lumo_web_update_routes.h"

namespace {

namespace fs = std::filesystem;

// A file that cannot be opened reads as an empty string.
std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// What the service's reader gives back from a scrambled file.
std::string unscrambled(const std::string& path) {
    // Writes a plain sibling copy, reads it and deletes it; empty when unscrambling fails.
    const std::string copy = path + ".plain";
    if (!lumo_unscramble_file(path, copy))
        return std::string();
    const std::string data = read_file(copy);
    fs::remove(copy);
    return data;
}

// Rows (obj_id, obj_ver, big step, small step, is_current_version) of a store file.
std::vector<std::vector<int64_t>> missions(const std::string& path) {
    // Ordered by obj_id and obj_ver so expected rows compare as one list.
    SQLite::Database db(path);
    SQLite::Statement select(
        db,
        "SELECT obj_id, obj_ver, obj_big_status, obj_small_status, "
        "is_current_version FROM lumoUpdate_missions ORDER BY obj_id, obj_ver;");
    std::vector<std::vector<int64_t>> rows;
    while (select.executeStep()) {
        std::vector<int64_t> row;
        for (int i = 0; i < 5; ++i)
            row.push_back(select.getColumn(i).getInt64());
        rows.push_back(row);
    }
    return rows;
}

// Ids the desktop program lists from its copy.
std::vector<int64_t> desktop_rows(const std::string& path) {
    // The same query gift_store_reader runs: only types 1, 4 and 5 with both steps at 5 or more
    // and the current flag set.
    SQLite::Database db(path);
    SQLite::Statement select(
        db,
        "SELECT id,   obj_name,   obj_big_local,   obj_small_local,   obj_type,   obj_spe_type\n"
        "FROM lumoUpdate_missions\nWHERE obj_type IN (1, 4, 5)   AND obj_big_status >= 5   AND "
        "obj_small_status >= 5   AND is_current_version = 1\nORDER BY id DESC;");
    std::vector<int64_t> ids;
    while (select.executeStep())
        ids.push_back(select.getColumn(0).getInt64());
    return ids;
}

// The data depend only on id, so each run serves the same bytes; the small file is 3000 + id
// bytes, and subtype is 2 for type 4 and -1 otherwise.
lumo_web_gift make_gift(int64_t id, int type, const std::string& big, size_t big_size) {
    lumo_web_gift gift;
    gift.id = id;
    gift.type = type;
    gift.subtype = type == 4 ? 2 : -1;
    gift.name = "gift " + std::to_string(id);
    gift.big_path = "/files/" + big;
    gift.big_data = lumo_test::random_bytes(big_size, static_cast<unsigned>(id));
    gift.small_path = "/files/small" + std::to_string(id) + ".png";
    gift.small_data =
        lumo_test::random_bytes(3000 + static_cast<size_t>(id), static_cast<unsigned>(id) + 100);
    return gift;
}

class GiftSync : public ::testing::Test {
protected:
    void SetUp() override {
        // A value tied to the process id, so separate test processes set different values.
        setenv("LUMO_OBJECT_NAMESPACE", ("gift-sync-" + std::to_string(getpid())).c_str(), 1);
        ASSERT_GT(peer_.start(), 0);
        for (const char* folder : {"gifts", "png_flv", "histroy"})
            fs::create_directories(data_.path() / folder);
        context_.base_url = peer_.base_url();
        context_.data_dir = data_.path().string() + "/";
        // Posting this semaphore is how a test asks for another cycle.
        context_.sync_wakeup = &wakeup_;
    }
    void TearDown() override {
        // The sync stops before the peer it downloads from.
        sync_.reset();
        peer_.stop();
        unsetenv("LUMO_OBJECT_NAMESPACE");
    }

    void start_sync() {
        // Short waits keep fault cases fast; the 2000 ms download limit is what the 6000 ms stall
        // below exceeds.
        lumo_gift_sync_timing timing;
        timing.token_retry_ms = 50;
        timing.resume_pause_ms = 10;
        timing.download_total_ms = 2000;
        sync_ = std::make_unique<lumo_gift_sync>(timing);
        ASSERT_EQ(sync_->prepare(context_), 0);
        ASSERT_EQ(sync_->start(), 0);
    }
    // Waits until the sync has ended `count` cycles in all.
    bool cycles_reach(int count) {
        return lumo_test::wait_until([&] { return sync_->cycles() >= count; },
                                     std::chrono::seconds(120));
    }
    std::string data(const std::string& name) const { return data_.file(name); }

    lumo_test::TempDir data_;
    lumo_web_peer peer_;
    // Declared after peer_ so the peer exists when the routes attach to it.
    lumo_web_update_routes update_{peer_};
    lumo_web_gift_routes gifts_{peer_, update_};
    lumo_thread_sem wakeup_;
    lumo_update_context context_;
    std::unique_ptr<lumo_gift_sync> sync_;
};

// Types 2, 1 and 4: the big files are scrambled and start with the scramble tag, the small files
// stay plain, and no .lumo name remains. Only the AR item (type 1) and the effect (type 4) pass
// the desktop query, hence 2 rows.
TEST_F(GiftSync, FillsTheFoldersRegistersEffectsAndHandsOverTheCopy) {
    const lumo_web_gift flat = make_gift(1, 2, "flat.flv", 200001);
    const lumo_web_gift ar = make_gift(2, 1, "room.mp4", 50003);
    const lumo_web_gift effect = make_gift(3, 4, "sparkle.gif", 7);
    for (const auto& gift : {flat, ar, effect})
        gifts_.offer_gift(gift);
    start_sync();
    ASSERT_TRUE(cycles_reach(1));

    for (const auto& gift : {flat, ar, effect}) {
        SCOPED_TRACE(gift.name);
        const std::string big = data("gifts/" + fs::path(gift.big_path).filename().string());
        EXPECT_EQ(read_file(big).substr(0, kLumoScrambleTagBytes), "viggirl");
        EXPECT_EQ(unscrambled(big), gift.big_data);
        EXPECT_EQ(read_file(data("png_flv/" + fs::path(gift.small_path).filename().string())),
                  gift.small_data);
    }
    for (const char* folder : {"gifts", "png_flv"}) {
        for (const auto& entry : fs::directory_iterator(data(folder))) {
            const std::string name = entry.path().filename().string();
            EXPECT_EQ(name.find(".lumo"), std::string::npos) << name;
        }
    }

    // The service's catalogue reader sees the AR item and the special effect.
    std::vector<effects_path_t> entries;
    ASSERT_EQ(lumo_read_catalogue(context_.data_dir, LUMO_EFFECT_AR_BACK, entries), 0);
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(std::string(entries[0].name), "gift 2_1");
    EXPECT_EQ(entries[0].value, 1);
    EXPECT_EQ(std::string(entries[0].path), data("arbk/res/1.png"));
    EXPECT_EQ(read_file(entries[0].path), ar.small_data);
    EXPECT_EQ(unscrambled(data("arbk/1")), ar.big_data);
    ASSERT_EQ(lumo_read_catalogue(context_.data_dir, LUMO_EFFECT_KIT, entries), 0);
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(std::string(entries[0].name), "gift 3");

    // Every file is done; 2D gifts are reported at once, effects after registration.
    EXPECT_EQ(missions(data("res.db")), (std::vector<std::vector<int64_t>>{
                                            {1, 1, 6, 6, 1}, {2, 1, 6, 6, 1}, {3, 1, 6, 6, 1}}));
    EXPECT_EQ(desktop_rows(data("histroy/res.db")).size(), 2u);
}

// The second version's big file is a picture, so its catalogue entry ends in _0 with value 2. Two
// posts before one cycle still count as one request, which the final count of 3 checks.
TEST_F(GiftSync, ANewListRenewsVersionsAndRegistersOnlyNewItems) {
    gifts_.offer_gift(make_gift(2, 1, "room.mp4", 5000));
    start_sync();
    ASSERT_TRUE(cycles_reach(1));
    gifts_.clear_gifts();
    lumo_web_gift second = make_gift(2, 1, "room2.png", 6000);
    second.version = 2;
    gifts_.offer_gift(second);
    wakeup_.unlock();
    wakeup_.unlock();  // two requests, one cycle
    ASSERT_TRUE(cycles_reach(2));
    EXPECT_EQ(missions(data("res.db")),
              (std::vector<std::vector<int64_t>>{{2, 1, 6, 6, 0}, {2, 2, 6, 6, 1}}));
    std::vector<effects_path_t> entries;
    ASSERT_EQ(lumo_read_catalogue(context_.data_dir, LUMO_EFFECT_AR_BACK, entries), 0);
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(std::string(entries[1].name), "gift 2_0");  // a picture background
    EXPECT_EQ(entries[1].value, 2);
    EXPECT_EQ(desktop_rows(data("histroy/res.db")).size(), 1u);

    // An empty list leaves the rows and files but no current version.
    gifts_.clear_gifts();
    wakeup_.unlock();
    ASSERT_TRUE(cycles_reach(3));
    EXPECT_TRUE(desktop_rows(data("histroy/res.db")).empty());
    EXPECT_TRUE(fs::exists(data("gifts/room2.png")));
    EXPECT_EQ(sync_->cycles(), 3);
}

// Each case starts from an empty store and files; request counts are taken as differences because
// the peer keeps counting. A 204 costs exactly one extra token request (2 in all); a cut or stall
// must lead to more than two downloads, the last one resumed with a range header.
TEST_F(GiftSync, CutAndStalledDownloadsResumeAndA204FetchesANewToken) {
    const lumo_web_gift gift = make_gift(1, 2, "long.flv", 300000);
    gifts_.offer_gift(gift);
    struct fault_case {
        const char* what;
        lumo_web_fault fault;
    };
    lumo_web_fault cut;
    cut.cut_after_bytes = 70000;
    cut.times = 4;  // the small file's answer is the first, and is shorter than the cut
    lumo_web_fault stall;
    stall.stall_after_bytes = 100000;
    stall.stall_ms = 6000;  // longer than the 2 s a download may take
    stall.times = 2;
    lumo_web_fault no_content;
    no_content.no_content = true;
    no_content.times = 1;
    const fault_case cases[] = {{"cut", cut}, {"stall", stall}, {"204", no_content}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        sync_.reset();
        fs::remove(data("gifts/long.flv"));
        fs::remove(data("png_flv/small1.png"));
        fs::remove(data("res.db"));
        const int token_requests = peer_.requests("/uploads/getToken");
        const int downloads = peer_.requests("/uploads/downGift");
        peer_.set_fault("/uploads/downGift", c.fault);
        start_sync();
        ASSERT_TRUE(cycles_reach(1));
        EXPECT_EQ(unscrambled(data("gifts/long.flv")), gift.big_data);
        const std::vector<lumo_web_request> asked = peer_.received("/uploads/downGift");
        if (c.fault.no_content) {
            EXPECT_EQ(peer_.requests("/uploads/getToken") - token_requests, 2);
        } else {
            EXPECT_GT(static_cast<int>(asked.size()) - downloads, 2);
            EXPECT_FALSE(asked.back().header("range").empty());
        }
        EXPECT_EQ(asked.back().argument("token"), update_.token());
        EXPECT_EQ(asked.back().argument("file"), peer_.base_url() + gift.big_path.substr(1));
    }
}

// The server gives 10000 of the 40000 bytes each time: the big step stays 1, the small file
// reaches 5, no final file appears and the desktop copy lists nothing. A fresh routes object then
// offers the same gift, and the next cycle completes the big file.
TEST_F(GiftSync, AShortFileIsNeverMadeFinalAndIsContinuedLater) {
    const lumo_web_gift gift = make_gift(1, 2, "short.flv", 40000);
    gifts_.offer_gift(gift);
    // A server that ends the big file early without an error, every time.
    peer_.add_route("/uploads/downGift", [this](const lumo_web_request& request) {
        lumo_web_answer answer = peer_.file_answer(request.argument("file"), request);
        if (request.argument("file").find("short.flv") != std::string::npos)
            answer.body.resize(std::min<size_t>(answer.body.size(), 10000));
        return answer;
    });
    start_sync();
    ASSERT_TRUE(cycles_reach(1));
    EXPECT_FALSE(fs::exists(data("gifts/short.flv")));
    EXPECT_EQ(missions(data("res.db")), (std::vector<std::vector<int64_t>>{{1, 1, 1, 5, 1}}));
    EXPECT_TRUE(desktop_rows(data("histroy/res.db")).empty());

    // The server mends: the next cycle completes the file.
    lumo_web_gift_routes mended(peer_, update_);
    mended.offer_gift(gift);
    wakeup_.unlock();
    ASSERT_TRUE(cycles_reach(2));
    EXPECT_EQ(unscrambled(data("gifts/short.flv")), gift.big_data);
    EXPECT_EQ(missions(data("res.db")), (std::vector<std::vector<int64_t>>{{1, 1, 6, 6, 1}}));
}

// Both big files are named same.flv, so the second gift's file gets its id as a prefix; the small
// URL's query is dropped from the name. The path ending in "c/" gives no file name, so that gift's
// big step stays 1.
TEST_F(GiftSync, FileNamesComeFromUrlsAndNeverOverwriteAnotherGift) {
    lumo_web_gift first = make_gift(1, 2, "a/same.flv", 3000);
    lumo_web_gift second = make_gift(2, 2, "b/same.flv", 4000);
    second.small_path = "/files/small2.png?v=7";
    lumo_web_gift nameless = make_gift(3, 2, "c/", 100);
    for (const auto& gift : {first, second, nameless})
        gifts_.offer_gift(gift);
    start_sync();
    ASSERT_TRUE(cycles_reach(1));
    EXPECT_EQ(unscrambled(data("gifts/same.flv")), first.big_data);
    EXPECT_EQ(unscrambled(data("gifts/2_same.flv")), second.big_data);
    EXPECT_EQ(read_file(data("png_flv/small2.png")), second.small_data);
    EXPECT_EQ(missions(data("res.db")), (std::vector<std::vector<int64_t>>{
                                            {1, 1, 6, 6, 1}, {2, 1, 6, 6, 1}, {3, 1, 1, 5, 1}}));
}

// The cut-off list must not reach begin_cycle's reset: the rows compare equal to those before.
TEST_F(GiftSync, ABrokenListChangesNothing) {
    gifts_.offer_gift(make_gift(1, 2, "one.flv", 1000));
    start_sync();
    ASSERT_TRUE(cycles_reach(1));
    const auto before = missions(data("res.db"));
    gifts_.set_list_answer("{\"code\":0,\"body\":[{\"gift_id\":");
    wakeup_.unlock();
    ASSERT_TRUE(cycles_reach(2));
    // The list could not be read: rows, steps and current flags stay as they were.
    EXPECT_EQ(missions(data("res.db")), before);
}

}  // namespace
