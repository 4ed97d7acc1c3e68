// The player plays a show recorded by the real service: pictures and progress through its
// callbacks, pause, seek, PNG snapshots, the end of the file, and files it cannot play.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "lumoVideo.h"
#include "lumo_pre_display.h"
#include "media_file_reader.h"
#include "player_fixture.h"
#include "test_pattern.h"

namespace {

// What the player's callbacks delivered.
class Seen {
public:
    // One progress call, holding the position and length in milliseconds as the player passed
    // them.
    struct Report {
        int position_ms;
        int length_ms;
    };

    // Reads the test-pattern number only from a full-size picture and stores -2 for any other
    // length, so a wrong-size delivery breaks the order checks. The lock guards against callbacks
    // arriving while the test reads.
    static int on_picture(void* user, const uint8_t* picture, int length) {
        auto* seen = static_cast<Seen*>(user);
        const int number = length == lumo_pre_display::kPictureBytes
                               ? lumo_video::read_test_pattern_number(picture, 480, 360)
                               : -2;
        std::lock_guard<std::mutex> guard(seen->mutex_);
        seen->numbers_.push_back(number);
        return 0;
    }
    static int on_progress(void* user, int position_ms, int length_ms) {
        auto* seen = static_cast<Seen*>(user);
        std::lock_guard<std::mutex> guard(seen->mutex_);
        seen->reports_.push_back({position_ms, length_ms});
        return 0;
    }

    // Returns a copy taken under the lock, so the test can inspect it while callbacks keep
    // appending.
    std::vector<int> numbers() {
        std::lock_guard<std::mutex> guard(mutex_);
        return numbers_;
    }
    std::vector<Report> reports() {
        std::lock_guard<std::mutex> guard(mutex_);
        return reports_;
    }
    size_t picture_count() { return numbers().size(); }
    // Only the last report is checked, so any report that arrives after the end, as after a seek,
    // makes this false again until the next end.
    bool at_end() {
        const auto all = reports();
        return !all.empty() && all.back().position_ms == all.back().length_ms;
    }
    // Waits until no picture arrived for 200 ms (a paused player has delivered its last one).
    bool wait_still() {
        // Each try counts the pictures, sleeps 200 ms and counts again; wait_until repeats the try
        // until both counts match.
        return lumo_test::wait_until([this] {
            const size_t count = picture_count();
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            return count == picture_count();
        });
    }
    // Empties both lists, so later checks see only what arrives after a seek or a second open.
    void clear() {
        std::lock_guard<std::mutex> guard(mutex_);
        numbers_.clear();
        reports_.clear();
    }

private:
    std::mutex mutex_;
    std::vector<int> numbers_;
    std::vector<Report> reports_;
};

using PlayerOfARecordedShow = RecordedShow;

// The unique_ptr deletes the player when the test ends; the deletion test relies on this to check
// that delivery stops.
std::unique_ptr<lumo_pre_display> make_player(Seen& seen) {
    return std::unique_ptr<lumo_pre_display>(
        create_pre_display(&Seen::on_picture, &seen, &Seen::on_progress));
}

}  // namespace

TEST_F(PlayerOfARecordedShow, PlaysEveryPictureInOrderAndEndsWithPositionEqualToLength) {
    Seen seen;
    auto player = make_player(seen);
    ASSERT_EQ(0, player->open_play(flv_.c_str()));
    // Up to 60 seconds for a file of at most kSeconds, which leaves room for a slow machine.
    ASSERT_TRUE(lumo_test::wait_until([&] { return seen.at_end(); }, std::chrono::seconds(60)));
    const std::vector<int> numbers = seen.numbers();
    ASSERT_GT(numbers.size(), 60u);
    for (size_t i = 1; i < numbers.size(); ++i) {
        SCOPED_TRACE(i);
        // Stops at the first negative number, and that includes the -2 that marks a wrong-size
        // picture.
        ASSERT_GE(numbers[i - 1], 0);
        EXPECT_EQ(numbers[i - 1] + 1, numbers[i]);
    }
    const auto reports = seen.reports();
    const int length = reports.back().length_ms;
    EXPECT_GT(length, 2000);
    EXPECT_LE(length, kSeconds * 1000);
    // One report per picture on the file's clock (20 pictures a second), then the end.
    ASSERT_EQ(numbers.size() + 1, reports.size());
    // Starts at 1 so each report is compared with the one before it, and stops before the final
    // end report.
    for (size_t i = 1; i + 1 < reports.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_GT(reports[i].position_ms, reports[i - 1].position_ms);
        EXPECT_EQ(length, reports[i].length_ms);
        EXPECT_LE(reports[i].position_ms, length);
    }
    // Each picture is reported at its time in the file, as the reader decodes it.
    lumo_player::media_file_reader reader;
    ASSERT_TRUE(reader.open(flv_));
    size_t picture = 0;
    // Its own reader pairs the k-th decoded picture with the k-th report, so each shown picture
    // must carry its exact time in the file.
    for (auto item = reader.next(); item != lumo_player::media_file_reader::item::end;
         item = reader.next()) {
        if (item == lumo_player::media_file_reader::item::picture && picture < numbers.size()) {
            EXPECT_EQ(reader.picture_ms(), reports[picture++].position_ms);
        }
    }
    // Every delivered picture had a counterpart that the reader decoded.
    EXPECT_EQ(numbers.size(), picture);
}

TEST_F(PlayerOfARecordedShow, PauseHoldsThePictureAndResumeGoesOn) {
    Seen seen;
    auto player = make_player(seen);
    ASSERT_EQ(0, player->open_play(flv_.c_str()));
    // Waiting for ten pictures makes the pause happen in the middle of playback.
    ASSERT_TRUE(lumo_test::wait_until([&] { return seen.picture_count() >= 10; }));
    ASSERT_EQ(0, player->pause(1));
    // At most the picture under way when pausing still arrives; then nothing for a while.
    const size_t paused_at = seen.picture_count();
    std::this_thread::sleep_for(std::chrono::milliseconds(700));
    // At 20 pictures a second, 700 ms spans about 14 pictures, so a player that kept going would
    // go past paused_at + 1.
    EXPECT_LE(seen.picture_count(), paused_at + 1);
    const size_t held = seen.picture_count();
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    // Once the picture in flight has arrived, the count must not move at all.
    EXPECT_EQ(held, seen.picture_count());
    ASSERT_EQ(0, player->pause(0));
    EXPECT_TRUE(lumo_test::wait_until([&] { return seen.picture_count() >= held + 10; }));
    EXPECT_FALSE(seen.at_end());
}

TEST_F(PlayerOfARecordedShow, SeekPlaysOnFromTheRequestedSecond) {
    Seen seen;
    auto player = make_player(seen);
    ASSERT_EQ(0, player->open_play(flv_.c_str()));
    ASSERT_TRUE(lumo_test::wait_until([&] { return seen.picture_count() >= 5; }));
    ASSERT_EQ(0, player->pause(1));
    // The seek comes only after delivery has stopped, so no picture from before the seek can land
    // after clear().
    ASSERT_TRUE(seen.wait_still());
    ASSERT_EQ(0, player->seek(3));
    // Cleared before resuming, so the first entry is the first picture after the seek.
    seen.clear();
    ASSERT_EQ(0, player->pause(0));
    ASSERT_TRUE(lumo_test::wait_until([&] { return seen.picture_count() >= 3; }));
    const auto reports = seen.reports();
    const std::vector<int> numbers = seen.numbers();
    // The first picture shown after the seek is the one at 3 s: 60 pictures after the first.
    const int first = numbers.front();
    // The reader's seek goes to the key frame before 3 s. The player shows nothing earlier than
    // the target, so the first position lies just after 3 s.
    EXPECT_GE(reports.front().position_ms, 3000);
    EXPECT_LT(reports.front().position_ms, 3100);
    EXPECT_EQ(numbers.front() + 1, numbers[1]);
    // The file starts with picture number `start`; the seek skipped every picture before 3 s.
    lumo_player::media_file_reader reader;
    ASSERT_TRUE(reader.open(flv_));
    // Counts the pictures timed before the first one shown. Because the numbers rise by one per
    // picture, start + skipped must equal that picture's number.
    int skipped = 0;
    for (auto item = reader.next(); item != lumo_player::media_file_reader::item::end;
         item = reader.next()) {
        if (item == lumo_player::media_file_reader::item::picture &&
            reader.picture_ms() < reports.front().position_ms)
            ++skipped;
    }
    // A fresh player shows the number of the file's first picture.
    Seen from_start;
    auto second = make_player(from_start);
    ASSERT_EQ(0, second->open_play(flv_.c_str()));
    ASSERT_TRUE(lumo_test::wait_until([&] { return from_start.picture_count() >= 1; }));
    const int start = from_start.numbers().front();
    EXPECT_EQ(start + skipped, first);
}

TEST_F(PlayerOfARecordedShow, SeekAfterTheEndPlaysAgain) {
    Seen seen;
    auto player = make_player(seen);
    ASSERT_EQ(0, player->open_play(flv_.c_str()));
    // Seeking right after open makes the first pass start at 2 s and run to the end.
    ASSERT_EQ(0, player->seek(2));
    ASSERT_TRUE(lumo_test::wait_until([&] { return seen.at_end(); }, std::chrono::seconds(60)));
    // Clearing empties the reports, so at_end stays false until the second pass ends.
    seen.clear();
    // A seek made while the player waits at the end must start it again from 2 s.
    ASSERT_EQ(0, player->seek(2));
    ASSERT_TRUE(lumo_test::wait_until([&] { return seen.at_end(); }, std::chrono::seconds(60)));
    // More than 5 pictures shows that the second pass really played, instead of jumping straight
    // to an end report.
    EXPECT_GT(seen.picture_count(), 5u);
}

TEST_F(PlayerOfARecordedShow, SavesTheShownPictureAsPng) {
    Seen seen;
    auto player = make_player(seen);
    const std::string png = file("snapshot.png");
    EXPECT_EQ(-1, player->save_png(png.c_str()));  // nothing shown yet
    ASSERT_EQ(0, player->open_play(flv_.c_str()));
    ASSERT_TRUE(lumo_test::wait_until([&] { return seen.picture_count() >= 10; }));
    ASSERT_EQ(0, player->pause(1));
    ASSERT_TRUE(seen.wait_still());
    ASSERT_EQ(0, player->save_png(png.c_str()));
    // The picture file is read back through a decoder of its own.
    const std::string raw_file = file("snapshot.raw");
    // ffmpeg turns the PNG into raw bgr24, so the size and the pattern number can be checked; the
    // test needs ffmpeg to be installed.
    ASSERT_EQ(0, std::system(("ffmpeg -nostdin -v quiet -y -i '" + png +
                              "' -pix_fmt bgr24 -f rawvideo '" + raw_file + "'")
                                 .c_str()));
    std::ifstream in(raw_file, std::ios::binary);
    const std::string raw((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The raw output must be kPictureBytes long, the same size the picture callback accepts.
    ASSERT_EQ(static_cast<size_t>(lumo_pre_display::kPictureBytes), raw.size());
    EXPECT_EQ(seen.numbers().back(), lumo_video::read_test_pattern_number(
                                         reinterpret_cast<const uint8_t*>(raw.data()), 480, 360));
    // Writing into a folder that does not exist must fail with -1.
    EXPECT_EQ(-1, player->save_png(file("no-such-folder/x.png").c_str()));
}

TEST_F(PlayerOfARecordedShow, OpeningAgainReplacesTheFileAndDeletingStopsTheThreads) {
    Seen seen;
    auto player = make_player(seen);
    ASSERT_EQ(0, player->open_play(flv_.c_str()));
    ASSERT_TRUE(lumo_test::wait_until([&] { return seen.picture_count() >= 5; }));
    // A second open while playing replaces the file, and the picture count keeps growing from
    // where the first open left it.
    ASSERT_EQ(0, player->open_play(flv_.c_str()));
    ASSERT_TRUE(lumo_test::wait_until([&] { return seen.picture_count() >= 15; }));
    // The second open starts at the first picture again.
    const auto reports = seen.reports();
    // The very first report is skipped, so a later position of 0 can only come from the second
    // open starting over.
    EXPECT_TRUE(std::any_of(reports.begin() + 1, reports.end(),
                            [](const Seen::Report& r) { return r.position_ms == 0; }));
    // After deletion the count must not change during the next 200 ms, which shows the threads
    // have stopped.
    player.reset();
    const size_t after = seen.picture_count();
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_EQ(after, seen.picture_count());
}

TEST(PreDisplay, RefusesWhatItCannotPlayAndCallsWithoutAFileFail) {
    lumo_test::TempDir dir;
    lumo_test::write_file(dir.file("text.flv"), {'n', 'o', 't', ' ', 'a', 'n', ' ', 'f'});
    Seen seen;
    auto player = make_player(seen);
    // Pause and seek fail with -1 while no file is open.
    EXPECT_EQ(-1, player->pause(1));
    EXPECT_EQ(-1, player->seek(1));
    for (const std::string& path :
         {dir.file("missing.flv"), dir.file("text.flv"), dir.path().string()}) {
        SCOPED_TRACE(path);
        EXPECT_EQ(-1, player->open_play(path.c_str()));
        EXPECT_EQ(-1, player->seek(1));
    }
    EXPECT_EQ(-1, player->open_play(nullptr));
    // None of these calls ever delivered a picture.
    EXPECT_EQ(0u, seen.picture_count());
}
