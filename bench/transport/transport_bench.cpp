// Loopback figures of the media transport.
//
// RawKit*: the bare reliable-UDP kit, one connecting kit sending to one listening kit. Every
// message carries its send time; the listening side takes the difference when the whole message
// is handed to its sink. A message alone on an idle stream and the same message right behind two
// small ones are measured apart, since the kit hands them out at very different moments.
//
// Show*: presenter A's channel objects through the reference media server to presenter B's
// channel objects, both transports as the service builds them. Every frame carries its index and
// the time on_media_data was called. A poller notes when the server's packet count grows (the
// server's receive), a reader drains B's channels the way the page sender does and notes when
// read_media_data hands each frame out. The ordered send queue lets a packet out only once more
// than four video packets are queued; replaying the send times through that rule gives, per
// packet, the moment the queue could let it out. The hold is that moment minus the send time,
// the rest is everything after it (queue thread, two kit hops, the server, B's dispatch and the
// reader's polling).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "lumo_log.h"
#include "lumo_media_server.h"
#include "lumo_rudp.h"
#include "lumo_transport_presenter.h"
#include "lumo_udx_transport.h"

namespace {

using steady = std::chrono::steady_clock;

int64_t now_ns() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(steady::now().time_since_epoch())
        .count();
}

template <typename Predicate>
bool wait_until(Predicate done, int timeout_ms = 5000) {
    const auto deadline = steady::now() + std::chrono::milliseconds(timeout_ms);
    while (!done()) {
        if (steady::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// Nearest-rank percentile (fraction 0..1) in milliseconds; -1 without values.
double percentile_ms(std::vector<int64_t> values_ns, double fraction) {
    if (values_ns.empty())
        return -1;
    std::sort(values_ns.begin(), values_ns.end());
    const size_t index =
        static_cast<size_t>(fraction * static_cast<double>(values_ns.size() - 1) + 0.5);
    return static_cast<double>(values_ns[index]) / 1e6;
}

// The libraries' debug lines go to a scratch file for the run instead of the console.
class ScratchLog {
public:
    ScratchLog() {
        char folder[] = "/tmp/transport_bench.XXXXXX";
        if (mkdtemp(folder) == nullptr)
            return;
        folder_ = folder;
        path_ = folder_ + "/debug.log";
        vfs_log_init(path_.c_str());
    }
    ~ScratchLog() {
        if (folder_.empty())
            return;
        vfs_log_close();
        std::remove(path_.c_str());
        for (int i = 1; i <= 3; ++i)
            std::remove((path_ + "." + std::to_string(i)).c_str());
        rmdir(folder_.c_str());
    }

private:
    std::string folder_;
    std::string path_;
};

void quiet_logs() {
    static ScratchLog log;
}

// What every measured message or frame carries at kMarkOffset.
constexpr uint32_t kMarkMagic = 0x4c4d4b31;
constexpr size_t kMarkOffset = 8;
struct Mark {
    uint32_t magic;
    uint32_t index;
    int64_t send_ns;
};
constexpr size_t kMarkEnd = kMarkOffset + sizeof(Mark);
// Messages marked from this index on are lead-ins: counted, but their latency is not kept.
constexpr uint32_t kLeadInIndex = 0x80000000u;

void write_mark(uint8_t* data, uint32_t index, int64_t send_ns) {
    const Mark mark{kMarkMagic, index, send_ns};
    std::memcpy(data + kMarkOffset, &mark, sizeof mark);
}

bool read_mark(const uint8_t* data, size_t length, Mark& mark) {
    if (length < kMarkEnd)
        return false;
    std::memcpy(&mark, data + kMarkOffset, sizeof mark);
    return mark.magic == kMarkMagic;
}

// ---------------------------------------------------------------------------------------------
// The bare kit.

class ConnectSink : public IUdxTcpSink {
public:
    void OnStreamConnect(IUdxTcp* stream, int error) override {
        if (error == 0)
            stream_ = stream;
    }
    void OnStreamBroken(IUdxTcp*) override { broken_ = true; }
    void OnStreamRead(IUdxTcp*, const uint8_t*, int) override {}

    IUdxTcp* stream() const { return stream_; }
    bool broken() const { return broken_; }

private:
    std::atomic<IUdxTcp*> stream_{nullptr};
    std::atomic<bool> broken_{false};
};

// The listening side: notes every marked message's one-way latency.
class ArrivalSink : public IUdxTcpSink {
public:
    void OnStreamConnect(IUdxTcp*, int error) override {
        if (error == 0)
            accepted_ = true;
    }
    void OnStreamBroken(IUdxTcp*) override {}
    void OnStreamRead(IUdxTcp*, const uint8_t* data, int length) override {
        const int64_t arrived = now_ns();
        Mark mark;
        if (length <= 0 || !read_mark(data, static_cast<size_t>(length), mark))
            return;
        {
            std::lock_guard<std::mutex> guard(mutex_);
            if (keep_latencies_ && mark.index < kLeadInIndex)
                latencies_ns_.push_back(arrived - mark.send_ns);
            ++messages_;
            bytes_ += length;
            last_ns_ = arrived;
        }
        arrived_.notify_all();
    }

    bool accepted() const { return accepted_; }
    void keep_latencies(bool keep) {
        std::lock_guard<std::mutex> guard(mutex_);
        keep_latencies_ = keep;
    }
    // Waits until more than count messages arrived; false after timeout_ms.
    bool wait_for_more_than(int64_t count, int timeout_ms) {
        std::unique_lock<std::mutex> lock(mutex_);
        return arrived_.wait_for(lock, std::chrono::milliseconds(timeout_ms),
                                 [&] { return messages_ > count; });
    }
    int64_t messages() {
        std::lock_guard<std::mutex> guard(mutex_);
        return messages_;
    }
    int64_t bytes() {
        std::lock_guard<std::mutex> guard(mutex_);
        return bytes_;
    }
    int64_t last_ns() {
        std::lock_guard<std::mutex> guard(mutex_);
        return last_ns_;
    }
    std::vector<int64_t> latencies() {
        std::lock_guard<std::mutex> guard(mutex_);
        return latencies_ns_;
    }

private:
    std::atomic<bool> accepted_{false};
    std::mutex mutex_;
    std::condition_variable arrived_;
    bool keep_latencies_ = true;
    std::vector<int64_t> latencies_ns_;
    int64_t messages_ = 0;
    int64_t bytes_ = 0;
    int64_t last_ns_ = 0;
};

// A listening kit and a connecting kit with one stream between them, set up the way the
// transport sets up its streams.
class KitPair {
public:
    KitPair() : listener_(lumorudp_create()), connector_(lumorudp_create()) {
        listener_->Init(0, 0);
        listener_->SetSink(&arrivals_);
        connector_->Init(0, 0);
        connector_->SetSink(&connection_);
    }
    ~KitPair() {
        connector_->Release();
        listener_->Release();
    }

    bool connect() {
        const int port = listener_->Listen("127.0.0.1", 0);
        if (port <= 0 || connector_->Connect("127.0.0.1", port) != 0)
            return false;
        if (!wait_until([&] { return connection_.stream() != nullptr && arrivals_.accepted(); }))
            return false;
        stream()->SetBuffer(lumo_udx_session::kStreamBufferBytes);
        stream()->SetupStream();
        return true;
    }
    IUdxTcp* stream() const { return connection_.stream(); }
    bool broken() const { return connection_.broken(); }
    ArrivalSink& arrivals() { return arrivals_; }

    // Sends until the stream takes the message; false when it stays full past the deadline.
    bool send(const uint8_t* data, int length, int64_t deadline_ns) {
        while (stream()->SendMsg(data, length) == 0) {
            ++full_;
            if (broken() || now_ns() > deadline_ns)
                return false;
            std::this_thread::yield();
        }
        return true;
    }
    int64_t full_refusals() const { return full_; }

private:
    std::unique_ptr<IUdxKit> listener_;
    std::unique_ptr<IUdxKit> connector_;
    ArrivalSink arrivals_;
    ConnectSink connection_;
    int64_t full_ = 0;
};

// One measured message every 20 ms, each sent once the previous one arrived. Argument 1 puts
// that many 200-byte messages right before each measured one, the way audio packets leave the
// send queue just before a video packet. Only the measured messages' latencies count.
void RawKitLatency(benchmark::State& state) {
    quiet_logs();
    constexpr int kMessages = 100;
    const int size = static_cast<int>(state.range(0));
    const int lead_ins = static_cast<int>(state.range(1));
    std::vector<uint8_t> message(static_cast<size_t>(size), 0x5a);
    std::vector<uint8_t> lead_in(200, 0xa5);
    for (auto _ : state) {
        KitPair pair;
        if (!pair.connect()) {
            state.SkipWithError("kit connect failed");
            return;
        }
        int64_t sent = 0;
        for (int i = 0; i < kMessages; ++i) {
            const int64_t deadline = now_ns() + 1000000000;
            for (int k = 0; k < lead_ins; ++k) {
                write_mark(lead_in.data(), kLeadInIndex + static_cast<uint32_t>(sent), now_ns());
                if (!pair.send(lead_in.data(), static_cast<int>(lead_in.size()), deadline)) {
                    state.SkipWithError("stream stayed full");
                    return;
                }
                ++sent;
            }
            write_mark(message.data(), static_cast<uint32_t>(i), now_ns());
            if (!pair.send(message.data(), size, deadline) ||
                !pair.arrivals().wait_for_more_than(sent, 1000)) {
                state.SkipWithError("message lost");
                return;
            }
            ++sent;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        const std::vector<int64_t> latencies = pair.arrivals().latencies();
        state.counters["p50_ms"] = percentile_ms(latencies, 0.5);
        state.counters["p95_ms"] = percentile_ms(latencies, 0.95);
        state.counters["max_ms"] = percentile_ms(latencies, 1.0);
        state.counters["messages"] = static_cast<double>(latencies.size());
    }
}
BENCHMARK(RawKitLatency)
    ->ArgNames({"bytes", "lead_ins"})
    ->Args({200, 0})
    ->Args({1024, 0})
    ->Args({4096, 0})
    ->Args({20480, 0})
    ->Args({4096, 2})
    ->Args({20480, 2})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

// Back to back for one second (retrying while the stream is full), then until everything sent
// has arrived: messages per second from the first send to the last arrival.
void RawKitRate(benchmark::State& state) {
    quiet_logs();
    const int size = static_cast<int>(state.range(0));
    std::vector<uint8_t> message(static_cast<size_t>(size), 0x5a);
    for (auto _ : state) {
        KitPair pair;
        if (!pair.connect()) {
            state.SkipWithError("kit connect failed");
            return;
        }
        pair.arrivals().keep_latencies(false);
        const int64_t start = now_ns();
        const int64_t end = start + 1000000000;
        int64_t sent = 0;
        while (now_ns() < end) {
            write_mark(message.data(), static_cast<uint32_t>(sent), now_ns());
            if (!pair.send(message.data(), size, end))
                break;
            ++sent;
        }
        wait_until([&] { return pair.arrivals().messages() >= sent; }, 5000);
        const int64_t received = pair.arrivals().messages();
        const double seconds = static_cast<double>(pair.arrivals().last_ns() - start) / 1e9;
        state.counters["msgs_per_s"] = static_cast<double>(received) / seconds;
        state.counters["MB_per_s"] = static_cast<double>(pair.arrivals().bytes()) / seconds / 1e6;
        state.counters["sent"] = static_cast<double>(sent);
        state.counters["received"] = static_cast<double>(received);
        state.counters["full_refusals"] = static_cast<double>(pair.full_refusals());
    }
}
BENCHMARK(RawKitRate)
    ->ArgName("bytes")
    ->Arg(1024)
    ->Arg(20480)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

// ---------------------------------------------------------------------------------------------
// Through the transport.

using lumo_test::NullLoginLink;
using lumo_test::Presenter;

// The server, presenter A sending as role 0 and presenter B receiving.
class Show {
public:
    ~Show() {
        if (a_)
            a_->transport.stop_sending(0);
        a_.reset();
        b_.reset();
        server_.stop();
    }

    bool start() {
        if (!server_.start())
            return false;
        a_ = std::make_unique<Presenter>(server_, 'a');
        b_ = std::make_unique<Presenter>(server_, 'b');
        if (a_->transport.create_channels(&a_->login) != 0 ||
            b_->transport.create_channels(&b_->login) != 0)
            return false;
        if (!wait_until([&] { return server_.registrations_a() >= 2; }))
            return false;
        a_->transport.prepare_sending(0);
        return wait_until([&] {
            return a_->transport.send_session()->is_streaming() && server_.registrations_b() >= 1;
        });
    }

    lumo_media_server& server() { return server_; }
    lumo_media_data* a_video() { return a_->transport.table().video[0].endpoint; }
    lumo_media_data* a_audio() { return a_->transport.table().audio[0].endpoint; }
    lumo_assemble* a_queue() { return a_->transport.send_session()->queue(); }
    LUMO_MediarudpSession* b_video() { return b_->transport.channel(0); }
    LUMO_MediarudpSession* b_audio() { return b_->transport.channel(3); }

private:
    lumo_media_server server_;
    std::unique_ptr<Presenter> a_;
    std::unique_ptr<Presenter> b_;
};

// Drains B's video and audio channels, sleeping 100 us whenever both are empty, and notes when
// each marked frame came out.
class PageReader {
public:
    PageReader(Show& show, size_t frames) : show_(show), arrival_ns_(frames, 0) {
        thread_ = std::thread([this] { run(); });
    }
    ~PageReader() { stop(); }
    void stop() {
        stop_ = true;
        if (thread_.joinable())
            thread_.join();
    }
    int64_t frames() const { return frames_; }
    int64_t bytes() const { return bytes_; }
    int64_t last_ns() const { return last_ns_; }
    // Valid after stop(); 0 for a frame that never came out.
    const std::vector<int64_t>& arrival_ns() const { return arrival_ns_; }

private:
    void run() {
        std::vector<uint8_t> buffer(LUMO_MediarudpSession::kPayloadCapacity);
        LUMO_MediarudpSession* channels[2] = {show_.b_video(), show_.b_audio()};
        while (!stop_) {
            bool got = false;
            for (LUMO_MediarudpSession* channel : channels) {
                for (;;) {
                    int length = static_cast<int>(buffer.size());
                    uint32_t stamp = 0;
                    int payload_type = 0;
                    if (channel->read_media_data(buffer.data(), &length, &stamp, &payload_type) <=
                        0)
                        break;
                    const int64_t arrived = now_ns();
                    got = true;
                    Mark mark;
                    if (!read_mark(buffer.data(), static_cast<size_t>(length), mark))
                        continue;
                    if (mark.index < arrival_ns_.size())
                        arrival_ns_[mark.index] = arrived;
                    ++frames_;
                    bytes_ += length;
                    last_ns_ = arrived;
                }
            }
            if (!got)
                std::this_thread::sleep_for(std::chrono::microseconds(100));
        }
    }

    Show& show_;
    std::vector<int64_t> arrival_ns_;
    std::atomic<int64_t> frames_{0};
    std::atomic<int64_t> bytes_{0};
    std::atomic<int64_t> last_ns_{0};
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

// Notes when the server's media packet count passes each value. The server receives A's packets
// in the order the queue lets them out, which is send order here (timestamps grow with every
// frame), so the n-th count is the n-th frame sent.
class ServerPoller {
public:
    ServerPoller(lumo_media_server& server, size_t frames)
        : server_(server), base_(server.media_packets()), arrival_ns_(frames, 0) {
        thread_ = std::thread([this] { run(); });
    }
    ~ServerPoller() { stop(); }
    void stop() {
        stop_ = true;
        if (thread_.joinable())
            thread_.join();
    }
    int64_t packets() const { return seen_ - base_; }
    int64_t last_ns() const { return last_ns_; }
    const std::vector<int64_t>& arrival_ns() const { return arrival_ns_; }

private:
    void run() {
        seen_ = base_;
        while (!stop_) {
            const int count = server_.media_packets();
            if (count == seen_) {
                std::this_thread::sleep_for(std::chrono::microseconds(20));
                continue;
            }
            const int64_t arrived = now_ns();
            for (; seen_ < count; ++seen_) {
                const size_t index = static_cast<size_t>(seen_ - base_);
                if (index < arrival_ns_.size())
                    arrival_ns_[index] = arrived;
            }
            last_ns_ = arrived;
        }
    }

    lumo_media_server& server_;
    const int base_;
    std::vector<int64_t> arrival_ns_;
    std::atomic<int> seen_{0};
    std::atomic<int64_t> last_ns_{0};
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

constexpr size_t kVideoBytes = 4000;
constexpr size_t kKeyFrameBytes = 20000;
constexpr size_t kAudioBytes = 200;
constexpr int kKeyFrameEvery = 40;

// A frame the channel objects take for what it claims to be: an H.264 access unit (IDR or not)
// or an AAC frame, marked.
void make_frame(std::vector<uint8_t>& frame, bool video, bool key, uint32_t index,
                int64_t send_ns) {
    const size_t size = video ? (key ? kKeyFrameBytes : kVideoBytes) : kAudioBytes;
    frame.assign(size, static_cast<uint8_t>(index));
    if (video) {
        const uint8_t head[5] = {0, 0, 0, 1, static_cast<uint8_t>(key ? 0x65 : 0x41)};
        std::memcpy(frame.data(), head, sizeof head);
    } else {
        frame[0] = 0x21;
    }
    write_mark(frame.data(), index, send_ns);
}

struct Frame {
    int64_t at_us;
    bool video;
    bool key;
    uint32_t stamp;
    int64_t send_ns;
    int64_t queue_out_ns;  // when the queue's rule lets it out
};

// 20 video frames (a key frame every 40) and 43 audio frames a second, in time order; stamps in
// milliseconds, nudged so that no two frames share one.
std::vector<Frame> show_schedule(int64_t duration_us) {
    std::vector<Frame> frames;
    for (int64_t i = 0; i * 50000 < duration_us; ++i)
        frames.push_back({i * 50000, true, i % kKeyFrameEvery == 0, 0, 0, 0});
    for (int64_t j = 0; j * 1000000 / 43 < duration_us; ++j)
        frames.push_back({j * 1000000 / 43, false, false, 0, 0, 0});
    std::stable_sort(frames.begin(), frames.end(),
                     [](const Frame& x, const Frame& y) { return x.at_us < y.at_us; });
    uint32_t last = 0;
    for (Frame& frame : frames) {
        frame.stamp = std::max(last + 1, static_cast<uint32_t>(1000 + frame.at_us / 1000));
        last = frame.stamp;
    }
    return frames;
}

// Replays the send times through the queue's rule: a packet goes once more than
// kVideoWindow video packets are queued and it is the oldest.
void replay_queue(std::vector<Frame>& frames) {
    std::deque<size_t> queued;
    size_t videos = 0;
    for (size_t k = 0; k < frames.size(); ++k) {
        queued.push_back(k);
        if (frames[k].video)
            ++videos;
        while (videos > lumo_assemble::kVideoWindow) {
            const size_t out = queued.front();
            queued.pop_front();
            if (frames[out].video)
                --videos;
            frames[out].queue_out_ns = frames[k].send_ns;
        }
    }
}

struct ShowResult {
    bool ok = false;
    const char* error = "";
    double seconds = 0;
    std::vector<Frame> frames;  // the measured ones
    std::vector<int64_t> server_ns;
    std::vector<int64_t> page_ns;
    double send_lateness_p95_ms = 0;
};

constexpr int64_t kShowMeasuredUs = 4000000;
// Six more video frames push the last measured ones out of the queue.
constexpr int64_t kShowTailUs = 300000;

ShowResult run_show() {
    ShowResult result;
    Show show;
    if (!show.start()) {
        result.error = "show set-up failed";
        return result;
    }
    std::vector<Frame> frames = show_schedule(kShowMeasuredUs + kShowTailUs);
    ServerPoller poller(show.server(), frames.size());
    PageReader reader(show, frames.size());
    std::vector<uint8_t> bytes;
    std::vector<int64_t> lateness;
    const auto start = steady::now();
    const int64_t start_ns = now_ns();
    for (size_t k = 0; k < frames.size(); ++k) {
        Frame& frame = frames[k];
        std::this_thread::sleep_until(start + std::chrono::microseconds(frame.at_us));
        frame.send_ns = now_ns();
        lateness.push_back(frame.send_ns - start_ns - frame.at_us * 1000);
        make_frame(bytes, frame.video, frame.key, static_cast<uint32_t>(k), frame.send_ns);
        lumo_media_data* channel = frame.video ? show.a_video() : show.a_audio();
        if (channel->on_media_data(bytes.data(), static_cast<int>(bytes.size()), frame.stamp) !=
            0) {
            result.error = "on_media_data refused a frame";
            return result;
        }
    }
    replay_queue(frames);
    size_t measured = 0;
    while (measured < frames.size() && frames[measured].at_us < kShowMeasuredUs)
        ++measured;
    wait_until([&] { return reader.frames() >= static_cast<int64_t>(measured); }, 2000);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    reader.stop();
    poller.stop();
    result.seconds = static_cast<double>(now_ns() - start_ns) / 1e9;
    result.frames.assign(frames.begin(), frames.begin() + static_cast<ptrdiff_t>(measured));
    result.server_ns.assign(poller.arrival_ns().begin(),
                            poller.arrival_ns().begin() + static_cast<ptrdiff_t>(measured));
    result.page_ns.assign(reader.arrival_ns().begin(),
                          reader.arrival_ns().begin() + static_cast<ptrdiff_t>(measured));
    result.send_lateness_p95_ms = percentile_ms(lateness, 0.95);
    result.ok = true;
    return result;
}

const ShowResult& paced_show() {
    static const ShowResult result = run_show();
    return result;
}

// Per packet latency at show pacing; argument 0 all frames, 1 video only, 2 audio only. One show
// runs for all three rows.
void ShowLatency(benchmark::State& state) {
    quiet_logs();
    const int which = static_cast<int>(state.range(0));
    for (auto _ : state) {
        const ShowResult& show = paced_show();
        if (!show.ok) {
            state.SkipWithError(show.error);
            return;
        }
        std::vector<int64_t> hold, to_server, server_rest, to_page, page_rest;
        int64_t lost = 0;
        int64_t counted = 0;
        for (size_t k = 0; k < show.frames.size(); ++k) {
            const Frame& frame = show.frames[k];
            if ((which == 1 && !frame.video) || (which == 2 && frame.video))
                continue;
            ++counted;
            hold.push_back(frame.queue_out_ns - frame.send_ns);
            if (show.server_ns[k] != 0) {
                to_server.push_back(show.server_ns[k] - frame.send_ns);
                server_rest.push_back(show.server_ns[k] - frame.queue_out_ns);
            }
            if (show.page_ns[k] == 0) {
                ++lost;
                continue;
            }
            to_page.push_back(show.page_ns[k] - frame.send_ns);
            page_rest.push_back(show.page_ns[k] - frame.queue_out_ns);
        }
        state.counters["frames"] = static_cast<double>(counted);
        state.counters["lost"] = static_cast<double>(lost);
        state.counters["hold_p50"] = percentile_ms(hold, 0.5);
        state.counters["hold_p95"] = percentile_ms(hold, 0.95);
        state.counters["srv_p50"] = percentile_ms(to_server, 0.5);
        state.counters["srv_p95"] = percentile_ms(to_server, 0.95);
        state.counters["srv_rest_p50"] = percentile_ms(server_rest, 0.5);
        state.counters["srv_rest_p95"] = percentile_ms(server_rest, 0.95);
        state.counters["B_p50"] = percentile_ms(to_page, 0.5);
        state.counters["B_p95"] = percentile_ms(to_page, 0.95);
        state.counters["B_rest_p50"] = percentile_ms(page_rest, 0.5);
        state.counters["B_rest_p95"] = percentile_ms(page_rest, 0.95);
        state.counters["late_p95"] = show.send_lateness_p95_ms;
        state.SetIterationTime(show.seconds);
    }
}
BENCHMARK(ShowLatency)
    ->ArgName("all0_video1_audio2")
    ->DenseRange(0, 2)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// A sends its frames (20 video to 43 audio, same sizes as the show) as fast as it can for one
// second. Argument 0 sends blindly; 1 waits while more than 64 packets sit in A's send queue; 2
// waits while more than 64 frames are sent but not yet read at B (giving up on a frame after
// 100 ms). Rates run from the first send to the last arrival; the totals show where packets were
// lost: at A (queue flush, full stream), at the server's relay, or at B's channel.
void ShowUnpaced(benchmark::State& state) {
    quiet_logs();
    const int mode = static_cast<int>(state.range(0));
    constexpr int64_t kWindow = 64;
    for (auto _ : state) {
        Show show;
        if (!show.start()) {
            state.SkipWithError("show set-up failed");
            return;
        }
        const int relayed_before = show.server().relayed_packets();
        ServerPoller poller(show.server(), 0);
        PageReader reader(show, 0);
        std::vector<uint8_t> bytes;
        const int64_t start = now_ns();
        const int64_t end = start + 1000000000;
        int64_t sent = 0;
        int64_t videos = 0;
        int64_t waiting_since = 0;
        while (now_ns() < end) {
            const bool wait = (mode == 1 && show.a_queue()->queued_packets() > kWindow) ||
                              (mode == 2 && sent - reader.frames() > kWindow &&
                               now_ns() - waiting_since < 100000000);
            if (wait) {
                std::this_thread::yield();
                continue;
            }
            waiting_since = now_ns();
            // Twenty of every 63 packets are video, spread evenly.
            const bool video = (sent * 20) % 63 < 20;
            const bool key = video && videos % kKeyFrameEvery == 0;
            make_frame(bytes, video, key, static_cast<uint32_t>(sent), now_ns());
            lumo_media_data* channel = video ? show.a_video() : show.a_audio();
            channel->on_media_data(bytes.data(), static_cast<int>(bytes.size()),
                                   static_cast<uint32_t>(1000 + sent));
            ++sent;
            if (video)
                ++videos;
        }
        // Settled: nothing new at B for 300 ms (at most 5 s).
        int64_t last_seen = -1;
        for (int round = 0; round < 16 && reader.frames() != last_seen; ++round) {
            last_seen = reader.frames();
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
        }
        reader.stop();
        poller.stop();
        const double page_seconds = static_cast<double>(reader.last_ns() - start) / 1e9;
        const double server_seconds = static_cast<double>(poller.last_ns() - start) / 1e9;
        state.counters["sent"] = static_cast<double>(sent);
        state.counters["srv"] = static_cast<double>(poller.packets());
        state.counters["relayed"] =
            static_cast<double>(show.server().relayed_packets() - relayed_before);
        state.counters["B"] = static_cast<double>(reader.frames());
        state.counters["srv_per_s"] =
            server_seconds > 0 ? static_cast<double>(poller.packets()) / server_seconds : 0;
        state.counters["B_per_s"] =
            page_seconds > 0 ? static_cast<double>(reader.frames()) / page_seconds : 0;
        state.counters["B_MB_per_s"] =
            page_seconds > 0 ? static_cast<double>(reader.bytes()) / page_seconds / 1e6 : 0;
    }
}
BENCHMARK(ShowUnpaced)
    ->ArgName("blind0_queue1_window2")
    ->DenseRange(0, 2)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

}  // namespace
