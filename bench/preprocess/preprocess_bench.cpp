// Voice noise suppression: CPU per 20 ms block and output SNR on clean speech plus white or
// babble noise at 0, 5 and 10 dB, beside speexdsp's preprocessor (denoise on) on the same audio.
#include <benchmark/benchmark.h>
#include <speex/speex_preprocess.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "agc_module.h"
#include "bench_sounds.h"
#include "linear_resampler.h"
#include "preprocess_chain.h"

namespace {

using bench_sounds::read_wav;
using bench_sounds::sound;

constexpr int kRate = 16000;
constexpr int kIntervalMs = 20;
constexpr int kFrame = kRate * kIntervalMs / 1000;
constexpr int kCaptureRate = 44100;
constexpr int kCaptureBlock = kCaptureRate * kIntervalMs / 1000;
constexpr int kMaxDelaySamples = 2000;

const std::vector<int16_t>& clean_speech() {
    static const auto samples = read_wav(sound("speech.wav"));
    return samples;
}

const std::vector<int16_t>& noise(int kind) {
    static const auto white = read_wav(sound("white.wav"));
    static const auto babble = read_wav(sound("babble.wav"));
    return kind == 0 ? white : babble;
}

// Clean speech plus the noise scaled to the given SNR over the whole file.
std::vector<int16_t> noisy_speech(int noise_kind, double snr_db) {
    return bench_sounds::mix_at_snr(clean_speech(), noise(noise_kind), snr_db, kFrame);
}

// SNR of `output` against the clean speech after finding the delay (0 .. 2000 samples) with
// the strongest correlation.
double output_snr_db(const std::vector<int16_t>& output) {
    return bench_sounds::snr_db_against(clean_speech(), output, kMaxDelaySamples);
}

// The engine's module at 16000 Hz: dither, high-pass and (when on) suppression at level 2.
template <bool kSuppress>
class EngineModule {
public:
    EngineModule() : module_(kRate, kIntervalMs, kSuppress, false) { module_.set_level(2); }
    void process(int16_t* frame) { module_.process(frame, kFrame, frame); }

private:
    MFX::Audio::AGCModule module_;
};
using EngineSuppressor = EngineModule<true>;
// Dither and high-pass alone: how far the fixed filter's phase already moves the output away
// from the clean speech, the ceiling of the engine's figure.
using EngineFilterOnly = EngineModule<false>;

// speexdsp's preprocessor with denoise on (its default -15 dB suppression), nothing else.
class SpeexSuppressor {
public:
    explicit SpeexSuppressor(int frame = kFrame, int rate = kRate)
        : state_(speex_preprocess_state_init(frame, rate)) {
        int on = 1;
        speex_preprocess_ctl(state_, SPEEX_PREPROCESS_SET_DENOISE, &on);
    }
    ~SpeexSuppressor() { speex_preprocess_state_destroy(state_); }
    void process(int16_t* frame) { speex_preprocess_run(state_, frame); }

private:
    SpeexPreprocessState* state_;
};

template <typename Suppressor>
std::vector<int16_t> run_file(std::vector<int16_t> samples) {
    Suppressor suppressor;
    for (size_t at = 0; at + kFrame <= samples.size(); at += kFrame) {
        suppressor.process(samples.data() + at);
    }
    return samples;
}

// CPU per 20 ms block at 16000 Hz on noisy speech (white noise, 5 dB).
template <typename Suppressor>
void BM_PerBlock16k(benchmark::State& state) {
    const auto input = noisy_speech(0, 5.0);
    std::vector<int16_t> frame(kFrame);
    Suppressor suppressor;
    size_t at = 0;
    for (auto _ : state) {
        std::memcpy(frame.data(), input.data() + at, sizeof(int16_t) * kFrame);
        suppressor.process(frame.data());
        benchmark::DoNotOptimize(frame.data());
        at = (at + kFrame + kFrame <= input.size()) ? at + kFrame : 0;
    }
    state.SetLabel("per 20 ms block at 16 kHz");
}
BENCHMARK(BM_PerBlock16k<EngineSuppressor>)->Name("Suppressor16k/engine");
BENCHMARK(BM_PerBlock16k<SpeexSuppressor>)->Name("Suppressor16k/speexdsp");

// The whole per-block work of the preprocess thread at the capture rate: 44100 -> 16000,
// suppression, 16000 -> 44100; beside speexdsp run directly at 44100 on the same blocks.
std::vector<int16_t> capture_rate_input() {
    MFX::Audio::LinearResampler up;
    up.init(kCaptureRate, kRate, kIntervalMs);
    const auto low = noisy_speech(0, 5.0);
    std::vector<int16_t> out;
    for (size_t at = 0; at + kFrame <= low.size(); at += kFrame) {
        const int16_t* block = nullptr;
        int count = 0;
        up.process(low.data() + at, kFrame, &block, &count);
        out.insert(out.end(), block, block + count);
    }
    return out;
}

void BM_ChainPerBlock44k(benchmark::State& state) {
    const auto input = capture_rate_input();
    MFX::Audio::PreprocessChain chain(kCaptureRate, kIntervalMs, true);
    size_t at = 0;
    for (auto _ : state) {
        const int16_t* out = nullptr;
        int count = 0;
        chain.process(input.data() + at, kCaptureBlock, &out, &count);
        benchmark::DoNotOptimize(out);
        at = (at + 2 * kCaptureBlock <= input.size()) ? at + kCaptureBlock : 0;
    }
    state.SetLabel("per 20 ms block, resampling included");
}
BENCHMARK(BM_ChainPerBlock44k)->Name("Chain44k/engine");

void BM_SpeexPerBlock44k(benchmark::State& state) {
    const auto input = capture_rate_input();
    std::vector<int16_t> block(kCaptureBlock);
    SpeexSuppressor speex(kCaptureBlock, kCaptureRate);
    size_t at = 0;
    for (auto _ : state) {
        std::memcpy(block.data(), input.data() + at, sizeof(int16_t) * kCaptureBlock);
        speex.process(block.data());
        benchmark::DoNotOptimize(block.data());
        at = (at + 2 * kCaptureBlock <= input.size()) ? at + kCaptureBlock : 0;
    }
    state.SetLabel("per 20 ms block at 44.1 kHz");
}
BENCHMARK(BM_SpeexPerBlock44k)->Name("Chain44k/speexdsp");

// Output SNR (dB) for noise kind 0 (white) or 1 (babble) at the given input SNR; one pass over
// the file per suppressor. Counters: in_snr_db (measured the same way on the noisy input),
// engine_snr_db, engine_filter_only_snr_db (suppression off), speexdsp_snr_db.
void BM_Quality(benchmark::State& state) {
    const int kind = static_cast<int>(state.range(0));
    const double snr_db = static_cast<double>(state.range(1));
    const auto input = noisy_speech(kind, snr_db);
    double engine = 0.0, filter_only = 0.0, speex = 0.0, unprocessed = 0.0;
    for (auto _ : state) {
        unprocessed = output_snr_db(input);
        engine = output_snr_db(run_file<EngineSuppressor>(input));
        filter_only = output_snr_db(run_file<EngineFilterOnly>(input));
        speex = output_snr_db(run_file<SpeexSuppressor>(input));
    }
    state.counters["in_snr_db"] = unprocessed;
    state.counters["engine_snr_db"] = engine;
    state.counters["engine_filter_only_snr_db"] = filter_only;
    state.counters["speexdsp_snr_db"] = speex;
    state.SetLabel(kind == 0 ? "white" : "babble");
}
BENCHMARK(BM_Quality)
    ->ArgsProduct({{0, 1}, {0, 5, 10}})
    ->ArgNames({"noise", "snr_db"})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

}  // namespace
