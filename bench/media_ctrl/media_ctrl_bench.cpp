// Per-picture cost of each camera pipeline stage and of the whole pipeline at 480 x 360, with
// OpenCV's bilateral filter and libavcodec's libx264 as peers for smoothing and encoding.
#include <benchmark/benchmark.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/opt.h>
}

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <vector>

#include "h264_level.h"
#include "lumoVideo.h"
#include "lumo_beauty.h"
#include "lumo_video_prev.h"
#include "portrait.h"
#include "thin_stretch.h"

namespace {

// A 480 x 360 picture gives 172800 luma bytes, so the I420 buffers below are 259200 bytes (luma
// plus two 240 x 180 chroma planes).
constexpr int kWidth = 480;
constexpr int kHeight = 360;
constexpr int kThinRows = 40;
constexpr int kFrameRate = 20;
// At 20 pictures a second a GOP of 40 puts a key picture every 2 s, and 600000 bit/s works out to
// 3750 bytes a picture.
constexpr int kGop = 40;
constexpr int kBitRate = 600000;

const beauty_test::portrait& face() {
    // A function-local static: the portrait is made on the first call and then shared by every
    // benchmark, so its cost is never timed.
    static const beauty_test::portrait p = beauty_test::make_portrait(kWidth, kHeight);
    return p;
}

// A logo-like overlay: an opaque badge in one corner, transparent elsewhere.
std::string overlay_file() {
    // Written to the temp directory on the first call only; later calls return the same path. The
    // badge spans x 360 to 460 and y 20 to 60 with alpha 220, and every other pixel has alpha 0.
    static const std::string path = [] {
        cv::Mat badge(kHeight, kWidth, CV_8UC4, cv::Scalar(0, 0, 0, 0));
        cv::rectangle(badge, {360, 20, 100, 40}, cv::Scalar(40, 160, 240, 220), cv::FILLED);
        const std::string file =
            (std::filesystem::temp_directory_path() / "lumo-bench-overlay.png").string();
        cv::imwrite(file, badge);
        return file;
    }();
    return path;
}

// Lets unique_ptr release the filter through Lumo19EffectFcBtfctn_Delete, pairing it with
// Lumo19EffectFcBtfctn_Create instead of plain delete.
struct beauty_deleter {
    void operator()(Lumo19EffectFcBtfctnBase* f) const { Lumo19EffectFcBtfctn_Delete(f); }
};

// The stages of one picture, in the pipeline's order, with their buffers made once.
class pipeline {
public:
    // Members are built in declaration order, so picture_ is already copied when beauty_out_ takes
    // its size. beauty_->init and encoder_->init run in the body, after every buffer exists.
    pipeline()
        : thin_(kWidth, kHeight, kThinRows),
          overlay_(lumo_video_effects::create(overlay_file().c_str())),
          beauty_(Lumo19EffectFcBtfctn_Create()),
          picture_(face().bgr),
          beauty_out_(picture_.size()),
          i420_(kWidth * kHeight * 3 / 2),
          encoder_(create_H264Encoder(kBitRate)) {
        beauty_->init(picture_.data(), kWidth, kHeight);
        encoder_->init(LUMO_SIZE_360P, kFrameRate, kGop, level(), LUMO_H264_SENDING);
    }

    // Static so that BM_Encode and the libx264 peer can read it without building a pipeline.
    static int level() { return h264_level_from_brand(cpu_brand_string(), lumo_h264enc_level()); }

    // thin and overlay are handed picture_ itself, so this gives a pass the untouched portrait
    // again; without it BM_WholePipeline would keep working on its own earlier output.
    void reload() { picture_ = face().bgr; }
    void thin() { thin_.apply(picture_.data()); }
    void overlay() { overlay_->process(picture_.data(), int(picture_.size()), kWidth, kHeight); }
    void beauty() {
        // Reads picture_ and writes beauty_out_. The levels 60, 70 and 40 match the white, smooth
        // and dream arguments of BM_Beauty_Levels, with the same fixed 2.
        beauty_->apply(picture_.data(), kWidth, kHeight, 60, 70, 2, 40, beauty_out_.data());
    }
    // Reads beauty_out_, so beauty() must run first, as BM_ConvertToI420 and BM_Encode do. Source
    // and target sizes are equal, so no scaling takes place.
    void convert() {
        PicScale3(beauty_out_.data(), i420_.data(), kWidth, kHeight, kWidth, kHeight);
    }
    // Only the length is returned; out stays owned by the encoder and is not freed here.
    int encode() {
        unsigned char* out = nullptr;
        int len = 0;
        encoder_->encode(i420_.data(), LUMO_PICTURE_I420, &out, &len);
        return len;
    }

private:
    thin_stretch thin_;
    std::unique_ptr<lumo_video_effects> overlay_;
    std::unique_ptr<Lumo19EffectFcBtfctnBase, beauty_deleter> beauty_;
    std::vector<unsigned char> picture_;
    std::vector<unsigned char> beauty_out_;
    std::vector<unsigned char> i420_;
    std::unique_ptr<H264Encoder> encoder_;
};

void BM_Thin(benchmark::State& state) {
    // No reload between iterations, so each thin works on the previous iteration's result.
    pipeline p;
    for (auto _ : state)
        p.thin();
}
BENCHMARK(BM_Thin)->Unit(benchmark::kMillisecond);

void BM_Overlay(benchmark::State& state) {
    pipeline p;
    for (auto _ : state)
        p.overlay();
}
BENCHMARK(BM_Overlay)->Unit(benchmark::kMillisecond);

void BM_Beauty(benchmark::State& state) {
    pipeline p;
    for (auto _ : state)
        p.beauty();
}
BENCHMARK(BM_Beauty)->Unit(benchmark::kMillisecond);

// One effect at a time: whitening, smoothing, dream (levels as arguments).
void BM_Beauty_Levels(benchmark::State& state) {
    const auto& f = face();
    std::unique_ptr<Lumo19EffectFcBtfctnBase, beauty_deleter> filter(Lumo19EffectFcBtfctn_Create());
    std::vector<unsigned char> out(f.bgr.size());
    filter->init(f.bgr.data(), kWidth, kHeight);
    for (auto _ : state)
        filter->apply(f.bgr.data(), kWidth, kHeight, int(state.range(0)), int(state.range(1)), 2,
                      int(state.range(2)), out.data());
}
BENCHMARK(BM_Beauty_Levels)
    ->ArgNames({"white", "smooth", "dream"})
    ->Args({60, 0, 0})
    ->Args({0, 70, 0})
    ->Args({0, 0, 40})
    ->Unit(benchmark::kMillisecond);

// Peer: OpenCV's bilateral filter, the classic edge-preserving smoothing.
void BM_Peer_OpenCV_BilateralFilter(benchmark::State& state) {
    // Wraps the portrait's buffer without a copy; the const_cast only suits cv::Mat's constructor,
    // and bilateralFilter only reads its input.
    const cv::Mat in(kHeight, kWidth, CV_8UC3, const_cast<unsigned char*>(face().bgr.data()));
    cv::Mat out;
    // One OpenCV thread, so the peer is timed on a single core.
    cv::setNumThreads(1);
    for (auto _ : state)
        cv::bilateralFilter(in, out, 9, 30, 7);
}
BENCHMARK(BM_Peer_OpenCV_BilateralFilter)->Unit(benchmark::kMillisecond);

void BM_ConvertToI420(benchmark::State& state) {
    pipeline p;
    p.beauty();
    for (auto _ : state)
        p.convert();
}
BENCHMARK(BM_ConvertToI420)->Unit(benchmark::kMillisecond);

void BM_Encode(benchmark::State& state) {
    pipeline p;
    p.beauty();
    p.convert();
    int64_t bytes = 0;
    for (auto _ : state)
        bytes += p.encode();
    state.counters["level"] = pipeline::level();
    state.counters["bytes_per_picture"] = double(bytes) / double(state.iterations());
}
BENCHMARK(BM_Encode)->Unit(benchmark::kMillisecond);

// Peer: libavcodec's libx264 at the same preset, size, rate, GOP and bit rate.
void BM_Peer_Ffmpeg_Libx264(benchmark::State& state) {
    const AVCodec* codec = avcodec_find_encoder_by_name("libx264");
    if (!codec) {
        state.SkipWithError("libavcodec has no libx264");
        return;
    }
    AVCodecContext* c = avcodec_alloc_context3(codec);
    c->width = kWidth;
    c->height = kHeight;
    c->time_base = {1, kFrameRate};
    c->framerate = {kFrameRate, 1};
    c->pix_fmt = AV_PIX_FMT_YUV420P;
    c->gop_size = kGop;
    c->max_b_frames = 0;
    c->bit_rate = kBitRate;
    c->thread_count = 1;
    static const char* presets[] = {"veryfast", "veryfast", "superfast", "ultrafast"};
    // The level is clamped to 1..3, so entry 0 is never read: level 1 or below gives veryfast, 2
    // superfast, and 3 or above ultrafast.
    av_opt_set(c->priv_data, "preset", presets[std::clamp(pipeline::level(), 1, 3)], 0);
    av_opt_set(c->priv_data, "tune", "zerolatency", 0);
    if (avcodec_open2(c, codec, nullptr) < 0) {
        state.SkipWithError("libx264 does not open");
        avcodec_free_context(&c);
        return;
    }
    std::vector<unsigned char> i420(kWidth * kHeight * 3 / 2);
    // Converted once outside the loop; each iteration only copies this picture into the frame.
    PicScale3(face().bgr.data(), i420.data(), kWidth, kHeight, kWidth, kHeight);
    AVFrame* frame = av_frame_alloc();
    frame->format = c->pix_fmt;
    frame->width = kWidth;
    frame->height = kHeight;
    av_frame_get_buffer(frame, 0);
    AVPacket* packet = av_packet_alloc();
    int64_t pts = 0;
    for (auto _ : state) {
        // Called before copying because the encoder may still hold a reference to the frame's
        // buffers from the previous send.
        av_frame_make_writable(frame);
        // Copied row by row because a plane's linesize may exceed its width. U starts at byte
        // 172800 and V at 216000, each with 180 rows of 240 bytes.
        for (int y = 0; y < kHeight; ++y)
            std::copy_n(&i420[y * kWidth], kWidth, frame->data[0] + y * frame->linesize[0]);
        for (int y = 0; y < kHeight / 2; ++y) {
            std::copy_n(&i420[kWidth * kHeight + y * kWidth / 2], kWidth / 2,
                        frame->data[1] + y * frame->linesize[1]);
            std::copy_n(&i420[kWidth * kHeight * 5 / 4 + y * kWidth / 2], kWidth / 2,
                        frame->data[2] + y * frame->linesize[2]);
        }
        frame->pts = pts++;
        avcodec_send_frame(c, frame);
        // Drains every packet ready so far and drops it, so the loop times encoding and not
        // storage.
        while (avcodec_receive_packet(c, packet) == 0)
            av_packet_unref(packet);
    }
    av_packet_free(&packet);
    av_frame_free(&frame);
    avcodec_free_context(&c);
}
BENCHMARK(BM_Peer_Ffmpeg_Libx264)->Unit(benchmark::kMillisecond);

// The whole per-picture work: thin, overlay, beauty (all three), I420 and the encode.
void BM_WholePipeline(benchmark::State& state) {
    pipeline p;
    for (auto _ : state) {
        // The reload is excluded from the timing, so only the five stages are counted.
        state.PauseTiming();
        p.reload();
        state.ResumeTiming();
        p.thin();
        p.overlay();
        p.beauty();
        p.convert();
        benchmark::DoNotOptimize(p.encode());
    }
}
BENCHMARK(BM_WholePipeline)->Unit(benchmark::kMillisecond);

}  // namespace
