// Per-picture costs of the video library at 480 x 360 and 176 x 144, each beside a peer doing the
// same work in the same run:
//   - BGR24 -> I420 conversion and scaling (PicScale3, PicScale_bgr242bgr24) beside swscale;
//   - H.264 encoding (H264Encoder) beside the ffmpeg tool with libx264 on the same pictures,
//     same preset, tune, profile, bit rate, GOP and a single thread. The tool's per-picture CPU
//     time is the difference of two runs (long minus short), which removes its start-up cost.
#include <benchmark/benchmark.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

extern "C" {
#include <libswscale/swscale.h>
}

#include "lumoVideo.h"
#include "lumo_bench_cpu.h"
#include "test_pattern.h"

namespace {

using bytes = std::vector<uint8_t>;

// Used three ways: the encoder's frame rate, ffmpeg's -r, and the kbps counter, which turns bytes
// per picture into a bit rate at 20 pictures per second.
constexpr int kFrameRateFps = 20;
// One key picture every 40 pictures, which is every 2 seconds at 20 fps; passed to the encoder and
// to ffmpeg as both -g and -keyint_min, so both peers cut groups alike.
constexpr int kGopLength = 40;
// Distinct pictures per job; the encoder loop cycles through them and ffmpeg loops the raw file,
// so both encode the same repeating sequence.
constexpr int kPatternPictures = 60;

// Packed BGR24, three bytes per pixel; number varies the drawn pattern while the printed time text
// stays fixed.
bytes pattern_picture(int width, int height, uint32_t number) {
    bytes picture(size_t(width) * height * 3);
    lumo_video::draw_test_pattern(picture.data(), width, height, number, "12:34:56.789");
    return picture;
}

// ---- conversion and scaling ---------------------------------------------------------------

struct scale_job {
    // Filled from state.range(0) to range(3) in this order, matching the four Args values.
    int src_width, src_height, dst_width, dst_height;
};

void BM_PicScale3(benchmark::State& state) {
    const scale_job job{int(state.range(0)), int(state.range(1)), int(state.range(2)),
                        int(state.range(3))};
    const bytes source = pattern_picture(job.src_width, job.src_height, 7);
    // I420 holds w*h luma bytes plus two quarter-size chroma planes, so 176 x 144 needs 25344 + 2
    // * 6336 = 38016 bytes.
    bytes i420(size_t(job.dst_width) * job.dst_height * 3 / 2);
    for (auto _ : state) {
        PicScale3(source.data(), i420.data(), job.src_width, job.src_height, job.dst_width,
                  job.dst_height);
        // Keeps the compiler from dropping the conversion as unused output.
        benchmark::DoNotOptimize(i420.data());
    }
}

void BM_Swscale_Bgr24ToI420(benchmark::State& state) {
    const scale_job job{int(state.range(0)), int(state.range(1)), int(state.range(2)),
                        int(state.range(3))};
    const bytes source = pattern_picture(job.src_width, job.src_height, 7);
    bytes i420(size_t(job.dst_width) * job.dst_height * 3 / 2);
    // Built once outside the timed loop, so only sws_scale is measured; bilinear filtering is used
    // for every swscale job.
    SwsContext* scaler =
        sws_getContext(job.src_width, job.src_height, AV_PIX_FMT_BGR24, job.dst_width,
                       job.dst_height, AV_PIX_FMT_YUV420P, SWS_BILINEAR, nullptr, nullptr, nullptr);
    const uint8_t* src_planes[1] = {source.data()};
    const int src_strides[1] = {job.src_width * 3};
    // Planes sit back to back in one buffer: for 480 x 360, U starts at 172800 and V at 216000.
    uint8_t* dst_planes[3] = {i420.data(), i420.data() + job.dst_width * job.dst_height,
                              i420.data() + job.dst_width * job.dst_height * 5 / 4};
    // Chroma rows are half the luma width; every job width here is even, so no rounding is lost.
    const int dst_strides[3] = {job.dst_width, job.dst_width / 2, job.dst_width / 2};
    for (auto _ : state) {
        sws_scale(scaler, src_planes, src_strides, 0, job.src_height, dst_planes, dst_strides);
        benchmark::DoNotOptimize(i420.data());
    }
    sws_freeContext(scaler);
}

void BM_PicScale_bgr242bgr24(benchmark::State& state) {
    const scale_job job{int(state.range(0)), int(state.range(1)), int(state.range(2)),
                        int(state.range(3))};
    const bytes source = pattern_picture(job.src_width, job.src_height, 7);
    bytes target(size_t(job.dst_width) * job.dst_height * 3);
    for (auto _ : state) {
        PicScale_bgr242bgr24(source.data(), target.data(), job.src_width, job.src_height,
                             job.dst_width, job.dst_height);
        benchmark::DoNotOptimize(target.data());
    }
}

void BM_Swscale_Bgr24ToBgr24(benchmark::State& state) {
    const scale_job job{int(state.range(0)), int(state.range(1)), int(state.range(2)),
                        int(state.range(3))};
    const bytes source = pattern_picture(job.src_width, job.src_height, 7);
    bytes target(size_t(job.dst_width) * job.dst_height * 3);
    SwsContext* scaler =
        sws_getContext(job.src_width, job.src_height, AV_PIX_FMT_BGR24, job.dst_width,
                       job.dst_height, AV_PIX_FMT_BGR24, SWS_BILINEAR, nullptr, nullptr, nullptr);
    const uint8_t* src_planes[1] = {source.data()};
    const int src_strides[1] = {job.src_width * 3};
    uint8_t* dst_planes[1] = {target.data()};
    const int dst_strides[1] = {job.dst_width * 3};
    for (auto _ : state) {
        sws_scale(scaler, src_planes, src_strides, 0, job.src_height, dst_planes, dst_strides);
        benchmark::DoNotOptimize(target.data());
    }
    sws_freeContext(scaler);
}

// Same-size conversion at both sizes, the encoder picture scaling, and the "thin" stretch.
void scale_jobs(benchmark::internal::Benchmark* bench) {
    // Each Args list is source width, height, then target width, height.
    bench->Args({480, 360, 480, 360})->Args({176, 144, 176, 144})->Args({480, 360, 176, 144});
}
void stretch_jobs(benchmark::internal::Benchmark* bench) {
    // Only stretches, where the BGR24 to BGR24 path changes the size: 480 x 360 to 480 x 400 and
    // down to 176 x 144.
    bench->Args({480, 360, 480, 400})->Args({480, 360, 176, 144});
}

BENCHMARK(BM_PicScale3)->Apply(scale_jobs);
BENCHMARK(BM_Swscale_Bgr24ToI420)->Apply(scale_jobs);
BENCHMARK(BM_PicScale_bgr242bgr24)->Apply(stretch_jobs);
BENCHMARK(BM_Swscale_Bgr24ToBgr24)->Apply(stretch_jobs);

// ---- H.264 encoding -----------------------------------------------------------------------

struct encode_job {
    // Code handed to lumo_size_of_code and to the encoder's init.
    int size_code;
    int bit_rate_bps;
    // Selects the x264 preset for the ffmpeg peer and the label, and is passed to the encoder's
    // init.
    int level;
};

const char* preset_of_level(int level) {
    // Level 1 or below gives veryfast, 2 gives superfast, anything else ultrafast.
    return level <= 1 ? "veryfast" : level == 2 ? "superfast" : "ultrafast";
}

// The pattern pictures as I420 at the job's size, one buffer after the other.
bytes i420_pictures(lumo_picture_size size) {
    const size_t picture_bytes = size_t(size.width) * size.height * 3 / 2;
    bytes pictures(picture_bytes * kPatternPictures);
    for (int number = 0; number < kPatternPictures; ++number) {
        // Drawn at camera size and scaled with PicScale3, so the encoder and ffmpeg both get
        // identical I420 input at the job's size.
        const bytes bgr = pattern_picture(LUMO_CAMERA_WIDTH, LUMO_CAMERA_HEIGHT, uint32_t(number));
        PicScale3(bgr.data(), pictures.data() + picture_bytes * number, LUMO_CAMERA_WIDTH,
                  LUMO_CAMERA_HEIGHT, size.width, size.height);
    }
    return pictures;
}

void BM_H264Encoder(benchmark::State& state) {
    const encode_job job{int(state.range(0)), int(state.range(1)), int(state.range(2))};
    const lumo_picture_size size = lumo_size_of_code(job.size_code);
    const bytes pictures = i420_pictures(size);
    // All pictures have one size, so the total divided by the count gives each one's length.
    const size_t picture_bytes = pictures.size() / kPatternPictures;
    std::unique_ptr<H264Encoder> encoder(create_H264Encoder(job.bit_rate_bps));
    if (!encoder->init(job.size_code, kFrameRateFps, kGopLength, job.level, LUMO_H264_SENDING)) {
        state.SkipWithError("encoder init failed");
        return;
    }
    size_t index = 0;
    size_t total_bytes = 0;
    for (auto _ : state) {
        unsigned char* out = nullptr;
        int out_len = 0;
        // index counts encoded pictures and cycles the buffer with % 60; its final value is the
        // divisor for kbps.
        encoder->encode(pictures.data() + picture_bytes * (index++ % kPatternPictures),
                        LUMO_PICTURE_I420, &out, &out_len);
        total_bytes += size_t(out_len);
    }
    // Example: 96000 output bytes over 64 pictures is 1500 bytes each, and 1500 * 8 * 20 / 1000
    // gives 240 kbps.
    state.counters["kbps"] = double(total_bytes) * 8 * kFrameRateFps / 1000 / double(index);
    state.SetLabel(preset_of_level(job.level));
}

// CPU seconds (user + system) of the ffmpeg tool encoding `frames` pictures from a raw file.
double ffmpeg_cpu_seconds(const encode_job& job, lumo_picture_size size, const std::string& raw,
                          int frames) {
    char command[1024];
    // The job's bit rate fills -b:v, -maxrate and -bufsize alike; the output goes to /dev/null, so
    // only encoding work counts.
    std::snprintf(command, sizeof(command),
                  "ffmpeg -nostdin -hide_banner -loglevel error -y -f rawvideo -pix_fmt yuv420p "
                  "-s %dx%d -r %d -stream_loop -1 -i %s -frames:v %d -c:v libx264 -preset %s "
                  "-tune zerolatency -profile:v baseline -b:v %d -maxrate %d -bufsize %d "
                  "-g %d -keyint_min %d -sc_threshold 0 -threads 1 -f h264 /dev/null",
                  size.width, size.height, kFrameRateFps, raw.c_str(), frames,
                  preset_of_level(job.level), job.bit_rate_bps, job.bit_rate_bps, job.bit_rate_bps,
                  kGopLength, kGopLength);
    // A negative result is treated below as a failed run.
    return lumo_bench::command_cpu_seconds(command);
}

void BM_FfmpegTool_libx264(benchmark::State& state) {
    const encode_job job{int(state.range(0)), int(state.range(1)), int(state.range(2))};
    const lumo_picture_size size = lumo_size_of_code(job.size_code);
    const bytes pictures = i420_pictures(size);
    // mkstemp replaces the XXXXXX in place, so raw then names the file ffmpeg reads and that is
    // unlinked afterwards.
    char raw[] = "/tmp/lumo-video-bench-XXXXXX";
    const int fd = mkstemp(raw);
    // A short write also skips, since ffmpeg would then loop a truncated sequence.
    if (fd < 0 || write(fd, pictures.data(), pictures.size()) != ssize_t(pictures.size())) {
        state.SkipWithError("cannot write the raw pictures");
        return;
    }
    close(fd);
    constexpr int kShortRun = 40;
    // The two runs differ by 400 pictures; start-up cost appears in both and cancels in the
    // difference.
    constexpr int kLongRun = 440;
    for (auto _ : state) {
        const double short_run = ffmpeg_cpu_seconds(job, size, raw, kShortRun);
        const double long_run = ffmpeg_cpu_seconds(job, size, raw, kLongRun);
        if (short_run < 0 || long_run < 0) {
            state.SkipWithError("ffmpeg failed");
            break;
        }
        // With UseManualTime this is the reported time: short 0.5 s and long 2.5 s give 2.0 / 400
        // = 5 ms, shown as 5000 µs.
        state.SetIterationTime((long_run - short_run) / (kLongRun - kShortRun));
    }
    unlink(raw);
    state.SetLabel(std::string(preset_of_level(job.level)) + ", CPU time per picture");
}

// Sizes and bit rates of the local and the small stream, at each encoder level.
void encode_jobs(benchmark::internal::Benchmark* bench) {
    // Six jobs: 360p at 600 kbit/s and QCIF at 200 kbit/s, each at levels 1 to 3.
    for (int level : {1, 2, 3}) {
        bench->Args({LUMO_SIZE_360P, 600000, level})->Args({LUMO_SIZE_QCIF, 200000, level});
    }
}

BENCHMARK(BM_H264Encoder)->Apply(encode_jobs)->Unit(benchmark::kMicrosecond);
// Three iterations of two ffmpeg runs each per job, as each run takes seconds.
BENCHMARK(BM_FfmpegTool_libx264)
    ->Apply(encode_jobs)
    ->UseManualTime()
    ->Iterations(3)
    ->Unit(benchmark::kMicrosecond);

}  // namespace
