// CPU cost of publishing, measured on loopback against nginx with the RTMP module.
//
// A 480x360 H.264 + AAC show of kSeconds is made once with the ffmpeg program (test pattern and
// tone, 20 pictures a second, a key frame every 2 s) and read into memory as the encoders hand
// their frames to the service: Annex-B access units and raw AAC frames. Each case feeds those
// frames, ten times faster than real time, to one or two publishers sending FLV over RTMP to
// the server, and waits until every frame is sent. The figure is the process CPU time (all
// threads: the feeding thread's copies into the queues, the publisher threads' muxing and
// sending) per video frame. The peer is the ffmpeg program copying the same stream to the same
// server (-c copy, so it does not re-encode either), its CPU time per video frame taken from
// the kernel's account of the child.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdio>
#include <ctime>
#include <memory>
#include <string>
#include <thread>
#include <vector>

extern "C" {
#include <libavformat/avformat.h>
}

#include "lumo_log.h"
#include "lumo_media_frame.h"
#include "lumo_publish_servers.h"
#include "lumo_publisher.h"

namespace {

constexpr int kSeconds = 20;
constexpr int kSpeedUp = 10;

struct Frame {
    uint32_t stamp;
    int kind;
    std::vector<uint8_t> bytes;
};

struct Show {
    std::vector<Frame> frames;
    std::vector<uint8_t> asc;
    int video_frames = 0;
    std::string path;
};

// The ADTS header of an AAC frame names its AudioSpecificConfig.
std::vector<uint8_t> asc_of_adts(const uint8_t* adts) {
    const int object_type = (adts[2] >> 6) + 1;
    const int rate_index = (adts[2] >> 2) & 0x0F;
    const int channels = ((adts[2] & 0x01) << 2) | (adts[3] >> 6);
    return {static_cast<uint8_t>((object_type << 3) | (rate_index >> 1)),
            static_cast<uint8_t>(((rate_index & 1) << 7) | (channels << 3))};
}

bool load_show(Show& show) {
    show.path = "/tmp/publish_bench_show.ts";
    const std::string make =
        "ffmpeg -nostdin -v error -y -f lavfi -i testsrc=size=480x360:rate=20 -f lavfi -i "
        "sine=frequency=440:sample_rate=44100 -t " +
        std::to_string(kSeconds) +
        " -c:v libx264 -preset veryfast -tune zerolatency -g 40 -b:v 600k -c:a aac -b:a 64k "
        "-f mpegts " +
        show.path;
    if (std::system(make.c_str()) != 0)
        return false;
    AVFormatContext* input = nullptr;
    if (avformat_open_input(&input, show.path.c_str(), nullptr, nullptr) < 0)
        return false;
    avformat_find_stream_info(input, nullptr);
    AVPacket* packet = av_packet_alloc();
    while (av_read_frame(input, packet) >= 0) {
        const AVStream* stream = input->streams[packet->stream_index];
        const bool video = stream->codecpar->codec_type == AVMEDIA_TYPE_VIDEO;
        const int64_t ms = av_rescale_q(packet->pts, stream->time_base, AVRational{1, 1000});
        // Audio without its ADTS header; video without the access unit delimiter the MPEG-TS
        // muxer adds (the encoder's access units start with their first slice or SPS).
        size_t skip = video ? 0 : 7;
        if (video && packet->size > 6 && packet->data[4] == 0x09)
            skip = 6;
        if (!video && show.asc.empty() && packet->size > 7)
            show.asc = asc_of_adts(packet->data);
        if (packet->size > static_cast<int>(skip)) {
            show.frames.push_back(Frame{static_cast<uint32_t>(ms),
                                        video ? LUMO_KIND_H264 : LUMO_KIND_AUDIO,
                                        {packet->data + skip, packet->data + packet->size}});
            show.video_frames += video ? 1 : 0;
        }
        av_packet_unref(packet);
    }
    av_packet_free(&packet);
    avformat_close_input(&input);
    return show.video_frames > 0 && !show.asc.empty();
}

const Show& the_show() {
    static Show show;
    static const bool loaded = load_show(show);
    if (!loaded)
        std::fprintf(stderr, "publish_bench: the ffmpeg program could not make the show\n");
    return show;
}

double process_cpu_s() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

// The debug log goes to a scratch file, not the console.
void quiet_logs() {
    static const bool opened = [] {
        vfs_log_init("/tmp/publish_bench.log");
        return true;
    }();
    (void)opened;
}

// Feeds the show to targets publishers; returns the process CPU seconds it took.
double publish_show(const Show& show, lumo_test::RtmpServer& server, int targets,
                    uint64_t& dropped) {
    std::vector<std::unique_ptr<lumo_publisher>> publishers;
    for (int i = 0; i < targets; ++i) {
        const std::string url = server.url("bench" + std::to_string(i));
        lumo_publish_url parsed;
        std::string error;
        lumo_parse_publish_url(url, parsed, error);
        publishers.push_back(std::make_unique<lumo_publisher>(i, url, parsed, show.asc, nullptr,
                                                              lumo_publisher_settings{}));
        publishers.back()->start();
    }
    const double cpu_start = process_cpu_s();
    const auto start = std::chrono::steady_clock::now();
    for (const Frame& frame : show.frames) {
        std::this_thread::sleep_until(start + std::chrono::milliseconds(frame.stamp / kSpeedUp));
        for (auto& publisher : publishers)
            publisher->put_frame(frame.bytes.data(), frame.bytes.size(), frame.stamp, frame.kind);
    }
    for (auto& publisher : publishers)
        publisher->stop();
    const double cpu = process_cpu_s() - cpu_start;
    dropped = 0;
    for (auto& publisher : publishers)
        dropped += publisher->status().dropped_frames;
    return cpu;
}

bool ready(benchmark::State& state, const Show& show, lumo_test::RtmpServer& server) {
    if (!show.frames.empty() && server.start())
        return true;
    state.SkipWithError("no show or no nginx");
    return false;
}

void BM_Publisher(benchmark::State& state) {
    quiet_logs();
    const Show& show = the_show();
    const int targets = static_cast<int>(state.range(0));
    lumo_test::TempDir dir;
    lumo_test::RtmpServer server(dir.path());
    if (!ready(state, show, server))
        return;
    double cpu = 0;
    uint64_t dropped = 0;
    for (auto _ : state)
        cpu += publish_show(show, server, targets, dropped);
    server.stop();
    const double frames = static_cast<double>(show.video_frames) * state.iterations();
    state.counters["cpu_us_per_frame"] = cpu * 1e6 / frames;
    state.counters["dropped_frames"] = static_cast<double>(dropped);
}
BENCHMARK(BM_Publisher)
    ->Arg(1)
    ->Arg(2)
    ->Iterations(2)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The peer: the ffmpeg program copying the same show to the same server at the same pace.
void BM_FfmpegCopyPeer(benchmark::State& state) {
    const Show& show = the_show();
    lumo_test::TempDir dir;
    lumo_test::RtmpServer server(dir.path());
    if (!ready(state, show, server))
        return;
    double cpu = 0;
    for (auto _ : state) {
        const std::string command = "exec ffmpeg -nostdin -v error -readrate " +
                                    std::to_string(kSpeedUp) + " -i " + show.path +
                                    " -c copy -f flv " + server.url("peer");
        const pid_t pid = fork();
        if (pid == 0) {
            execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
        int status = 0;
        rusage usage{};
        wait4(pid, &status, 0, &usage);
        cpu += static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
               static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    }
    server.stop();
    state.counters["cpu_us_per_frame"] =
        cpu * 1e6 / (static_cast<double>(show.video_frames) * state.iterations());
}
BENCHMARK(BM_FfmpegCopyPeer)->Iterations(2)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
