// The whole camera pipeline of a show, per picture: the media controller runs the test-pattern
// camera in real time through the effects and the H.264 encoder to the page (with the voice from
// the silent microphone encoded as AAC beside it), and its process CPU time is divided by the
// pictures the page got. Once as a plain show and once with every effect on (beauty, thin,
// overlay, subtitle, lyric, background replacement).
//
// Peer in the same run: the ffmpeg program making a comparable show, a lavfi test pattern of
// 480 x 360 at the same rate -> libx264 (same preset, tune, profile, bit rate and GOP, one
// thread) plus a sine tone -> AAC -> FLV. Its CPU time per picture is the difference of a long
// and a short run, which removes its start-up cost.
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <memory>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <string>
#include <thread>
#include <vector>

#include "h264_level.h"
#include "lumoVideo.h"
#include "lumo_bench_cpu.h"
#include "lumo_camera_ids.h"
#include "lumo_media_ctrl.h"
#include "lumo_test_support.h"
#include "lumo_test_tone.h"
#include "lumo_text.h"

namespace {

constexpr int kWidth = 480;
constexpr int kHeight = 360;
constexpr int kFrameRateFps = 20;
constexpr int kGopLength = 40;
constexpr int kBitRateBps = 600000;
constexpr int kWarmUpSeconds = 3;  // the background replacement learns the room meanwhile
constexpr int kMeasuredSeconds = 10;

// An endpoint that only counts what it is given.
class counting_endpoint final : public lumo_media_data {
public:
    int on_media_data(const unsigned char*, int, uint32_t) override {
        ++blocks;
        return 0;
    }
    int read_media_data(unsigned char*, int*, uint32_t*, int*) override { return -1; }
    bool is_reset() override { return false; }
    void notify_state(int) override {}

    std::atomic<long> blocks{0};
};

class quiet_music final : public lumo_music_step {
public:
    void on_music_step(int, int) override {}
    void on_music_end(int) override {}
};

double process_cpu_seconds() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}

int silent_microphone() {
    char names[16][LUMO_AUDIO_DEVICE_NAME_BYTES] = {};
    int count = 16;
    if (get_input_audio_dev(names, &count) != 0)
        return -1;
    for (int i = 0; i < count; ++i)
        if (std::string(names[i]) == "Silent Microphone")
            return i;
    return -1;
}

int encoder_level() {
    return h264_level_from_brand(cpu_brand_string(), lumo_h264enc_level());
}

const char* preset_of_level(int level) {
    return level <= 1 ? "veryfast" : level == 2 ? "superfast" : "ultrafast";
}

// The files the effects read: an overlay badge, a background picture, a song with its lyrics.
struct show_files {
    lumo_test::TempDir dir;
    std::string overlay = dir.file("badge.png");
    std::string background = dir.file("room.png");
    std::string song = dir.file("song.mp3");
    std::string lyrics = dir.file("song.lrc");

    show_files() {
        cv::Mat badge(kHeight, kWidth, CV_8UC4, cv::Scalar(0, 0, 0, 0));
        cv::rectangle(badge, {360, 20, 100, 40}, cv::Scalar(40, 160, 240, 220), cv::FILLED);
        cv::imwrite(overlay, badge);
        cv::Mat room(kHeight, kWidth, CV_8UC3, cv::Scalar(60, 140, 90));
        cv::circle(room, {240, 120}, 80, cv::Scalar(200, 200, 230), cv::FILLED);
        cv::imwrite(background, room);
        if (!lumo_test::write_tone_mp3(song, 440, kWarmUpSeconds + kMeasuredSeconds + 30))
            std::abort();
        std::ofstream lines(lyrics);
        for (int ms = 500; ms < 60000; ms += 500)
            lines << "[" << ms / 60000 << ":" << ms / 1000 % 60 << "." << ms / 10 % 100
                  << "]a line of the song " << ms << "\n";
    }
};

// Turns every picture effect on: beauty (all three), thin, overlay, a scrolling subtitle, the
// lyric of a playing song and background replacement.
bool all_effects_on(lumo_media_ctrl& ctrl, const show_files& files, counting_endpoint& lyric_lines,
                    quiet_music& steps) {
    ctrl.set_white_level(60);
    ctrl.set_dermabrasion_level(70);
    ctrl.set_dream_level(40);
    ctrl.set_dermabrasion(0);
    const std::string subtitle = "Welcome to the show 欢迎来到直播间";
    lumo_osd_t osd{};
    osd.text_color = {255, 255, 255, 0};
    osd.band_color = {40, 40, 40, 160};
    osd.font_size_px = 24;
    osd.scroll_enable = 1;
    osd.speed_px = 2;
    osd.top_y = 300;
    osd.passes = 1000;
    osd.text_len = int(subtitle.size());
    osd.text = subtitle.c_str();
    return ctrl.lumo_set_thin(0, 40) == 0 &&
           ctrl.set_video_effects(0, files.overlay.c_str()) == 0 &&
           ctrl.lumo_set_osd(0, &osd, "SimSun") == 0 &&
           ctrl.musicfile_play(files.song.c_str(), files.lyrics.c_str(), &lyric_lines, &steps) ==
               0 &&
           ctrl.start_ar() == 0 && ctrl.lumo_set_ar_background(0, files.background.c_str()) >= 0;
}

// The show in real time; every_effect 0: plain, 1: every effect on.
void BM_ShowPipeline(benchmark::State& state) {
    static show_files files;
    setenv("LUMO_PLAYBACK_DEVICE", "null", 1);
    std::unique_ptr<lumo_media_ctrl> ctrl(create_media_ctrl(nullptr));
    counting_endpoint network, page, page_voice, network_voice, lyric_lines;
    quiet_music steps;
    media_channel_table table;
    table.role = 0;
    table.video[0].endpoint = &network;
    table.audio[0].endpoint = &network_voice;
    table.page_video[0] = &page;
    table.page_audio[0] = &page_voice;
    if (ctrl->open_camera(lumo_test::camera_id_of_kind(LUMO_CAMERA_TEST_PATTERN), -1) != 0 ||
        ctrl->open_voice(silent_microphone(), 0, nullptr) != 0 ||
        ctrl->start_voice_send(&table, 0) != 0) {
        state.SkipWithError("the show did not start");
        return;
    }
    if (state.range(0) == 1 && !all_effects_on(*ctrl, files, lyric_lines, steps)) {
        state.SkipWithError("an effect did not start");
        return;
    }
    std::this_thread::sleep_for(std::chrono::seconds(kWarmUpSeconds));
    for (auto _ : state) {
        const long pictures_before = page.blocks;
        const double cpu_before = process_cpu_seconds();
        std::this_thread::sleep_for(std::chrono::seconds(kMeasuredSeconds));
        const double cpu = process_cpu_seconds() - cpu_before;
        const long pictures = page.blocks - pictures_before;
        if (pictures <= 0) {
            state.SkipWithError("the page got no pictures");
            break;
        }
        state.SetIterationTime(cpu / double(pictures));
        state.counters["pictures_per_second"] = double(pictures) / kMeasuredSeconds;
        state.counters["lyric_lines"] = double(lyric_lines.blocks);
    }
    state.SetLabel(std::string(preset_of_level(encoder_level())) + ", CPU time per picture");
    ctrl.reset();
    unsetenv("LUMO_PLAYBACK_DEVICE");
}
BENCHMARK(BM_ShowPipeline)
    ->ArgName("every_effect")
    ->Arg(0)
    ->Arg(1)
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

// CPU seconds (user + system) of the ffmpeg program making `pictures` pictures of the show.
double ffmpeg_show_cpu_seconds(int pictures) {
    char command[1024];
    std::snprintf(
        command, sizeof(command),
        "ffmpeg -nostdin -hide_banner -loglevel error -y -threads 1 "
        "-f lavfi -i testsrc=size=%dx%d:rate=%d -f lavfi -i sine=frequency=440:"
        "sample_rate=44100 -frames:v %d -pix_fmt yuv420p -c:v libx264 -preset %s -tune zerolatency "
        "-profile:v baseline -b:v %d -maxrate %d -bufsize %d -g %d -keyint_min %d "
        "-sc_threshold 0 -threads 1 -c:a aac -ac 1 -b:a 64k -shortest -f flv /dev/null",
        kWidth, kHeight, kFrameRateFps, pictures, preset_of_level(encoder_level()), kBitRateBps,
        kBitRateBps, kBitRateBps, kGopLength, kGopLength);
    return lumo_bench::command_cpu_seconds(command);
}

void BM_PeerFfmpegShow(benchmark::State& state) {
    constexpr int kShortRun = 40;
    constexpr int kLongRun = 40 + kMeasuredSeconds * kFrameRateFps;
    for (auto _ : state) {
        const double short_run = ffmpeg_show_cpu_seconds(kShortRun);
        const double long_run = ffmpeg_show_cpu_seconds(kLongRun);
        if (short_run < 0 || long_run < 0) {
            state.SkipWithError("ffmpeg failed");
            break;
        }
        state.SetIterationTime((long_run - short_run) / (kLongRun - kShortRun));
    }
    state.SetLabel(std::string(preset_of_level(encoder_level())) + ", CPU time per picture");
}
BENCHMARK(BM_PeerFfmpegShow)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace
