// The controller driven as the service drives it: refusals without pipelines, the camera
// pipeline on a virtual camera, H.264 sending decoded back, snapshots and the encoder headers.
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "bmp_snapshot.h"
#include "lumoVideo.h"
#include "lumo_media_ctrl.h"
#include "lumo_message_box.h"
#include "lumo_test_support.h"
#include "lumo_test_tone.h"
#include "lumo_text.h"
#include "media_test_support.h"

namespace {

using media_test::recording_endpoint;

// Reads the whole file as bytes; a missing or unreadable file gives an empty vector, which the
// snapshot wait treats as not yet written.
std::vector<unsigned char> read_file(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    return std::vector<unsigned char>(std::istreambuf_iterator<char>(file), {});
}

// Checks whether any thread of this process has the given name by reading the comm file of each
// entry under /proc/self/task; the camera tests use it to see whether the grab and processing
// threads exist.
bool thread_named(const std::string& name) {
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
        std::ifstream comm(task.path() / "comm");
        std::string line;
        std::getline(comm, line);
        if (line == name)
            return true;
    }
    return false;
}

// Fixture for each controller test: log capture starts before the controller is built so that its
// messages land in the searched log, and preview_ is the endpoint that receives preview pictures.
class ControllerTest : public testing::Test {
protected:
    void SetUp() override {
        media_test::capture_log();
        // ctrl_ is declared after dir_ and preview_, so it is destroyed before them and the
        // controller never outlives the endpoint it delivers to.
        ctrl_.reset(create_media_ctrl(&preview_));
        ASSERT_TRUE(ctrl_);
    }

    lumo_test::TempDir dir_;
    recording_endpoint preview_;
    std::unique_ptr<lumo_media_ctrl> ctrl_;
};

// Each case pairs a call made with no camera and no voice open with its expected result and a text
// that must appear in the log; an empty text is found in any log, so those cases check only the
// result.
TEST_F(ControllerTest, EveryOperationIsRefusedWithoutCameraOrVoice) {
    char* photo = nullptr;
    int photo_len = 0;
    unsigned char aac_config[LUMO_AAC_CONFIG_MAX_BYTES];
    int aac_len = 0;
    media_channel_table table;
    table.role = 3;
    const struct {
        const char* name;
        std::function<int()> call;
        int result;
        const char* log;
    } cases[] = {
        {"set_video_effects", [&] { return ctrl_->set_video_effects(0, "x.png"); }, -1,
         "set_video_effects"},
        {"start_video_record", [&] { return ctrl_->start_video_record(nullptr); }, -1,
         "camera has not open"},
        {"stop_video_record", [&] { return ctrl_->stop_video_record(); }, -1,
         "camera has not open"},
        {"start_voice_send role 3", [&] { return ctrl_->start_voice_send(&table, 0); }, -1, ""},
        {"stop_voice_send", [&] { return ctrl_->stop_voice_send(); }, -1, "stop_video_send"},
        {"start_ar", [&] { return ctrl_->start_ar(); }, -1, "camera has not open"},
        {"stop_ar", [&] { return ctrl_->stop_ar(); }, -1, "stop_ar err"},
        {"lumo_set_ar_background", [&] { return ctrl_->lumo_set_ar_background(1, "v.mp4"); }, -1,
         "lumo_set_ar_background err"},
        {"videofile_play", [&] { return ctrl_->videofile_play(nullptr); }, -1, "videofile_play"},
        {"videofile_stop", [&] { return ctrl_->videofile_stop(); }, -1, "videofile_stop"},
        {"open_voice", [&] { return ctrl_->open_voice(99, 1, nullptr); }, -1, "open_voice err"},
        {"close_voice", [&] { return ctrl_->close_voice(); }, 0, "close_voice"},
        {"start_audio_record", [&] { return ctrl_->start_audio_record("a.aac"); }, -1,
         "has not open voice"},
        {"stop_audio_record", [&] { return ctrl_->stop_audio_record(); }, -1, "has not open voice"},
        {"set_mute", [&] { return ctrl_->set_mute(1); }, -1, "set_mute"},
        {"musicfile_play", [&] { return ctrl_->musicfile_play("m.mp3", "", nullptr, nullptr); }, -1,
         "has not open voice"},
        {"musicfile_pause", [&] { return ctrl_->musicfile_pause(); }, -1, "musicfile_pause"},
        {"musicfile_stop", [&] { return ctrl_->musicfile_stop(); }, -1, "musicfile_stop"},
        {"set_voice_channel", [&] { return ctrl_->set_voice_channel(1); }, -1, "set_voice_channel"},
        {"set_voice_volume", [&] { return ctrl_->set_voice_volume(50); }, -1,
         "set_voice_volume err"},
        {"music_shift", [&] { return ctrl_->music_shift(1); }, -1, "music_shift"},
        {"intercut_play", [&] { return ctrl_->intercut_play(nullptr); }, -1, "intercut_play"},
        {"intercut_stop", [&] { return ctrl_->intercut_stop(); }, -1, "intercut_stop"},
        {"lumo_set_lrc", [&] { return ctrl_->lumo_set_lrc(nullptr); }, -1, "lumo_set_lrc"},
        {"lumo_set_osd", [&] { return ctrl_->lumo_set_osd(1, nullptr, "SimSun"); }, -1,
         "lumo_set_osd"},
        {"lumo_set_thin", [&] { return ctrl_->lumo_set_thin(0, 40); }, -1, "lumo_set_thin"},
        {"lumo_take_photo", [&] { return ctrl_->lumo_take_photo(0, "p.bmp", &photo, &photo_len); },
         -1, "camera has not open"},
        {"set_rgb", [&] { return ctrl_->set_rgb(1, 0.5, 0, 0); }, -1, "set_rgb err"},
        {"set_micphone_volume", [&] { return ctrl_->set_micphone_volume(50); }, -1,
         "set_micphone_volume err"},
        {"three_dimensions_camera_xchange",
         [&] { return ctrl_->three_dimensions_camera_xchange(); }, -1,
         "three_dimensions_camera_xchange err"},
        {"lumo_voice_effect", [&] { return ctrl_->lumo_voice_effect(0, nullptr); }, -1,
         "lumo_voice_effect not voice"},
        {"lumo_set_ar_scale", [&] { return ctrl_->lumo_set_ar_scale(0.5f); }, -1,
         "lumo_set_ar_scale err"},
        {"lumo_set_ar_position", [&] { return ctrl_->lumo_set_ar_position(10, 10); }, -1,
         "lumo_set_ar_position err"},
        {"lumo_noise_reduction", [&] { return ctrl_->lumo_noise_reduction(1); }, -1,
         "lumo_noise_reduction err"},
        {"lumo_play_effects", [&] { return ctrl_->lumo_play_effects("e.mp3"); }, -1,
         "lumo_play_effects err"},
        {"lumo_mirror_turn_round", [&] { return ctrl_->lumo_mirror_turn_round(1); }, -1,
         "lumo_mirror_turn_round err"},
        {"set_pre_display", [&] { return ctrl_->set_pre_display(0); }, -1, ""},
        {"close_camera", [&] { return ctrl_->close_camera(); }, 0, "camera has not open"},
        {"stop_recv", [&] { return ctrl_->stop_recv(); }, 0, "stop_recv"},
        {"get_thumbnail", [&] { return ctrl_->get_thumbnail("/no/such.mp4", "t.png", 80, 60); }, -1,
         "file /no/such.mp4 not exist"},
        {"get_aac_encode_info", [&] { return ctrl_->get_aac_encode_info(aac_config, &aac_len); },
         -1, "has not open voice"},
    };
    // SCOPED_TRACE names the case, so a failure says which call broke; the log is searched from
    // the start of the process, so a text logged by an earlier call also satisfies the check.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.call(), c.result);
        EXPECT_TRUE(media_test::log_contains(c.log)) << c.log;
    }
    // Besides the error text, these two calls also log the command argument they were given.
    EXPECT_TRUE(media_test::log_contains("lumo_noise_reduction, cmd:1"));
    EXPECT_TRUE(media_test::log_contains("lumo_set_ar_background, cmd : 1"));
    // The voids without a camera do nothing and must not crash.
    ctrl_->set_white_level(50);
    ctrl_->set_dermabrasion_level(50);
    ctrl_->set_dermabrasion(0);
    ctrl_->set_white(0);
    ctrl_->set_dream(0);
    ctrl_->set_dream_level(50);
    ctrl_->beauty_reset(1);
    // Releasing a null photo must also be harmless.
    ctrl_->lumo_destory_photo(nullptr);
}

TEST_F(ControllerTest, OpeningDeviceMinusOneFailsAndStartsNoThread) {
    // Device -1 is refused before either camera thread starts.
    EXPECT_EQ(ctrl_->open_camera(-1, -1), -1);
    EXPECT_TRUE(media_test::log_contains("open_camera err"));
    EXPECT_FALSE(thread_named("cam-grab"));
    EXPECT_FALSE(thread_named("cam-proc"));
    // The camera object stays: camera operations that need the device are refused.
    EXPECT_EQ(ctrl_->set_rgb(0, 0.1, 0.1, 0.1), -1);
    EXPECT_EQ(ctrl_->lumo_mirror_turn_round(1), -1);
    EXPECT_EQ(ctrl_->three_dimensions_camera_xchange(), -1);
}

// At least five preview pictures must arrive, each 518400 bytes, which is 480 x 360 pixels at 3
// bytes each.
TEST_F(ControllerTest, TestPatternCameraDeliversPreviewPictures) {
    ASSERT_EQ(ctrl_->open_camera(media_test::test_pattern_camera_id(), -1), 0);
    EXPECT_TRUE(thread_named("cam-grab"));
    EXPECT_TRUE(thread_named("cam-proc"));
    ASSERT_TRUE(lumo_test::wait_until([&] { return preview_.received_count() >= 5; }));
    const auto pictures = preview_.received();
    // Starts at 1 so each picture is compared with the one before it.
    for (size_t i = 1; i < pictures.size(); ++i) {
        EXPECT_EQ(pictures[i].bytes.size(), 518400u);
        // The difference is taken modulo 2^32 and read as signed, so a stamp that wraps still
        // counts as forward: 0xFFFFFFF0 followed by 0x10 gives +32, while a stamp that goes back
        // gives a negative value.
        EXPECT_GE(static_cast<int32_t>(pictures[i].stamp - pictures[i - 1].stamp), 0);
    }
    // With only one camera open, switching between two cameras is refused.
    EXPECT_EQ(ctrl_->three_dimensions_camera_xchange(), -1);
    EXPECT_TRUE(media_test::log_contains("has not open two camera"));
    EXPECT_EQ(ctrl_->set_rgb(1, 0.2, 0, -0.2), 0);

    // Turning the preview display off should stop deliveries to preview_.
    EXPECT_EQ(ctrl_->set_pre_display(0), 0);
    const size_t frozen = preview_.received_count() + 1;  // one picture may be under way
    EXPECT_EQ(ctrl_->lumo_set_thin(0, 40), 0);            // a later pass through the pipeline
    EXPECT_EQ(ctrl_->lumo_set_thin(2, 0), 0);
    // After both thin calls have passed through the pipeline, at most the one picture that was
    // under way may have been added.
    EXPECT_LE(preview_.received_count(), frozen);
    EXPECT_EQ(ctrl_->close_camera(), 0);
    // Closing the camera ends the processing thread.
    EXPECT_FALSE(thread_named("cam-proc"));
}

namespace {

// Keeps the latest playback position the player reports; atomic so a test can poll it while the
// player updates it.
class music_steps final : public lumo_music_step {
public:
    void on_music_step(int position_ms, int) override { position = position_ms; }
    void on_music_end(int) override {}
    std::atomic<int> position{0};
};

// Index of the device named "Silent Microphone" in the input list, or -1 if the list cannot be
// read or has no such name; at most 16 names are asked for.
int silent_microphone() {
    char names[16][LUMO_AUDIO_DEVICE_NAME_BYTES] = {};
    int count = 16;
    if (get_input_audio_dev(names, &count) != 0)
        return -1;
    for (int i = 0; i < count; ++i) {
        if (std::string(names[i]) == "Silent Microphone")
            return i;
    }
    return -1;
}

// Collects every message box shown through the hook as a text and title pair; the lock guards
// boxes because the hook and the checking test may run on different threads.
struct shown_box {
    std::mutex lock;
    std::vector<std::pair<std::string, std::string>> boxes;  // text, title
    // Static so that it can be passed as a plain function pointer; user_data carries the shown_box
    // given at registration.
    static void hook(const char* text, const char* title, void* user_data) {
        auto* self = static_cast<shown_box*>(user_data);
        std::lock_guard<std::mutex> guard(self->lock);
        self->boxes.emplace_back(text, title);
    }
};

// A song with voice open and a lyric line every 200 ms, on the null playback device.
class SongTest : public ControllerTest {
protected:
    void SetUp() override {
        ControllerTest::SetUp();
        // The null playback device is selected before any song plays, so playback needs no sound
        // hardware.
        setenv("LUMO_PLAYBACK_DEVICE", "null", 1);
        ASSERT_TRUE(lumo_test::write_tone_mp3(song_, 660, 60));
        std::ofstream lyrics(lyrics_);
        for (int ms = 200; ms < 60000; ms += 200)
            lyrics << "[" << ms / 60000 << ":" << ms / 1000 % 60 << "." << ms / 10 % 100 << "]line "
                   << ms << "\n";
        // Voice must be open first: without it musicfile_play is refused, as the first test shows.
        ASSERT_EQ(ctrl_->open_voice(silent_microphone(), 0, nullptr), 0);
    }
    void TearDown() override {
        // The controller is destroyed first, while the null playback device is still selected in
        // the environment.
        ctrl_.reset();
        unsetenv("LUMO_PLAYBACK_DEVICE");
    }
    // Waits for `more` lyric lines beyond those received so far.
    bool more_lines(size_t more) {
        // The target is fixed before waiting, so lines that arrive during the wait count toward
        // it.
        const size_t target = lines_.received_count() + more;
        return lumo_test::wait_until([&] { return lines_.received_count() >= target; });
    }

    const std::string song_ = dir_.file("song.mp3");
    const std::string lyrics_ = dir_.file("song.lrc");
    recording_endpoint lines_;
    music_steps steps_;
};

}  // namespace

// A second open_camera while lyrics are drawn replaces the camera; lyric lines must keep arriving
// afterwards.
TEST_F(SongTest, OpeningTheCameraAgainDuringASongMovesItsLyricsToTheNewCamera) {
    ASSERT_EQ(ctrl_->open_camera(media_test::test_pattern_camera_id(), -1), 0);
    ASSERT_EQ(ctrl_->musicfile_play(song_.c_str(), lyrics_.c_str(), &lines_, &steps_), 0);
    ASSERT_TRUE(more_lines(3));
    // The old camera goes while the lyric track draws on it.
    ASSERT_EQ(ctrl_->open_camera(media_test::test_pattern_camera_id(), -1), 0);
    // Three more lines after the reopen show the lyric track now feeds the new camera.
    EXPECT_TRUE(more_lines(3));
    EXPECT_EQ(ctrl_->close_camera(), 0);
}

// Starting the same song eight times replaces the playing song each time; each round must deliver
// two fresh lyric lines before the next one starts.
TEST_F(SongTest, ChangingTheSongStopsTheOldOneBeforeItsLyricsGo) {
    ASSERT_EQ(ctrl_->open_camera(media_test::test_pattern_camera_id(), -1), 0);
    for (int song = 0; song < 8; ++song) {
        SCOPED_TRACE(song);
        ASSERT_EQ(ctrl_->musicfile_play(song_.c_str(), lyrics_.c_str(), &lines_, &steps_), 0);
        ASSERT_TRUE(more_lines(2));
    }
    EXPECT_EQ(ctrl_->musicfile_stop(), 0);
}

TEST_F(SongTest, AnUnreadableLyricFileIsShownThroughTheMessageBoxHookAndTheSongPlays) {
    // 3000 bytes of (i * 7919) % 251, each below 251, so the lyric file is not readable text.
    std::ofstream binary(lyrics_, std::ios::binary);
    for (int i = 0; i < 3000; ++i)
        binary.put(static_cast<char>((i * 7919) % 251));
    binary.close();
    shown_box shown;
    // The hook is registered before playback so the failure message is captured rather than shown.
    lumo_set_message_box_hook(&shown_box::hook, &shown);
    EXPECT_EQ(ctrl_->musicfile_play(song_.c_str(), lyrics_.c_str(), &lines_, &steps_), 0);
    // Playback reaching 500 ms shows the song plays although its lyrics were rejected.
    EXPECT_TRUE(lumo_test::wait_until([&] { return steps_.position >= 500; }));
    // The hook is removed before checking, so later tests show boxes normally and shown can go out
    // of scope.
    lumo_set_message_box_hook(nullptr, nullptr);
    std::lock_guard<std::mutex> guard(shown.lock);
    ASSERT_EQ(1u, shown.boxes.size());
    EXPECT_EQ("Vellor助手温馨提示:\nVellor助手未能识别歌词文件", shown.boxes[0].first);
    EXPECT_EQ("Lumo提示", shown.boxes[0].second);
    // No lyric line may be delivered from the rejected file.
    EXPECT_EQ(0u, lines_.received_count());
}

// The file camera shows the still two-colour picture; mode 0 writes an 80 x 80 24-bit bitmap, and
// mode 1 returns the file as base64 text.
TEST_F(ControllerTest, SnapshotIsAnEightyByEightyBitmapThenBase64) {
    ASSERT_TRUE(media_test::make_still_camera_file(dir_.path(), media_test::two_colour_picture()));
    ASSERT_EQ(ctrl_->open_camera(media_test::file_camera_id(), -1), 0);
    const std::string path = dir_.file("snap.bmp");
    ASSERT_EQ(ctrl_->lumo_take_photo(0, path.c_str(), nullptr, nullptr), 0);
    EXPECT_TRUE(media_test::log_contains("take photo file name is " + path));
    // The call can return before the file is complete, so the test polls until its size is 19254
    // bytes: 54 header bytes plus 80 rows x 80 pixels x 3 bytes, where 240-byte rows are already a
    // multiple of 4 and need no padding.
    ASSERT_TRUE(lumo_test::wait_until([&] { return read_file(path).size() == 19254; }));

    const std::vector<unsigned char> bmp = read_file(path);
    const auto header = bmp_header(80, 80);
    EXPECT_TRUE(std::equal(header.begin(), header.end(), bmp.begin()));
    // The last row in the file is the top row of the picture: left red, right blue.
    const unsigned char* top_row = &bmp[54 + 79 * 240];
    EXPECT_GT(top_row[10 * 3 + 2], 180);  // red at x 10
    EXPECT_LT(top_row[10 * 3 + 0], 40);
    EXPECT_GT(top_row[70 * 3 + 0], 180);  // blue at x 70
    // The bottom row of the picture (first in the file) is red/blue too, not the white band.
    EXPECT_GT(bmp[54 + 10 * 3 + 2], 180);

    char* text = nullptr;
    int text_len = 0;
    ASSERT_EQ(ctrl_->lumo_take_photo(1, path.c_str(), &text, &text_len), 0);
    // Base64 turns each started group of 3 bytes into 4 characters: (19254 + 2) / 3 = 6418 groups,
    // times 4 gives 25672.
    EXPECT_EQ(text_len, (19254 + 2) / 3 * 4);
    EXPECT_EQ(std::string(text, 8), "Qk02SwAA");  // "BM", 19254, reserved
    // The text handed out through text is released by the controller's own call.
    ctrl_->lumo_destory_photo(text);
    EXPECT_TRUE(media_test::log_contains("lumo_destory_photo"));
}

// Mode 1 encodes any file at the given path, not only a snapshot the controller wrote.
TEST_F(ControllerTest, Base64OfAFourByteFileIsEightCharactersWithPadding) {
    ASSERT_EQ(ctrl_->open_camera(media_test::test_pattern_camera_id(), -1), 0);
    const std::string path = dir_.file("four.bin");
    std::ofstream(path, std::ios::binary) << "abcd";
    char* text = nullptr;
    int text_len = 0;
    ASSERT_EQ(ctrl_->lumo_take_photo(1, path.c_str(), &text, &text_len), 0);
    // Four bytes make two groups, the second holding one byte, hence eight characters ending in
    // two padding signs.
    EXPECT_EQ(std::string(text, text_len), "YWJjZA==");
    ctrl_->lumo_destory_photo(text);

    // A missing file and the unknown mode 2 are both refused with -1.
    EXPECT_EQ(ctrl_->lumo_take_photo(1, dir_.file("missing").c_str(), &text, &text_len), -1);
    EXPECT_TRUE(media_test::log_contains("stat " + dir_.file("missing") + " error"));
    EXPECT_EQ(ctrl_->lumo_take_photo(2, path.c_str(), &text, &text_len), -1);
    EXPECT_TRUE(media_test::log_contains("lumo_take_photo err"));
}

// State letter of one of this process's threads ('S' while it sleeps in a system call).
char thread_state(pid_t tid) {
    // Reads the single stat line of the thread under /proc/self/task.
    std::ifstream stat("/proc/self/task/" + std::to_string(tid) + "/stat");
    std::string line;
    std::getline(stat, line);
    // The state letter follows the last ") ", because the thread name inside the parentheses may
    // itself contain spaces or parentheses; '?' when the line cannot be read.
    const size_t end_of_name = line.rfind(") ");
    return end_of_name == std::string::npos ? '?' : line[end_of_name + 2];
}

// A photo read that blocks on its file must not keep another operation from completing.
TEST_F(ControllerTest, ReadingThePhotoHoldsUpNoOtherOperation) {
    ASSERT_EQ(ctrl_->open_camera(media_test::test_pattern_camera_id(), -1), 0);
    // A FIFO stands for a slow disk: opening it waits until a writer comes.
    const std::string path = dir_.file("slow.bmp");
    ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
    std::atomic<pid_t> reader_tid{0};
    std::atomic<bool> read_done{false};
    std::thread reader([&] {
        // The reader records its thread id first so the test can watch its state.
        reader_tid = gettid();
        char* text = nullptr;
        int text_len = 0;
        if (ctrl_->lumo_take_photo(1, path.c_str(), &text, &text_len) == 0)
            ctrl_->lumo_destory_photo(text);
        read_done = true;
    });
    // Waits until the reader has logged the photo call and is sleeping, as it does while opening
    // the FIFO waits for a writer.
    ASSERT_TRUE(lumo_test::wait_until([&] {
        return reader_tid != 0 && media_test::log_contains("lumo_take_photo") &&
               thread_state(reader_tid) == 'S';
    }));
    // A second operation runs on its own thread and gets ten seconds to finish while the reader is
    // still blocked.
    auto other = std::async(std::launch::async, [&] { return ctrl_->lumo_set_thin(0, 10); });
    const bool other_done = other.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
    // The reader must still be waiting, so the second operation really ran during the block.
    EXPECT_FALSE(read_done);
    const int writer = open(path.c_str(), O_WRONLY);  // lets the reader go on
    ASSERT_GE(writer, 0);
    // Closing the writer at once gives the reader end of file with no data.
    close(writer);
    reader.join();
    // Checked only after the reader is released and joined, so a failure still leaves no blocked
    // thread behind.
    EXPECT_TRUE(other_done) << "another operation waited for the photo file";
    EXPECT_EQ(other.get(), 0);
}

// cmd 0 adds an overlay from a path and fails when the file cannot be loaded; cmd 1 removes by
// path and succeeds even when nothing matches; any other command is refused and its number logged.
TEST_F(ControllerTest, OverlaysAreAddedAndRemovedByExactPath) {
    ASSERT_EQ(ctrl_->open_camera(media_test::test_pattern_camera_id(), -1), 0);
    EXPECT_EQ(ctrl_->set_video_effects(0, "/no/such/overlay.png"), -1);
    EXPECT_TRUE(media_test::log_contains("0 new lumo_video_effects err"));
    EXPECT_EQ(ctrl_->set_video_effects(1, "/not/in/list.png"), 0);
    EXPECT_EQ(ctrl_->set_video_effects(7, "/x.png"), -1);
    EXPECT_TRUE(media_test::log_contains("set_video_effects cmd err : 7"));
    EXPECT_EQ(ctrl_->lumo_set_thin(5, 1), -1);
    EXPECT_TRUE(media_test::log_contains("lumo_set_thin cmd err : 5"));
}

// Mean of one colour channel (0 blue, 1 green, 2 red) of a preview picture over rows y0..y1.
double channel_mean(const std::vector<unsigned char>& bgr, int channel, int y0, int y1) {
    // Sums the channel over every full 480-pixel row in [y0, y1) of a 480-wide B,G,R picture; for
    // example, the red channel over rows 100..340 of the two-colour picture gives 240 * 220 / 480
    // = 110.
    double sum = 0;
    for (int y = y0; y < y1; ++y)
        for (int x = 0; x < 480; ++x)
            sum += bgr[(static_cast<size_t>(y) * 480 + x) * 3 + channel];
    return sum / ((y1 - y0) * 480.0);
}

// Waits for `more` further preview pictures and returns the last.
std::vector<unsigned char> preview_after(recording_endpoint& preview, size_t more) {
    // Fixes the target before waiting, then returns a copy of the newest picture's bytes.
    const size_t target = preview.received_count() + more;
    EXPECT_TRUE(lumo_test::wait_until([&] { return preview.received_count() >= target; }));
    return preview.received().back().bytes;
}

TEST_F(ControllerTest, LearnedRoomIsReplacedByThePictureBackground) {
    ASSERT_TRUE(media_test::make_still_camera_file(dir_.path(), media_test::two_colour_picture()));
    ASSERT_EQ(ctrl_->open_camera(media_test::file_camera_id(), -1), 0);
    // Scale is refused while AR has not started.
    EXPECT_EQ(ctrl_->lumo_set_ar_scale(0.5f), -1);
    EXPECT_TRUE(media_test::log_contains("lumo_set_ar_scale err"));
    ASSERT_EQ(ctrl_->start_ar(), 0);
    EXPECT_TRUE(media_test::log_contains("lumo_camera::start_ar"));
    // A second start_ar while AR runs succeeds and only logs that AR exists.
    ASSERT_EQ(ctrl_->start_ar(), 0);
    EXPECT_TRUE(media_test::log_contains("lumo_camera::start_ar exist"));
    EXPECT_EQ(ctrl_->lumo_set_ar_scale(0.0f), 0);
    EXPECT_EQ(ctrl_->lumo_set_ar_position(240, 180), 0);

    // A 480 x 360 B,G,R picture with green 200 and blue and red 0: only index 1 of each triple is
    // set.
    std::vector<unsigned char> green(480 * 360 * 3);
    for (size_t i = 1; i < green.size(); i += 3)
        green[i] = 200;
    const std::string background = dir_.file("room.png");
    ASSERT_EQ(lumo_create_picture(background.c_str(), green.data(), 480, 360, 0), 0);
    ASSERT_GE(ctrl_->lumo_set_ar_background(0, background.c_str()), 0);
    // The room is learned from the 21st picture; the empty room then shows the background.
    std::vector<unsigned char> picture = preview_after(preview_, 30);
    // Over rows 100..340 the background's green must dominate and the camera's red must be gone;
    // the camera picture has green 0 there.
    EXPECT_GT(channel_mean(picture, 1, 100, 340), 150) << "green background";
    EXPECT_LT(channel_mean(picture, 2, 100, 340), 60);

    ASSERT_GE(ctrl_->lumo_set_ar_background(2, nullptr), 0);  // suspended: the camera again
    picture = preview_after(preview_, 3);
    // With the camera back, the red mean over those rows is about 110 from the left half, well
    // above 80.
    EXPECT_GT(channel_mean(picture, 2, 100, 340), 80);

    // A second stop is refused, and so are position and background once AR is off.
    EXPECT_EQ(ctrl_->stop_ar(), 0);
    EXPECT_EQ(ctrl_->stop_ar(), -1);
    EXPECT_EQ(ctrl_->lumo_set_ar_position(1, 1), -1);
    EXPECT_EQ(ctrl_->lumo_set_ar_background(0, background.c_str()), -1);
}

// cmd 0 draws a subtitle band on the camera picture and cmd 1 removes it.
TEST_F(ControllerTest, SubtitleBandIsDrawnOnThePicture) {
    ASSERT_TRUE(media_test::make_still_camera_file(dir_.path(), media_test::two_colour_picture()));
    ASSERT_EQ(ctrl_->open_camera(media_test::file_camera_id(), -1), 0);
    const std::string text = "Hello 你好";
    lumo_osd_t osd{};
    osd.text_color = {255, 255, 255, 0};
    osd.band_color = {0, 255, 0, 255};  // opaque green band
    osd.font_size_px = 24;
    osd.top_y = 250;
    // text_len counts the UTF-8 bytes of the text, not its characters.
    osd.text_len = static_cast<int>(text.size());
    osd.text = text.c_str();
    ASSERT_EQ(ctrl_->lumo_set_osd(0, &osd, "SimSun"), 0);
    std::vector<unsigned char> picture = preview_after(preview_, 3);
    // Rows 252..262 lie just below top_y 250, inside the band; rows 100..200 keep the camera
    // picture's green of 0.
    EXPECT_GT(channel_mean(picture, 1, 252, 262), 200) << "green band under the text";
    EXPECT_LT(channel_mean(picture, 1, 100, 200), 40) << "the rest stays red and blue";

    ASSERT_EQ(ctrl_->lumo_set_osd(1, nullptr, nullptr), 0);
    picture = preview_after(preview_, 3);
    // After removal, the same rows fall back to the picture's green of 0.
    EXPECT_LT(channel_mean(picture, 1, 252, 262), 40);
}

TEST_F(ControllerTest, EncoderHeadersComeFromTheCacheWithoutASender) {
    void* sps = nullptr;
    void* pps = nullptr;
    int sps_len = 0;
    int pps_len = 0;
    // The headers are available without any sender running.
    ASSERT_EQ(ctrl_->get_x264_encode_info(&sps, &sps_len, &pps, &pps_len), 0);
    ASSERT_GT(sps_len, 3);
    ASSERT_GT(pps_len, 0);
    EXPECT_LE(sps_len, 128);
    // The low five bits of an H.264 NAL header give its type: 7 for a sequence parameter set, 8
    // for a picture parameter set.
    EXPECT_EQ(static_cast<unsigned char*>(sps)[0] & 0x1F, 7);
    EXPECT_EQ(static_cast<unsigned char*>(pps)[0] & 0x1F, 8);
    void* again = nullptr;
    int again_len = 0;
    ASSERT_EQ(ctrl_->get_x264_encode_info(&again, &again_len, &pps, &pps_len), 0);
    // A second call hands out the very same pointer.
    EXPECT_EQ(again, sps);  // the same process-wide copy
}

TEST_F(ControllerTest, ThumbnailIsTheFirstPictureOfAVideo) {
    ASSERT_TRUE(media_test::make_still_camera_file(dir_.path(), media_test::two_colour_picture()));
    const std::string picture = dir_.file("thumb.bmp");
    // The still.mkv that make_still_camera_file wrote into dir_ serves as the video.
    ASSERT_EQ(ctrl_->get_thumbnail(dir_.file("still.mkv").c_str(), picture.c_str(), 80, 60), 0);
    const std::vector<unsigned char> bmp = read_file(picture);
    ASSERT_GT(bmp.size(), 54u);
    // 'B' starts a bitmap file header; the size check above ensures the file goes past the 54-byte
    // header.
    EXPECT_EQ(bmp[0], 'B');
    const std::string junk = dir_.file("junk.mp4");
    std::ofstream(junk) << "not a video";
    // Text that is not a video fails to decode, and its path is logged.
    EXPECT_EQ(ctrl_->get_thumbnail(junk.c_str(), dir_.file("t2.bmp").c_str(), 80, 60), -1);
    EXPECT_TRUE(media_test::log_contains("decode file " + junk + " err"));
}

}  // namespace

namespace {

// count is in and out: the capacity of names on entry, the number of names written on return; each
// name must be non-empty and end before its buffer does, and a null count is refused.
TEST(AudioDevices, NamesFitTheCallersBuffers) {
    char names[8][LUMO_AUDIO_DEVICE_NAME_BYTES];
    int count = 8;
    ASSERT_EQ(get_input_audio_dev(names, &count), 0);
    ASSERT_GE(count, 0);
    ASSERT_LE(count, 8);
    for (int i = 0; i < count; ++i) {
        SCOPED_TRACE(i);
        EXPECT_GT(std::strlen(names[i]), 0u);
        EXPECT_LT(std::strlen(names[i]), size_t(LUMO_AUDIO_DEVICE_NAME_BYTES));
    }
    EXPECT_EQ(get_input_audio_dev(names, nullptr), -1);
}

TEST(AudioDevices, ACallerWithoutBuffersLearnsTheDeviceCount) {
    // The WAV-file and the silent microphone are always there.
    char names[8][LUMO_AUDIO_DEVICE_NAME_BYTES];
    int named = 8;
    ASSERT_EQ(get_input_audio_dev(names, &named), 0);
    ASSERT_GE(named, 2);
    int available = 0;
    // A null name buffer asks only for the count, which must equal the number of names listed.
    ASSERT_EQ(get_input_audio_dev(nullptr, &available), 0);
    EXPECT_EQ(available, named);
    // One buffer gets one name, the first one.
    char first[1][LUMO_AUDIO_DEVICE_NAME_BYTES] = {};
    int one = 1;
    // A capacity of 1 yields exactly one name, the same as the first in the full list.
    ASSERT_EQ(get_input_audio_dev(first, &one), 0);
    EXPECT_EQ(one, 1);
    EXPECT_STREQ(first[0], names[0]);
}

TEST(MusicDuration, ComesFromTheAudioEngine) {
    lumo_test::TempDir dir;
    const std::string song = dir.file("tone.mp3");
    // The ffmpeg program writes a 2 s, 440 Hz sine as MP3; the path is single-quoted for the
    // shell.
    const std::string command =
        "ffmpeg -nostdin -loglevel error -y -f lavfi -i "
        "sine=frequency=440:duration=2 -c:a libmp3lame '" +
        song + "'";
    ASSERT_EQ(std::system(command.c_str()), 0);
    // The duration in ms must be within 100 of 2000; a missing file gives 0.
    EXPECT_NEAR(lumo_get_music_file_duration(song.c_str()), 2000, 100);
    EXPECT_EQ(lumo_get_music_file_duration(dir.file("missing.mp3").c_str()), 0);
}

}  // namespace
