/*
 * Checks lumo_show in two layers. The first is in-process tests of option parsing, notice text and
 * device lookup. The second runs the built lumo_show program as a child process. The process tests
 * give each run a temporary data folder and port settings through environment variables inherited
 * by the child. They read its standard output, discard its standard error, and judge the result by
 * exit code and printed lines. Recorded FLV files are checked with ffprobe and ffmpeg and with the
 * FLV and tone helpers, so those programs must be on the path.
 */
#include "lumo_show_cli.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <vector>

#include "lumo_flv_reader.h"
#include "lumo_test_support.h"
#include "lumo_test_tone.h"
#include "lumo_wav_writer.h"

namespace {

// lumo_show_parse starts reading at index 1, so a program name is put in front of the arguments.
bool parse(std::vector<const char*> args, lumo_show_options& options, std::string& error) {
    args.insert(args.begin(), "lumo_show");
    return lumo_show_parse(static_cast<int>(args.size()), args.data(), options, error);
}

}  // namespace

TEST(ShowOptions, EveryOptionIsTaken) {
    lumo_show_options options;
    std::string error;
    ASSERT_TRUE(parse({"--camera", "test", "--mic", "song.wav", "--music", "a.mp3", "--lrc",
                       "a.lrc", "--record", "show.flv", "--noise-reduction", "off", "--beauty",
                       "--thin", "12", "--seconds", "5", "--after-login"},
                      options, error))
        << error;
    EXPECT_EQ("test", options.camera);
    EXPECT_EQ("song.wav", options.mic);
    EXPECT_EQ("a.mp3", options.music);
    EXPECT_EQ("a.lrc", options.lrc);
    EXPECT_EQ("show.flv", options.record);
    ASSERT_TRUE(options.noise_reduction.has_value());
    EXPECT_FALSE(*options.noise_reduction);
    EXPECT_TRUE(options.beauty);
    // value_or(-1) makes a missing value fail the comparison instead of throwing.
    EXPECT_EQ(12, options.thin_level.value_or(-1));
    EXPECT_EQ(5, options.seconds);
    EXPECT_TRUE(options.after_login);
    EXPECT_FALSE(options.list_devices);
}

TEST(ShowOptions, BadCommandLinesAreRefused) {
    // Each case is refused by a different rule: a missing value, a number below the minimum, text
    // that is not a number, a negative thin level, a word other than on/off, --lrc without
    // --music, and an unknown option.
    const std::vector<std::vector<const char*>> cases = {
        {"--camera"},
        {"--seconds", "0"},
        {"--seconds", "ten"},
        {"--thin", "-3"},
        {"--noise-reduction", "maybe"},
        {"--lrc", "a.lrc"},
        {"--unknown", "1"},
    };
    for (const auto& args : cases) {
        // Each case is labelled by its first argument, so a failure names the case.
        SCOPED_TRACE(args.front());
        lumo_show_options options;
        std::string error;
        EXPECT_FALSE(parse(args, options, error));
        EXPECT_FALSE(error.empty());
    }
}

TEST(ShowNotices, EachNoticeIsOneReadableLine) {
    const int32_t step[2] = {200000, 1500};
    const uint32_t level = 812;
    const uint32_t role = 2;
    const struct {
        uint32_t msg_id;
        const void* payload;
        unsigned length;
        int connection;
        const char* line;
    } cases[] = {
        {LUMO_UI_SERVICE_RUN, nullptr, 0, 0, "notice 96 LUMO_UI_SERVICE_RUN"},
        {LUMO_UI_MUSIC_STEP, step, 8, 0,
         "notice 106 LUMO_UI_MUSIC_STEP duration_ms=200000 position_ms=1500"},
        {LUMO_UI_TONE_VAL, &level, 4, 0, "notice 108 LUMO_UI_TONE_VAL level=812"},
        {LUMO_UI_START_PLAY, &role, 4, 9, "notice 101 LUMO_UI_START_PLAY role=2 page_connection=9"},
        {LUMO_UI_MUSIC_STEP, step, 4, 0,
         "notice 106 LUMO_UI_MUSIC_STEP duration_ms=200000 position_ms=0"},
        {250, step, 8, 0, "notice 250 UNKNOWN bytes=8"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        const MsgHead head{0, 0, c.msg_id, 0, c.length};
        const std::string line = lumo_format_notice(c.connection, head, c.payload, c.length);
        EXPECT_EQ(c.line, line);
        // The formatted text must contain no newline, because print_line adds the only one.
        EXPECT_EQ(std::string::npos, line.find('\n'));
    }
}

TEST(ShowDevices, IndexOrListedName) {
    const std::vector<std::string> names = {"hw:0", "WAV File Microphone", "Silent Microphone"};
    EXPECT_EQ(0, lumo_find_device("0", names));
    EXPECT_EQ(2, lumo_find_device("2", names));
    // "3" is a valid number but past the end of a three-name list, so it fails rather than being
    // tried as a name.
    EXPECT_EQ(-1, lumo_find_device("3", names));
    EXPECT_EQ(1, lumo_find_device("WAV File Microphone", names));
    EXPECT_EQ(-1, lumo_find_device("missing", names));
    EXPECT_TRUE(lumo_has_extension("/tmp/Clip.MP4", ".mp4"));
    // The name must have something before the extension.
    EXPECT_FALSE(lumo_has_extension(".wav", ".wav"));
    EXPECT_FALSE(lumo_has_extension("voice.wave", ".wav"));
}

namespace {

// lumo_show is built beside this test program.
std::string show_program() {
    // Reading /proc/self/exe ties this lookup to Linux.
    return (std::filesystem::read_symlink("/proc/self/exe").parent_path() / "lumo_show").string();
}

// Runs a shell command; returns its exit code and standard output.
int run_command(const std::string& command, std::string& output) {
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr)
        return -1;
    char buffer[512];
    // Collects the child's whole standard output until it closes.
    while (fgets(buffer, sizeof buffer, pipe) != nullptr)
        output += buffer;
    const int status = pclose(pipe);
    // A child ended by a signal, or a pclose failure, reports -1 so it never equals a real exit
    // code.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Runs the built lumo_show with arguments; returns its exit code and standard output.
int run_show(const std::string& arguments, std::string& output) {
    // Standard error is thrown away, so only printed lines reach the test.
    return run_command(show_program() + " " + arguments + " 2>/dev/null", output);
}

// The same under a file-size limit of limit_kib KiB.
int run_show_limited(int limit_kib, const std::string& arguments, std::string& output) {
    // The limit is set in the shell, and exec then replaces the shell with lumo_show, which keeps
    // the limit.
    return run_command("ulimit -f " + std::to_string(limit_kib) + " && exec " + show_program() +
                           " " + arguments + " 2>/dev/null",
                       output);
}

class ShowProgram : public ::testing::Test {
protected:
    void SetUp() override {
        // Skipped rather than failed when the program was not built beside the test.
        if (!std::filesystem::exists(show_program()))
            GTEST_SKIP() << "lumo_show is not built";
        // Every child gets this temporary data folder, so saved files from one test never reach
        // another.
        setenv("LUMO_DATA_HOME", dir_.path().c_str(), 1);
        setenv("LUMO_PAGE_PORT", "0", 1);
        setenv("LUMO_PAGE_WS_PORT", "0", 1);
        setenv("LUMO_LAUNCHER_PORT", "1", 1);
        setenv("LUMO_LAUNCHER_PATH", dir_.file("no-launcher").c_str(), 1);
    }
    lumo_test::TempDir dir_;
};

}  // namespace

TEST_F(ShowProgram, RunsForTheGivenSecondsAndPrintsTheRunNotice) {
    std::string output;
    // One second is enough for the run notice and the closing line.
    EXPECT_EQ(0, run_show("--seconds 1", output));
    EXPECT_NE(std::string::npos, output.find("notice 96 LUMO_UI_SERVICE_RUN\n")) << output;
    EXPECT_NE(std::string::npos, output.find("stopped after")) << output;
}

TEST_F(ShowProgram, RecordsTheShowWithoutAPageIntoAPlayableFile) {
    // Chooses the null playback device for the child; it is unset again after the run so later
    // tests start clean.
    setenv("LUMO_PLAYBACK_DEVICE", "null", 1);
    const std::string flv = dir_.file("show.flv");
    std::string output;
    ASSERT_EQ(0, run_show("--camera test --mic silent --record '" + flv + "' --seconds 3", output))
        << output;
    unsetenv("LUMO_PLAYBACK_DEVICE");
    const std::string streams = lumo_test::command_output(
        "ffprobe -v error -count_frames -show_entries stream=codec_name,nb_read_frames -of csv=p=0 "
        "'" +
        flv + "' 2>&1");
    int video_frames = 0, audio_frames = 0;
    // Expects the video stream first in ffprobe's output, as "h264,<frames>".
    ASSERT_EQ(1, std::sscanf(streams.c_str(), "h264,%d", &video_frames)) << streams;
    ASSERT_NE(std::string::npos, streams.find("aac,")) << streams;
    std::sscanf(streams.c_str() + streams.find("aac,"), "aac,%d", &audio_frames);
    EXPECT_GT(video_frames, 10);
    EXPECT_GT(audio_frames, 10);
    // Each video tag counts 50 ms in the recorded duration.
    const double duration =
        std::atof(lumo_test::command_output(
                      "ffprobe -v error -show_entries format=duration -of csv=p=0 '" + flv + "'")
                      .c_str());
    // The recorded duration must stay within 60 ms of 50 ms per video frame.
    EXPECT_NEAR(duration, 0.05 * video_frames, 0.06);
    EXPECT_EQ("", lumo_test::recorded_show_faults(flv));
}

TEST_F(ShowProgram, RecordingWithAWavMicrophoneHoldsEveryFrameFromTheFirstKeyFrameOn) {
    // Voice and pictures on the same millisecond clock: some audio frames share their stamp
    // with a video frame, and both must be kept.
    const std::string wav = dir_.file("tone.wav");
    lumo_test::write_file(wav, lumo_test::make_wav(lumo_test::tone(2 * 44100, 440, 8000)));
    setenv("LUMO_PLAYBACK_DEVICE", "null", 1);
    const std::string flv = dir_.file("show.flv");
    std::string output;
    ASSERT_EQ(0, run_show("--camera test --mic '" + wav + "' --record '" + flv + "' --seconds 10",
                          output))
        << output;
    unsetenv("LUMO_PLAYBACK_DEVICE");
    EXPECT_EQ("", lumo_test::recorded_show_faults(flv));
    const lumo_test::FlvFile file = lumo_test::parse_flv(flv);
    // In a 10-second run, more than 100 video tags and 200 audio tags must be present.
    EXPECT_GT(lumo_test::count_tags(file, lumo_test::kFlvVideoTag), 100u);
    EXPECT_GT(lumo_test::count_tags(file, lumo_test::kFlvAudioTag), 200u);
}

namespace {

// The first audio stream of a media file decoded by the ffmpeg program: 44.1 kHz mono samples.
std::vector<int16_t> decoded_sound(const std::string& path) {
    // ffmpeg converts the first audio stream to raw 16-bit mono at 44.1 kHz in a file beside the
    // input. An ffmpeg failure gives an empty result.
    const std::string pcm = path + ".pcm";
    const std::string command = "ffmpeg -nostdin -v error -y -i '" + path +
                                "' -map 0:a:0 -f s16le -ac 1 -ar 44100 '" + pcm + "'";
    if (std::system(command.c_str()) != 0)
        return {};
    std::ifstream in(pcm, std::ios::binary | std::ios::ate);
    // Two bytes per sample, so the sample count is the file size halved.
    std::vector<int16_t> samples(static_cast<size_t>(in.tellg()) / 2);
    in.seekg(0);
    in.read(reinterpret_cast<char*>(samples.data()),
            static_cast<std::streamsize>(samples.size() * 2));
    return samples;
}

}  // namespace

// A show with music: voice and music are mixed into the recording, one AAC frame of 1024
// samples at 44.1 kHz (about 43 a second) from the first key frame to the end.
TEST_F(ShowProgram, RecordingOfAShowWithMusicHoldsTheVoiceAndTheMusic) {
    const std::string wav = dir_.file("tone.wav");
    lumo_test::write_file(wav, lumo_test::make_wav(lumo_test::tone(2 * 44100, 440, 8000)));
    const std::string song = dir_.file("song.mp3");
    ASSERT_TRUE(lumo_test::write_tone_mp3(song, 660, 30));
    setenv("LUMO_PLAYBACK_DEVICE", "null", 1);
    const std::string flv = dir_.file("show.flv");
    std::string output;
    ASSERT_EQ(0, run_show("--camera test --mic '" + wav + "' --music '" + song + "' --record '" +
                              flv + "' --seconds 6",
                          output))
        << output;
    unsetenv("LUMO_PLAYBACK_DEVICE");
    EXPECT_EQ("", lumo_test::recorded_show_faults(flv));

    const lumo_test::FlvFile file = lumo_test::parse_flv(flv);
    std::vector<uint32_t> audio_stamps;
    for (const auto& tag : file.tags) {
        // Only audio tags whose second body byte is 1 are counted, which leaves out the AAC
        // sequence header.
        if (tag.type == lumo_test::kFlvAudioTag && tag.body.size() > 2 && tag.body[1] == 1)
            audio_stamps.push_back(tag.stamp);
    }
    ASSERT_GT(audio_stamps.size(), 100u);
    // The sender stamps a frame when it takes it, so on a busy machine a late first frame
    // bunches the stamps that follow; doubled or lost frames would be twice or half the rate.
    const double seconds = (audio_stamps.back() - audio_stamps.front()) / 1000.0;
    const double frames_per_second = (audio_stamps.size() - 1) / seconds;
    // 44100 / 1024 is about 43.07 frames a second. Allowing ±8 still catches doubled (about 86) or
    // halved (about 21.5) rates.
    EXPECT_NEAR(frames_per_second, 44100.0 / 1024, 8);

    const std::vector<int16_t> sound = decoded_sound(flv);
    // The decoded length must match 1024 samples per counted frame, to within two frames.
    EXPECT_NEAR(static_cast<double>(sound.size()), audio_stamps.size() * 1024.0, 2048);
    // The 440 Hz voice must be clearly present, the 660 Hz music at least a little, and an
    // unplayed 1000 Hz tone nearly absent.
    EXPECT_GT(lumo_test::tone_share(sound, 440), 0.1);
    EXPECT_GT(lumo_test::tone_share(sound, 660), 0.01);
    EXPECT_LT(lumo_test::tone_share(sound, 1000), 0.01);
}

TEST_F(ShowProgram, AFileSizeLimitEndsTheRecordingNotTheShow) {
    setenv("LUMO_PLAYBACK_DEVICE", "null", 1);
    const std::string flv = dir_.file("limited.flv");
    // The 100 KiB limit must be crossed within 6 seconds, so the recording stops before the show
    // does.
    constexpr int kLimitKiB = 100;
    std::string output;
    // The limit is set in a shell that then becomes lumo_show; the recording crosses it.
    const int exit_code = run_show_limited(
        kLimitKiB, "--camera test --mic silent --record '" + flv + "' --seconds 6", output);
    unsetenv("LUMO_PLAYBACK_DEVICE");
    // The show must still end normally with exit code 0 after the recording stopped.
    EXPECT_EQ(0, exit_code) << output;
    EXPECT_NE(std::string::npos, output.find("stopped after")) << output;
    const lumo_test::FlvFile file = lumo_test::parse_flv(flv);
    // The file must end on a whole tag and stay within the limit.
    EXPECT_TRUE(file.whole);
    EXPECT_LE(file.size, kLimitKiB * 1024u);
    EXPECT_GT(lumo_test::count_tags(file, lumo_test::kFlvVideoTag), 5u);
    // The filesize written into the file's metadata must equal the actual size.
    EXPECT_DOUBLE_EQ(lumo_test::metadata_number(file, "filesize"), static_cast<double>(file.size));
    EXPECT_EQ("", lumo_test::recorded_show_faults(flv));
}

namespace {

// The number in "stopped after N preview pictures", or -1.
long preview_pictures(const std::string& output) {
    const size_t at = output.find("stopped after ");
    // 14 is the length of "stopped after ", so atol starts at the number.
    return at == std::string::npos ? -1 : std::atol(output.c_str() + at + 14);
}

// The highest voice level among the LUMO_UI_TONE_VAL notices, or -1 without one.
long highest_voice_level(const std::string& output) {
    long highest = -1;
    const std::string marker = "LUMO_UI_TONE_VAL level=";
    for (size_t at = output.find(marker); at != std::string::npos;
         at = output.find(marker, at + 1)) {
        highest = std::max(highest, std::atol(output.c_str() + at + marker.size()));
    }
    return highest;
}

}  // namespace

// The start script of the README without a display: the headless show with the test-pattern
// camera and the silent microphone, unless the arguments name another device.
TEST_F(ShowProgram, StartScriptOpensTheDefaultDevicesBesideTheArgumentsGiven) {
    setenv("LUMO_PLAYBACK_DEVICE", "null", 1);
    const std::string wav = dir_.file("tone.wav");
    lumo_test::write_file(wav, lumo_test::make_wav(lumo_test::tone(44100, 440, 8000)));
    // The script is run without DISPLAY or WAYLAND_DISPLAY. LUMO_BIN_DIR points it at the program
    // built beside this test.
    const std::string start = "env -u DISPLAY -u WAYLAND_DISPLAY LUMO_BIN_DIR='" +
                              std::filesystem::path(show_program()).parent_path().string() +
                              "' bash '" + (lumo_test::source_dir() / "scripts/start.sh").string() +
                              "' ";
    const struct {
        std::string arguments;
        bool loud_voice;  // the WAV tone, not the silent microphone
    } cases[] = {
        {"--seconds 3", false},
        {"--mic '" + wav + "' --seconds 3", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments);
        std::string output;
        ASSERT_EQ(0, run_command(start + c.arguments + " 2>/dev/null", output)) << output;
        // More than 10 preview pictures in 3 seconds shows that the default camera was opened.
        EXPECT_GT(preview_pictures(output), 10) << output;
        const long level = highest_voice_level(output);
        // A missing level notice means no microphone was opened at all.
        ASSERT_GE(level, 0) << output;  // the voice is open
        if (c.loud_voice) {
            // The WAV tone must peak above 1000, while the silent microphone must stay below 50.
            EXPECT_GT(level, 1000);
        } else {
            EXPECT_LT(level, 50);
        }
    }
    unsetenv("LUMO_PLAYBACK_DEVICE");
}

TEST_F(ShowProgram, FeatureThatCannotStartExitsNonZero) {
    const struct {
        const char* arguments;
        int exit_code;
    } cases[] = {
        {"--record show.flv --seconds 1", 1},  // recording needs camera, voice and a recorder
        // a recording whose file cannot be created
        {"--camera test --mic silent --record /no-such-folder/show.flv --seconds 1", 1},
        {"--thin 5 --seconds 1", 1},  // media features need camera and voice
        {"--camera no-such-camera --seconds 1", 1},
        {"--seconds 0", 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments);
        std::string output;
        EXPECT_EQ(c.exit_code, run_show(c.arguments, output));
    }
}

TEST_F(ShowProgram, TerminationSignalStopsTheShowCleanly) {
    // The same check runs for both stop signals.
    for (const int signal_number : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(signal_number);
        int out[2];
        ASSERT_EQ(0, pipe(out));
        const std::string program = show_program();
        const pid_t pid = fork();
        ASSERT_GE(pid, 0);
        // The child sends standard output into the pipe and runs lumo_show with no arguments, so
        // it runs until interrupted. Exit code 127 marks a failed exec.
        if (pid == 0) {
            dup2(out[1], STDOUT_FILENO);
            close(out[0]);
            close(out[1]);
            execl(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
        close(out[1]);
        std::string output;
        // Waits up to 100 ms for data. It returns false on a timeout, at end of file or on a read
        // error.
        auto read_some = [&] {
            pollfd waiting{out[0], POLLIN, 0};
            char buffer[256];
            if (poll(&waiting, 1, 100) != 1)
                return false;
            const ssize_t got = read(out[0], buffer, sizeof buffer);
            if (got > 0)
                output.append(buffer, static_cast<size_t>(got));
            return got > 0;
        };
        // The signal is sent only after "running until interrupted" appears, so the show has
        // started and the stop signals are already blocked.
        EXPECT_TRUE(lumo_test::wait_until([&] {
            read_some();
            return output.find("running until interrupted") != std::string::npos;
        }));
        kill(pid, signal_number);
        int status = 0;
        ASSERT_EQ(pid, waitpid(pid, &status, 0));
        // Drains whatever the child printed before exiting, up to end of file, so "stopped after"
        // is not missed.
        while (read_some()) {
        }
        close(out[0]);
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(0, WEXITSTATUS(status));
        EXPECT_NE(std::string::npos, output.find("stopped after")) << output;
    }
}
