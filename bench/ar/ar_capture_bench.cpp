// Time per 480 x 360 picture of Capture with 1, 2 and 4 workers, beside OpenCV's MOG2 background
// subtractor with comparable mask cleaning and composition on the same pictures, and the memory
// one handle takes.
//
// The pictures: a textured room with camera noise, and a presenter (a textured ellipse with a
// head) walking across it.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <opencv2/imgproc.hpp>
#include <opencv2/video/background_segm.hpp>
#include <vector>

#include "lumo_ar.h"

namespace {

// Each benchmark cycles through the 40 pictures of 480x360.
constexpr int kWidth = 480;
constexpr int kHeight = 360;
constexpr int kPictureCount = 40;

cv::Mat make_room() {
    // Channels run B 70–119 across the width, G 90–129 down the height, and R 110 or 130 in
    // stripes 40 pixels wide. A box outline, a filled box and a floor line are drawn on top.
    cv::Mat room(kHeight, kWidth, CV_8UC3);
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            room.at<cv::Vec3b>(y, x) = cv::Vec3b(static_cast<uint8_t>(70 + 50 * x / kWidth),
                                                 static_cast<uint8_t>(90 + 40 * y / kHeight),
                                                 static_cast<uint8_t>(110 + (x / 40 % 2) * 20));
        }
    }
    cv::rectangle(room, cv::Rect(30, 30, 120, 80), cv::Scalar(30, 30, 30), 4);
    cv::rectangle(room, cv::Rect(330, 40, 110, 150), cv::Scalar(200, 180, 160), cv::FILLED);
    cv::line(room, cv::Point(0, 300), cv::Point(kWidth, 300), cv::Scalar(50, 60, 70), 3);
    return room;
}

void add_camera_noise(cv::Mat& picture, int seed) {
    // Noise is added in 16-bit signed values so negative noise cannot wrap. The conversion back to
    // 8 bits saturates at 0 and 255, and the standard deviation is 3.
    cv::Mat noise(picture.size(), CV_16SC3);
    cv::RNG rng(static_cast<uint64_t>(seed) + 1);
    rng.fill(noise, cv::RNG::NORMAL, 0, 3);
    cv::Mat wide;
    picture.convertTo(wide, CV_16SC3);
    wide += noise;
    wide.convertTo(picture, CV_8UC3);
}

void draw_presenter(cv::Mat& picture, int centre_x) {
    // The body is an ellipse with half axes 70x120 centred at y=280 and a head of radius 38 at
    // y=130. The mask colours the presenter in a checker of cells 6 wide and 9 high.
    cv::Mat body(picture.size(), CV_8UC1, cv::Scalar(0));
    cv::ellipse(body, cv::Point(centre_x, 280), cv::Size(70, 120), 0, 0, 360, 255, cv::FILLED);
    cv::circle(body, cv::Point(centre_x, 130), 38, 255, cv::FILLED);
    for (int y = 0; y < picture.rows; ++y) {
        for (int x = 0; x < picture.cols; ++x) {
            if (body.at<uint8_t>(y, x) == 0)
                continue;
            const bool stripe = ((x / 6) + (y / 9)) % 2 != 0;
            picture.at<cv::Vec3b>(y, x) =
                stripe ? cv::Vec3b(40, 60, 170) : cv::Vec3b(150, 200, 230);
        }
    }
}

struct scene {
    cv::Mat room = make_room();
    cv::Mat replacement{kHeight, kWidth, CV_8UC3, cv::Scalar(20, 160, 40)};
    std::vector<cv::Mat> pictures;

    scene() {
        for (int i = 0; i < kPictureCount; ++i) {
            cv::Mat p = room.clone();
            // The presenter moves 6 pixels per picture, from x=120 in picture 0 to x=354 in
            // picture 39.
            draw_presenter(p, 120 + i * 6);
            add_camera_noise(p, i);
            pictures.push_back(p);
        }
    }
};

const scene& the_scene() {
    // The scene is built once, on first use, and shared by every benchmark. That first use comes
    // before any timed loop.
    static const scene s;
    return s;
}

void BM_Capture(benchmark::State& state) {
    const scene& s = the_scene();
    lumo_ar_handle* handle = nullptr;
    // state.range(0) is the worker count: 1, 2 or 4. The learned background gets its own noise
    // seed, so it never equals a picture's room exactly.
    Initial(&handle, kWidth, kHeight, static_cast<int>(state.range(0)));
    cv::Mat learned = s.room.clone();
    add_camera_noise(learned, 1000);
    SetOrgBack(handle, learned.data);
    SetRepVideo(handle, s.replacement.data, 1);
    cv::Mat out(kHeight, kWidth, CV_8UC3);
    int result = 0;
    // This call runs before the timed loop, so its cost is not measured.
    Capture(handle, s.pictures[0].data, out.data, result, 0, kWidth / 2, kHeight / 2);  // model
    size_t i = 0;
    for (auto _ : state) {
        Capture(handle, s.pictures[i].data, out.data, result, 0, kWidth / 2, kHeight / 2);
        benchmark::DoNotOptimize(out.data);
        i = (i + 1) % s.pictures.size();
    }
    Release(&handle);
}
// Process CPU time counts every worker thread, while the reported time is wall-clock time.
BENCHMARK(BM_Capture)
    ->Arg(1)
    ->Arg(2)
    ->Arg(4)
    ->MeasureProcessCPUTime()
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

void BM_Capture_Scaled(benchmark::State& state) {
    const scene& s = the_scene();
    lumo_ar_handle* handle = nullptr;
    // Unlike BM_Capture, this one learns the noise-free room and makes no untimed Capture first,
    // so the first timed call runs on picture 0.
    Initial(&handle, kWidth, kHeight, 4);
    SetOrgBack(handle, s.room.data);
    SetRepVideo(handle, s.replacement.data, 1);
    cv::Mat out(kHeight, kWidth, CV_8UC3);
    int result = 0;
    size_t i = 0;
    for (auto _ : state) {
        Capture(handle, s.pictures[i].data, out.data, result, -0.5f, 300, 200);
        benchmark::DoNotOptimize(out.data);
        i = (i + 1) % s.pictures.size();
    }
    Release(&handle);
}
BENCHMARK(BM_Capture_Scaled)->MeasureProcessCPUTime()->UseRealTime()->Unit(benchmark::kMillisecond);

// The peer: MOG2 (trained on the empty room), then two erosions, removal of small contours, two
// dilations and the composition over the replacement.
void BM_Mog2Peer(benchmark::State& state) {
    const scene& s = the_scene();
    // The subtractor uses a history of 500, variance threshold 16 and no shadow detection. It is
    // trained on 30 noisy copies of the empty room.
    cv::Ptr<cv::BackgroundSubtractorMOG2> mog2 = cv::createBackgroundSubtractorMOG2(500, 16, false);
    for (int i = 0; i < 30; ++i) {
        cv::Mat learned = s.room.clone();
        add_camera_noise(learned, 2000 + i);
        cv::Mat ignored;
        mog2->apply(learned, ignored);
    }
    const cv::Mat element = cv::getStructuringElement(cv::MORPH_RECT, cv::Size(3, 3));
    cv::Mat mask, out(kHeight, kWidth, CV_8UC3);
    std::vector<std::vector<cv::Point>> contours;
    size_t i = 0;
    for (auto _ : state) {
        // A learning rate of 0 keeps the model fixed, so the timed pictures do not change it.
        mog2->apply(s.pictures[i], mask, 0.0);
        cv::erode(mask, mask, element, cv::Point(-1, -1), 2);
        cv::findContours(mask, contours, cv::RETR_EXTERNAL, cv::CHAIN_APPROX_SIMPLE);
        for (size_t c = 0; c < contours.size(); ++c) {
            // Contours under 256 pixels of area are filled with 0, which removes them from the
            // mask.
            if (cv::contourArea(contours[c]) < 256) {
                cv::drawContours(mask, contours, static_cast<int>(c), 0, cv::FILLED);
            }
        }
        cv::dilate(mask, mask, element, cv::Point(-1, -1), 2);
        // The replacement is copied first, then the picture over it wherever the mask is non-zero.
        s.replacement.copyTo(out);
        s.pictures[i].copyTo(out, mask);
        benchmark::DoNotOptimize(out.data);
        i = (i + 1) % s.pictures.size();
    }
}
BENCHMARK(BM_Mog2Peer)->MeasureProcessCPUTime()->UseRealTime()->Unit(benchmark::kMillisecond);

// Bytes the process has allocated and not freed (heap and mapped blocks).
double allocated_bytes() {
    // In glibc's mallinfo2, uordblks is the heap bytes in use and hblkhd the bytes in mmapped
    // blocks.
    const struct mallinfo2 info = mallinfo2();
    return static_cast<double>(info.uordblks + info.hblkhd);
}

// Memory of one handle after its model has started: its buffers, images and candidate table
// (7 candidates of 3 bytes per pixel).
void BM_HandleMemory(benchmark::State& state) {
    const scene& s = the_scene();
    double handle_bytes = 0;
    for (auto _ : state) {
        const double before = allocated_bytes();
        lumo_ar_handle* handle = nullptr;
        Initial(&handle, kWidth, kHeight, 4);
        SetOrgBack(handle, s.room.data);
        SetRepVideo(handle, s.replacement.data, 1);
        cv::Mat out(kHeight, kWidth, CV_8UC3);
        int result = 0;
        Capture(handle, s.pictures[0].data, out.data, result, 0, kWidth / 2, kHeight / 2);
        // out's 480·360·3 = 518400 bytes are allocated inside the measured window but are not the
        // handle's, so they are subtracted.
        handle_bytes = allocated_bytes() - before - static_cast<double>(out.total() * 3);
        Release(&handle);
    }
    state.counters["handle_MiB"] = handle_bytes / (1024.0 * 1024.0);
    // 480·360·21 = 3628800 bytes, about 3.46 MiB.
    state.counters["table_MiB"] = kWidth * kHeight * 21 / (1024.0 * 1024.0);
}
// A single iteration is enough, since the counters report memory rather than time.
BENCHMARK(BM_HandleMemory)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
