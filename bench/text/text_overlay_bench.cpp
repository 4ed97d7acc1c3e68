// Drawing the subtitle and the lyric line into a 480 x 360 picture happens for every camera
// picture and must stay well under 1 ms; rendering happens only when the text changes. The peer
// draws the same band and text with OpenCV (a translucent rectangle and putText).
#include <benchmark/benchmark.h>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#include <string>
#include <vector>

#include "lumo_text.h"

namespace {

constexpr int width_px = 480;
constexpr int height_px = 360;
const std::string subtitle_text = "Welcome to the show 欢迎来到直播间";
const std::string lyric_text = "月亮代表我的心 the moon stands for my heart";
// Long enough that neither the scroll passes nor the sweep end during a run.
constexpr uint16_t many_passes = 65535;
constexpr int long_line_ms = 100000000;

lumo_osd_t scrolling_subtitle() {
    lumo_osd_t osd{};
    osd.text_color = {255, 255, 255, 0};
    osd.band_color = {160, 40, 0, 160};
    osd.font_size_px = 28;
    osd.scroll_enable = 1;
    osd.speed_px = 4;
    osd.top_y = 20;
    osd.passes = many_passes;
    osd.text_len = static_cast<int>(subtitle_text.size());
    osd.text = subtitle_text.c_str();
    return osd;
}

void BM_DrawSubtitleAndLyricPerPicture(benchmark::State& state) {
    lumo_text_overlays overlays;
    const lumo_osd_t osd = scrolling_subtitle();
    if (overlays.set_subtitle(0, &osd, "Microsoft YaHei") != 0 ||
        overlays.show_lyric_line(lyric_text.c_str(), static_cast<int>(lyric_text.size()),
                                 long_line_ms) != 0) {
        state.SkipWithError("no font for the overlays");
        return;
    }
    std::vector<uint8_t> picture(width_px * height_px * 3, 100);
    for (auto _ : state) {
        overlays.draw(picture.data(), width_px, height_px, 1);
        benchmark::DoNotOptimize(picture.data());
    }
    state.SetLabel("per picture");
}
BENCHMARK(BM_DrawSubtitleAndLyricPerPicture)->Unit(benchmark::kMicrosecond);

void BM_RenderLyricLineOnTextChange(benchmark::State& state) {
    lumo_text_overlays overlays;
    for (auto _ : state) {
        if (overlays.show_lyric_line(lyric_text.c_str(), static_cast<int>(lyric_text.size()),
                                     3000) != 0) {
            state.SkipWithError("no font for the lyric");
            return;
        }
    }
    state.SetLabel("per new line");
}
BENCHMARK(BM_RenderLyricLineOnTextChange)->Unit(benchmark::kMicrosecond);

// Peer: OpenCV draws a translucent band and Latin text (its Hershey fonts have no Chinese).
void BM_PeerOpenCvBandAndText(benchmark::State& state) {
    cv::Mat picture(height_px, width_px, CV_8UC3, cv::Scalar(100, 100, 100));
    cv::Mat band(28, width_px, CV_8UC3, cv::Scalar(160, 40, 0));
    int x = width_px;
    for (auto _ : state) {
        cv::Mat rows = picture.rowRange(20, 48);
        cv::addWeighted(band, 160 / 255.0, rows, 1 - 160 / 255.0, 0, rows);
        cv::putText(picture, "Welcome to the show", {x, 44}, cv::FONT_HERSHEY_SIMPLEX, 0.8,
                    cv::Scalar(255, 255, 255), 2, cv::LINE_AA);
        cv::putText(picture, "the moon stands for my heart", {20, 325}, cv::FONT_HERSHEY_SIMPLEX,
                    0.9, cv::Scalar(255, 255, 255), 2, cv::LINE_AA);
        x = x < -300 ? width_px : x - 4;
        benchmark::DoNotOptimize(picture.data);
    }
    state.SetLabel("per picture");
}
BENCHMARK(BM_PeerOpenCvBandAndText)->Unit(benchmark::kMicrosecond);

}  // namespace
