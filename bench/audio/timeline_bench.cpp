// The figure that matters: blocks lost or repeated in a WAV-microphone show of 60 s (set
// LUMO_TIMELINE_SECONDS for another length) while another process keeps both cores busy. The
// engine runs as a show runs it (AAC pulled by a sender thread, mixed voice pulled too); the
// mixed-voice output is compared block for block with the microphone file, and the AAC frames
// are decoded and aligned with it, so that a lost or repeated 20 ms block shows as a jump of the
// timeline. Zero jumps is the goal; the peer is the input itself. Noise reduction stays off so
// that the mixed voice is the microphone's samples exactly.
#include <benchmark/benchmark.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "lumo_aac_decode.h"
#include "lumo_engine_device.h"
#include "lumo_sound_capture.h"
#include "lumo_test_support.h"
#include "lumo_wav_writer.h"
#include "mfx_audio_stream.h"

namespace {

constexpr int kRateHz = 44100;
constexpr int kBlockSamples = 882;
constexpr int kWaitMs = 2000;

int show_seconds() {
    const char* text = std::getenv("LUMO_TIMELINE_SECONDS");
    const int seconds = text ? std::atoi(text) : 60;
    return seconds > 0 ? seconds : 60;
}

// Band-limited noise (two one-pole low passes over a linear congruential generator): no two
// blocks alike, and coded by AAC well enough to be found again after decoding.
std::vector<int16_t> microphone_signal(size_t count) {
    std::vector<int16_t> out(count);
    uint32_t state = 12345;
    double a = 0.0, b = 0.0;
    for (size_t i = 0; i < count; ++i) {
        state = state * 1664525u + 1013904223u;
        const double white = static_cast<int32_t>(state) / 2147483648.0;
        a += 0.35 * (white - a);
        b += 0.35 * (a - b);
        out[i] = static_cast<int16_t>(std::lround(b * 30000.0));
    }
    return out;
}

// Another process busy on every core until it is killed.
pid_t start_load() {
    const pid_t child = fork();
    if (child != 0)
        return child;
    const unsigned cores = std::max(2u, std::thread::hardware_concurrency());
    std::vector<std::thread> spinners;
    for (unsigned i = 0; i < cores; ++i) {
        spinners.emplace_back([] {
            volatile uint64_t x = 0;
            for (;;)
                x = x + 1;
        });
    }
    for (auto& t : spinners)
        t.join();
    _exit(0);
}

void stop_load(pid_t child) {
    if (child <= 0)
        return;
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
}

struct TimelineJumps {
    long lost_blocks = 0;
    long repeated_blocks = 0;
    long jumps = 0;
};

// Where each block-aligned run of the microphone file starts, by its first four samples.
class BlockIndex {
public:
    explicit BlockIndex(const std::vector<int16_t>& mic) {
        for (size_t at = 0; at + 4 <= mic.size(); at += kBlockSamples)
            starts_.emplace(key(&mic[at]), static_cast<long>(at));
    }
    long find(const int16_t* samples) const {
        const auto it = starts_.find(key(samples));
        return it == starts_.end() ? -1 : it->second;
    }

private:
    static uint64_t key(const int16_t* s) {
        uint64_t k = 0;
        for (int i = 0; i < 4; ++i)
            k = k << 16 | static_cast<uint16_t>(s[i]);
        return k;
    }
    std::unordered_map<uint64_t, long> starts_;
};

// Counts a jump of the timeline by `skipped` samples (negative: played again).
void count_jump(long skipped, TimelineJumps& jumps) {
    if (skipped == 0)
        return;
    ++jumps.jumps;
    const long blocks = std::lround(static_cast<double>(skipped) / kBlockSamples);
    if (blocks > 0)
        jumps.lost_blocks += blocks;
    else
        jumps.repeated_blocks += std::max(1L, -blocks);
}

// Normalised correlation of n samples of a and b.
double correlation(const int16_t* a, const int16_t* b, int n) {
    double ab = 0.0, aa = 1e-9, bb = 1e-9;
    for (int i = 0; i < n; ++i) {
        ab += double(a[i]) * b[i];
        aa += double(a[i]) * a[i];
        bb += double(b[i]) * b[i];
    }
    return ab / std::sqrt(aa * bb);
}

// The lag (decoded position minus microphone position) that fits the window at `at` best,
// searched within [low, high].
long best_lag(const std::vector<int16_t>& decoded, const std::vector<int16_t>& mic, long at,
              int window, long low, long high, double* score) {
    long best = low;
    *score = -1.0;
    for (long lag = low; lag <= high; ++lag) {
        const long source = at - lag;
        if (source < 0 || source + window > static_cast<long>(mic.size()))
            continue;
        const double c = correlation(&decoded[at], &mic[source], window);
        if (c > *score) {
            *score = c;
            best = lag;
        }
    }
    return best;
}

// Follows the lag between the decoded AAC and the microphone window by window; a change of the
// lag is a jump of the timeline (in samples, so a lost block is 882).
TimelineJumps aac_jumps(const std::vector<int16_t>& decoded, const std::vector<int16_t>& mic,
                        long* matched_windows) {
    TimelineJumps jumps;
    constexpr int kWindow = 1024;
    constexpr double kMatch = 0.8;
    double score = 0.0;
    long at = kRateHz / 2;
    if (static_cast<long>(decoded.size()) < at + 2 * kWindow)
        return jumps;
    long lag = best_lag(decoded, mic, at, kWindow, 0, 8192, &score);
    *matched_windows = 0;
    for (; at + kWindow < static_cast<long>(decoded.size()); at += kWindow / 2) {
        const long source = at - lag;
        if (source >= 0 && source + kWindow <= static_cast<long>(mic.size()) &&
            correlation(&decoded[at], &mic[source], kWindow) >= kMatch) {
            ++*matched_windows;
            continue;
        }
        const long found = best_lag(decoded, mic, at, kWindow, lag - 8 * kBlockSamples,
                                    lag + 8 * kBlockSamples, &score);
        if (score < kMatch)
            continue;  // a window across the jump itself
        ++*matched_windows;
        // The microphone position moved by lag - found: positive when blocks were lost.
        count_jump(lag - found, jumps);
        lag = found;
    }
    return jumps;
}

double load_average() {
    std::ifstream file("/proc/loadavg");
    double one_minute = 0.0;
    file >> one_minute;
    return one_minute;
}

void BM_WavMicrophoneShowUnderLoad(benchmark::State& state) {
    const int seconds = show_seconds();
    lumo_test::TempDir dir;
    const auto mic = microphone_signal(static_cast<size_t>(seconds + 10) * kRateHz / kBlockSamples *
                                       kBlockSamples);
    lumo_test::write_file(dir.file("mic.wav"), lumo_test::make_wav(mic));
    const BlockIndex index(mic);
    lumo_sound_set_mic_file(dir.file("mic.wav"));

    for (auto _ : state) {
        mfx_audio_stream* stream = lumo_test::wav_voice_stream(kRateHz);
        mfx_audio_stream_set_mixed_voice_stream_detach(stream, 1);
        const pid_t load = start_load();
        if (mfx_audio_stream_open(stream) != 0) {
            stop_load(load);
            mfx_audio_stream_destroy(stream);
            state.SkipWithError("open failed");
            return;
        }
        std::atomic<bool> running{true};
        std::vector<std::vector<uint8_t>> units;
        std::thread sender([&] {
            uint8_t buffer[4096];
            while (running) {
                int length = sizeof buffer;
                if (mfx_audio_stream_wait_one_aac_stream(stream, buffer, &length, nullptr, nullptr,
                                                         nullptr, kWaitMs) == 0) {
                    units.emplace_back(buffer, buffer + length);
                }
            }
        });
        TimelineJumps pcm;
        long pcm_blocks = 0;
        std::thread mixed_puller([&] {
            uint8_t buffer[4096];
            long previous = -1;
            while (running) {
                int length = sizeof buffer;
                int flag = 0;
                uint32_t position = 0;
                if (mfx_audio_stream_wait_one_mixed_voice_stream(stream, buffer, &length, &flag,
                                                                 &position, kWaitMs) != 0) {
                    continue;
                }
                ++pcm_blocks;
                const long found = index.find(reinterpret_cast<const int16_t*>(buffer));
                if (previous >= 0 && found >= 0)
                    count_jump(found - (previous + kBlockSamples), pcm);
                if (found >= 0)
                    previous = found;
            }
        });
        std::this_thread::sleep_for(std::chrono::seconds(seconds));
        const double load_seen = load_average();
        running = false;
        sender.join();
        mixed_puller.join();
        uint8_t config[64];
        int config_length = 0;
        mfx_audio_stream_get_encode_audio_specific_config(stream, config, &config_length);
        mfx_audio_stream_destroy(stream);
        stop_load(load);

        long matched = 0;
        const auto decoded = lumo_test::decode_aac({config, config + config_length}, units);
        const TimelineJumps aac = aac_jumps(decoded, mic, &matched);
        state.counters["seconds"] = seconds;
        state.counters["load_1min"] = load_seen;
        state.counters["pcm_blocks"] = static_cast<double>(pcm_blocks);
        state.counters["pcm_jumps"] = static_cast<double>(pcm.jumps);
        state.counters["pcm_blocks_lost"] = static_cast<double>(pcm.lost_blocks);
        state.counters["pcm_blocks_repeated"] = static_cast<double>(pcm.repeated_blocks);
        state.counters["aac_seconds"] = static_cast<double>(decoded.size()) / kRateHz;
        state.counters["aac_windows_matched"] = static_cast<double>(matched);
        state.counters["aac_jumps"] = static_cast<double>(aac.jumps);
        state.counters["aac_blocks_lost"] = static_cast<double>(aac.lost_blocks);
        state.counters["aac_blocks_repeated"] = static_cast<double>(aac.repeated_blocks);
    }
}
BENCHMARK(BM_WavMicrophoneShowUnderLoad)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace
