/*
 * Covers music playback: choosing the next song by play mode, mapping stored modes, keeping the
 * song list in a store file, and the music panel inside the main window. lumo_next_song is tested
 * with a generator given as a function, so random picks are fixed per case. CMusHistory is checked
 * by reopening the store and counting rows read straight from the file. MusicPanelTest builds the
 * window and panel only when a test calls open_panel, optionally with a running service, and
 * writes two-second tone songs. Tests follow a song from list to play message, markers, store and,
 * with a page peer, to the service's end-of-song notices.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QLineEdit>
#include <QMenu>
#include <QTest>
#include <deque>
#include <filesystem>

#include "answering_notifier.h"
#include "assistant_test_util.h"
#include "controls/gui_list_ctrl.h"
#include "controls/z_button_ex.h"
#include "lumo_test_tone.h"
#include "page_login.h"
#include "panels/mus_wnd.h"
#include "panels/play_order.h"
#include "sent_messages.h"
#include "settings/ini_config.h"
#include "store_test_util.h"
#include "stores/mus_history.h"
#include "ui/camera_switch.h"
#include "ui/main_dlg.h"
#include "ui/music_watchdog.h"

namespace {

using lumo_test::process_until;
using lumo_test::SentMessages;

// Rows of the song table, read straight from the store file.
int stored_rows(const std::string& store) {
    // Counts rows in the mus_history table of the given store file, independent of any CMusHistory
    // object.
    return lumo_test::stored_rows(store, "mus_history");
}

std::string touch(const lumo_test::TempDir& dir, const std::string& name) {
    const std::string path = dir.file(name);
    // The file only has to exist; its content is not audio, so tests using it never play it.
    lumo_test::write_file(path, "not really a song");
    return path;
}

QStringList paths_of(const CSCGUIListCtrl& list) {
    QStringList paths;
    // item_data holds each row's full path, which the tests compare with full paths.
    for (int i = 0; i < list.count(); ++i)
        paths << list.item_data(i);
    return paths;
}

}  // namespace

// For random, repeated picks of the current song are thrown away until another comes up, e.g.
// current 1 of 5 with numbers 6 and 13: 6 % 5 = 1 is rejected, 13 % 5 = 3 is taken.
TEST(PlayOrder, NextSongByModeAsATable) {
    struct Case {
        CPlayMode mode;
        int current;
        int count;
        std::vector<unsigned> randoms;  // the generator's numbers, in order
        int expected;
    };
    const Case cases[] = {
        {CPlayMode::in_order, 0, 3, {}, 1},
        {CPlayMode::in_order, 2, 3, {}, -1},  // the list ends: the music stops
        {CPlayMode::list_loop, 1, 3, {}, 2},
        {CPlayMode::list_loop, 2, 3, {}, 0},  // wraps to the first song
        {CPlayMode::repeat_one, 1, 3, {}, 1},
        {CPlayMode::repeat_one, 0, 1, {}, 0},
        {CPlayMode::random, 0, 1, {7}, 0},        // one song: it plays again
        {CPlayMode::random, 0, 2, {4, 6, 3}, 1},  // two songs: the other one, after re-picks
        {CPlayMode::random, 1, 2, {3, 5, 8}, 0},
        {CPlayMode::random, 1, 5, {6, 13}, 3},  // 6 % 5 is the current song: picked again
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << static_cast<int>(c.mode) << " current "
                                        << c.current << " of " << c.count);
        std::deque<unsigned> numbers(c.randoms.begin(), c.randoms.end());
        // Hands out the case's numbers in order and 0 once they run out, so each case controls
        // every pick.
        const auto random = [&numbers] {
            const unsigned n = numbers.empty() ? 0 : numbers.front();
            if (!numbers.empty())
                numbers.pop_front();
            return n;
        };
        EXPECT_EQ(c.expected, lumo_next_song(c.mode, c.current, c.count, random));
    }
}

TEST(PlayOrder, StoredModesOutsideOneToFourAreInOrder) {
    // Stored modes 1 to 4 are valid; 0 and 5 fall back to in order, and 4 is random.
    EXPECT_EQ(CPlayMode::in_order, lumo_play_mode(0));
    EXPECT_EQ(CPlayMode::in_order, lumo_play_mode(5));
    EXPECT_EQ(CPlayMode::random, lumo_play_mode(4));
    EXPECT_STREQ("单曲循环", lumo_play_mode_name(CPlayMode::repeat_one));
}

// Random mode over two songs, with the panel's own generator: the other song always follows.
TEST(PlayOrder, RandomOverTwoSongsAlwaysAlternates) {
    // A fixed seed makes the fifty picks the same on every run.
    std::mt19937 generator(1234);
    int current = 0;
    for (int i = 0; i < 50; ++i) {
        const int next =
            lumo_next_song(CPlayMode::random, current, 2, [&generator] { return generator(); });
        // ASSERT stops at the first pick that does not switch to the other song.
        ASSERT_EQ(1 - current, next);
        current = next;
    }
}

// Paths with quotes, semicolons, SQL-like text and Chinese characters must come back unchanged and
// in order after reopening the store.
TEST(MusHistory, PathsWithQuotesSemicolonsAndChineseSurviveARestart) {
    lumo_test::TempDir dir;
    const std::string store = dir.file("mus");
    const std::vector<std::string> songs = {
        touch(dir, "it's mine.mp3"),
        touch(dir, "x'); DELETE FROM mus_history; --.mp3"),
        touch(dir, "歌曲 '一'.mp3"),
    };
    {
        // The block ends this history's lifetime before rows are counted and the store is opened
        // again.
        CMusHistory history(store);
        ASSERT_TRUE(history.load());
        for (const std::string& song : songs)
            EXPECT_TRUE(history.add(song)) << song;
    }
    EXPECT_EQ(3, stored_rows(store));
    CMusHistory again(store);
    ASSERT_TRUE(again.load());
    EXPECT_EQ(songs, again.songs());
    // The removal is done through the second object; a third one opened afterwards must see it.
    again.remove(songs[1]);
    CMusHistory third(store);
    ASSERT_TRUE(third.load());
    EXPECT_EQ((std::vector<std::string>{songs[0], songs[2]}), third.songs());
}

TEST(MusHistory, DuplicatesAndMissingFilesAreNotAddedAndGoneFilesAreSkippedAtLoad) {
    lumo_test::TempDir dir;
    const std::string store = dir.file("mus");
    const std::string kept = touch(dir, "a.mp3");
    const std::string gone = touch(dir, "b.mp3");
    CMusHistory history(store);
    ASSERT_TRUE(history.load());
    EXPECT_TRUE(history.add(kept));
    // add refuses a path already in the list and a file that does not exist, returning false in
    // both cases and adding no row.
    EXPECT_FALSE(history.add(kept));
    EXPECT_FALSE(history.add(dir.file("missing.mp3")));
    EXPECT_TRUE(history.add(gone));
    EXPECT_EQ(2, stored_rows(store));

    // The file is deleted after it was stored: load skips it, but its row stays in the store.
    std::filesystem::remove(gone);
    CMusHistory again(store);
    ASSERT_TRUE(again.load());
    EXPECT_EQ(std::vector<std::string>{kept}, again.songs());
    EXPECT_EQ(2, stored_rows(store));  // the row of the gone file stays

    // clear empties both the list and the store file.
    again.clear();
    EXPECT_TRUE(again.songs().empty());
    EXPECT_EQ(0, stored_rows(store));
}

TEST(MusHistory, WithoutAStorePathTheListLivesInMemoryOnly) {
    lumo_test::TempDir dir;
    // With an empty store path load fails, yet add still works and the list is kept in memory.
    CMusHistory history{std::string()};
    EXPECT_FALSE(history.load());
    EXPECT_TRUE(history.add(touch(dir, "a.mp3")));
    EXPECT_EQ(1u, history.songs().size());
}

TEST(MusicPanel, LengthTextIsMinutesAndSeconds) {
    // Minutes and seconds without zero padding; 59999 ms truncates to 0:59 and a negative length
    // gives 0:0.
    const std::pair<int, const char*> cases[] = {
        {125000, "2:5"}, {179000, "2:59"}, {59999, "0:59"}, {0, "0:0"}, {-1, "0:0"}};
    for (const auto& [length_ms, text] : cases) {
        SCOPED_TRACE(length_ms);
        EXPECT_EQ(QString(text), CMusWnd::length_text(length_ms));
    }
}

TEST(MusicPanel, LyricsAreTheSongWithItsEndingReplacedWhenThatFileExists) {
    lumo_test::TempDir dir;
    std::filesystem::create_directories(dir.path() / "old.mp3s");
    touch(dir, "a.lrc");
    touch(dir, "old.mp3s/b.lrc");
    touch(dir, "c.MP3.lrc");
    // Only the song's own ending is replaced with .lrc, and only when that file exists; a folder
    // named with .mp3 is left alone and matching is case-sensitive.
    const std::pair<std::string, std::string> cases[] = {
        {dir.file("a.mp3"), dir.file("a.lrc")},
        {dir.file("old.mp3s/b.mp3"), dir.file("old.mp3s/b.lrc")},  // only the ending changes
        {dir.file("a.MP3"), ""},                                   // case-sensitive
        {dir.file("c.MP3"), ""},
        {dir.file("d.mp3"), ""},  // no lyrics file
        {".mp3", ""},
    };
    for (const auto& [song, lyrics] : cases) {
        SCOPED_TRACE(song);
        EXPECT_EQ(lyrics, CMusWnd::lyrics_of(song));
    }
}

namespace {

// The main window with a running service, the test-pattern camera and a song store in the
// test's folder.
class MusicPanelTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Points the devices at this test's folder and settings, then loads the song store, which
        // must succeed for a store with a path.
        lumo_test::use_test_devices(dir_, settings_);
        ASSERT_TRUE(history_.load());
    }
    void TearDown() override {
        // The window is destroyed before the service is stopped, and both happen before the
        // fixture's members are destroyed.
        window_.reset();
        bridge_.stop();
    }

    // A two-second song.
    std::string song(const std::string& name, int frequency_hz = 440) {
        const std::string path = dir_.file(name);
        // EXPECT reports a failed write but still returns the path, so the test goes on and fails
        // on a later check.
        EXPECT_TRUE(lumo_test::write_tone_mp3(path, frequency_hz, 2));
        return path;
    }
    CMusWnd& open_panel(bool with_service = true) {
        if (with_service) {
            // Without a service the panel still lists and stores songs; tests that play songs need
            // the service.
            EXPECT_EQ(1, bridge_.create());
        }
        window_ = std::make_unique<ClumoAssistantDlg>(bridge_, settings_);
        // The panel is built on the window and the fixture's history; panel_ keeps a plain pointer
        // for the tests.
        panel_ = new CMusWnd(*window_, history_);
        window_->set_panel(ClumoAssistantDlg::Tab::music, panel_);
        window_->select_tab(ClumoAssistantDlg::Tab::music);
        return *panel_;
    }

    lumo_test::TempDir dir_;
    lumo_test::AnsweringNotifier boxes_;
    CIniConfig settings_{dir_.path().string()};
    CMusHistory history_{dir_.file("mus")};
    CServiceBridge bridge_;
    // Held by pointer so the window is built only in open_panel, after SetUp.
    std::unique_ptr<ClumoAssistantDlg> window_;
    CMusWnd* panel_ = nullptr;
};

}  // namespace

TEST_F(MusicPanelTest, AddingShowsNameAndLengthAndIgnoresDuplicates) {
    const std::string a = song("a.mp3");
    const std::string b = song("b.mp3");
    CMusWnd& panel = open_panel(false);
    // a is given twice and one path does not exist; only a and b become rows, each stored once.
    panel.add_files({QString::fromStdString(a), QString::fromStdString(b),
                     QString::fromStdString(a), QString::fromStdString(dir_.file("none.mp3"))});
    ASSERT_EQ(2, panel.main_list().count());
    EXPECT_EQ("a.mp3", panel.main_list().item_text(0, 1));
    EXPECT_EQ("b.mp3", panel.main_list().item_text(1, 1));
    // Lengths are read after adding, so the test waits for them; column 2 then shows 0:2 for the
    // two-second songs.
    ASSERT_TRUE(process_until([&] { return panel.lengths_read(); }));
    ASSERT_TRUE(process_until([&] { return panel.main_list().item_text(1, 2) == "0:2"; }));
    EXPECT_EQ("0:2", panel.main_list().item_text(0, 2));
    EXPECT_EQ(2, stored_rows(dir_.file("mus")));
}

TEST_F(MusicPanelTest, SearchIsCaseSensitiveAndDeletesCheckedSongsFromBothListsAndTheStore) {
    // Listed in store order: Rain, rainbow, sun, rainy day, at rows 0 to 3.
    for (const char* name : {"Rain.mp3", "rainbow.mp3", "sun.mp3", "rainy day.mp3"})
        history_.add(touch(dir_, name));
    CMusWnd& panel = open_panel(false);
    ASSERT_EQ(4, panel.main_list().count());
    // The search is case-sensitive, so Rain.mp3 does not match and only rainbow and rainy day are
    // listed, in main-list order.
    panel.search_box().setText("rain");
    EXPECT_TRUE(panel.searching());
    EXPECT_TRUE(panel.results_list().isVisibleTo(&panel));
    EXPECT_FALSE(panel.main_list().isVisibleTo(&panel));
    ASSERT_EQ(2, panel.results_list().count());
    EXPECT_EQ("rainbow.mp3", panel.results_list().item_text(0, 1));
    EXPECT_EQ("rainy day.mp3", panel.results_list().item_text(1, 1));

    // Checking in the results checks the same song in the main list.
    panel.results_list().set_check(0, true);
    panel.results_list().set_check(1, true);
    // The test emits check_toggled itself after set_check; the panel then checks the same songs in
    // the main list, rows 1 and 3.
    emit panel.results_list().check_toggled(0);
    emit panel.results_list().check_toggled(1);
    EXPECT_TRUE(panel.main_list().check(1));
    EXPECT_TRUE(panel.main_list().check(3));
    // Deleting removes the checked songs from the results, the main list and the store, leaving
    // Rain and sun.
    panel.delete_checked();
    EXPECT_EQ(0, panel.results_list().count());
    EXPECT_EQ((QStringList{QString::fromStdString(dir_.file("Rain.mp3")),
                           QString::fromStdString(dir_.file("sun.mp3"))}),
              paths_of(panel.main_list()));
    EXPECT_EQ(2, stored_rows(dir_.file("mus")));

    // Clearing the search box shows the main list again and hides the results.
    panel.search_box().clear();
    EXPECT_TRUE(panel.main_list().isVisibleTo(&panel));
    EXPECT_FALSE(panel.results_list().isVisibleTo(&panel));
}

TEST_F(MusicPanelTest, DeletingEveryCheckedSongSkipsNone) {
    for (const char* name : {"1.mp3", "2.mp3", "3.mp3", "4.mp3"})
        history_.add(touch(dir_, name));
    CMusWnd& panel = open_panel(false);
    // Rows 0, 1 and 3 are checked; all three must go, leaving only 3.mp3 in the list and in the
    // reopened store.
    for (int i : {0, 1, 3})
        panel.main_list().set_check(i, true);
    panel.delete_checked();
    EXPECT_EQ(QStringList{QString::fromStdString(dir_.file("3.mp3"))}, paths_of(panel.main_list()));
    CMusHistory again(dir_.file("mus"));
    ASSERT_TRUE(again.load());
    EXPECT_EQ(std::vector<std::string>{dir_.file("3.mp3")}, again.songs());
}

TEST_F(MusicPanelTest, StoredModeOutsideTheRangeShowsInOrderAndTheMenuStoresTheChoice) {
    // Stored mode 5 is out of range, so the panel starts in order and only that mode's button is
    // visible.
    settings_.set(CIniKey::music_mode, 5);
    CMusWnd& panel = open_panel(false);
    // The window is shown because isVisible needs shown parents.
    window_->show();
    EXPECT_EQ(CPlayMode::in_order, panel.mode());
    for (int mode = 1; mode <= 4; ++mode) {
        SCOPED_TRACE(mode);
        EXPECT_EQ(mode == 1, panel.mode_button(static_cast<CPlayMode>(mode)).isVisible());
    }
    // The third menu action is repeat one; choosing it stores 3 and swaps which mode button is
    // visible.
    panel.mode_menu().actions()[2]->trigger();
    EXPECT_EQ(CPlayMode::repeat_one, panel.mode());
    EXPECT_EQ(3, settings_.get(CIniKey::music_mode));
    EXPECT_TRUE(panel.mode_button(CPlayMode::repeat_one).isVisible());
    EXPECT_FALSE(panel.mode_button(CPlayMode::in_order).isVisible());
}

// Double-click plays: the camera opens first, the song goes out with its lyrics, the marker
// shows. Deleting the playing song stops it.
TEST_F(MusicPanelTest, PlayingOpensTheCameraSendsTheLyricsAndDeletingThePlayingSongStopsIt) {
    const std::string a = song("a.mp3");
    lumo_test::write_file(dir_.file("a.lrc"), "[00:00.00]la la\n");
    const std::string b = song("b.mp3", 660);
    CMusWnd& panel = open_panel();
    panel.add_files({QString::fromStdString(a), QString::fromStdString(b)});
    SentMessages sent(bridge_);
    // A double-click on row 0 opens the camera first, then sends exactly one play message naming
    // the song and its lyrics file.
    emit panel.main_list().item_double_clicked(0);
    ASSERT_TRUE(window_->camera().is_open()) << boxes_.texts().join("|").toStdString();
    const auto plays = sent.of(LUMO_UI_MUSIC_PLAY);
    ASSERT_EQ(1u, plays.size());
    const auto record = plays[0].record<tLUMO_UI_MUSIC_PLAY>();
    EXPECT_EQ(a, record.music_path);
    EXPECT_EQ(dir_.file("a.lrc"), record.lrc_path);
    EXPECT_EQ(0, plays[0].result);
    EXPECT_TRUE(bridge_.music_playing());
    EXPECT_TRUE(window_->music_watchdog().armed());
    EXPECT_TRUE(panel.main_list().has_marker(0));
    EXPECT_FALSE(panel.main_list().has_marker(1));
    // The song's path is kept as the last song in the settings.
    EXPECT_EQ(a, settings_.text(CIniText::last_song));

    sent.clear();
    panel.main_list().set_check(0, true);
    // Deleting the playing song sends only a stop, clears the marker and leaves one row.
    panel.delete_checked();
    EXPECT_EQ(std::vector<uint32_t>{LUMO_UI_MUSIC_STOP}, sent.ids());
    EXPECT_FALSE(bridge_.music_playing());
    EXPECT_FALSE(panel.main_list().has_marker(0));
    EXPECT_EQ(1, panel.main_list().count());
}

TEST_F(MusicPanelTest, CameraThatCannotOpenCancelsTheSong) {
    const std::string a = song("a.mp3");
    // The file camera with a missing file is stored as the camera, so playing must fail at the
    // camera open.
    setenv("LUMO_CAMERA_FILE", dir_.file("missing.mp4").c_str(), 1);
    lumo_camera_info cameras[16];
    const int count = std::min(lumo_camera_list(cameras, 16), 16);
    for (int i = 0; i < count; ++i) {
        if (cameras[i].kind == LUMO_CAMERA_FILE)
            settings_.set(CIniKey::camera, cameras[i].device_id);
    }
    CMusWnd& panel = open_panel();
    panel.add_files({QString::fromStdString(a)});
    SentMessages sent(bridge_);
    panel.play_item(0);
    unsetenv("LUMO_CAMERA_FILE");
    EXPECT_TRUE(sent.of(LUMO_UI_MUSIC_PLAY).empty());
    EXPECT_FALSE(bridge_.music_playing());
    // Two boxes: the camera failure, then the cancelled song; no play message is sent.
    EXPECT_EQ((QStringList{"摄像头打开失败", "摄像头打开失败, 歌曲播放取消"}), boxes_.texts());
}

TEST_F(MusicPanelTest, ClearStopsTheMusicAndEmptiesListsSearchAndStore) {
    const std::string a = song("a.mp3");
    CMusWnd& panel = open_panel();
    panel.add_files({QString::fromStdString(a)});
    panel.play_item(0);
    ASSERT_TRUE(bridge_.music_playing());
    panel.search_box().setText("a");
    // The last context-menu action clears everything: the music stops, both lists and the search
    // text are emptied, and the store has no rows left.
    panel.context_menu().actions().last()->trigger();  // 删除列表
    EXPECT_FALSE(bridge_.music_playing());
    EXPECT_EQ(0, panel.main_list().count());
    EXPECT_EQ(0, panel.results_list().count());
    EXPECT_TRUE(panel.search_box().text().isEmpty());
    EXPECT_EQ(0, stored_rows(dir_.file("mus")));
}

// The whole path with the real service: three generated songs in list-loop mode, the first with
// lyrics; the page's lyric receiver gets the lines, and each end of song that the service
// reports starts the next one, wrapping to the first.
TEST_F(MusicPanelTest, ListLoopWithLyricsAdvancesOnTheServicesEndOfSong) {
    lumo_test::write_file(dir_.file("lumosn.eac"), "0123456789abcdef0123456789abcdef");
    const std::vector<std::string> songs = {song("one.mp3", 440), song("two.mp3", 550),
                                            song("three.mp3", 660)};
    lumo_test::write_file(dir_.file("one.lrc"), "[00:00.00]first line\n[00:01.00]second line\n");
    // Stored mode 2 is list loop, so the end of the last song wraps to the first.
    settings_.set(CIniKey::music_mode, 2);
    lumo_media_server server;
    ASSERT_TRUE(server.start());
    CMusWnd& panel = open_panel();
    panel.add_files({QString::fromStdString(songs[0]), QString::fromStdString(songs[1]),
                     QString::fromStdString(songs[2])});
    ASSERT_TRUE(lumo_test::wait_until([&] { return bridge_.service()->page_port() != 0; }));
    lumo_page_show page(bridge_.service()->page_port(), dir_.path().string());
    // The page logs in so the real service runs the songs and reports when each one ends.
    ASSERT_EQ(0, lumo_test::log_page_in(page, server)) << page.error();
    ASSERT_TRUE(window_->logged_in());

    SentMessages sent(bridge_);
    // Playing starts at the last song, so the next one wraps to index 0 and then 1.
    panel.play_item(2);
    ASSERT_TRUE(bridge_.music_playing()) << boxes_.texts().join("|").toStdString();
    // three -> one (wraps) -> two.
    const auto played = [&] {
        std::vector<std::string> paths;
        for (const auto& m : sent.of(LUMO_UI_MUSIC_PLAY))
            paths.push_back(m.record<tLUMO_UI_MUSIC_PLAY>().music_path);
        return paths;
    };
    // Two-second songs make the service report three ends well within the wait; only the first
    // three plays are compared.
    ASSERT_TRUE(process_until([&] { return played().size() >= 3; })) << played().size();
    const std::vector<std::string> first_three = played();
    EXPECT_EQ((std::vector<std::string>{songs[2], songs[0], songs[1]}),
              std::vector<std::string>(first_three.begin(), first_three.begin() + 3));
    // The second play is song one, which carries its lyrics file.
    EXPECT_EQ(dir_.file("one.lrc"),
              std::string(sent.of(LUMO_UI_MUSIC_PLAY)[1].record<tLUMO_UI_MUSIC_PLAY>().lrc_path));
    EXPECT_GE(page.lyric_lines(), 1u);
    // Playback may already have moved on by now, so either song one or song two may hold the
    // marker.
    EXPECT_TRUE(panel.main_list().has_marker(1) || panel.main_list().has_marker(2));
    page.close();
}
