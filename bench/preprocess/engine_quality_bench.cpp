// Noise suppression through the whole engine: speech made with espeak-ng plus white or pink
// noise at 5 dB SNR plays from the WAV microphone at 44100 Hz; the engine (noise reduction off,
// or on) encodes AAC; the AAC frames are decoded and the output SNR is measured against the clean
// speech. The peer: speexdsp's preprocessor (denoise on) run on the same noisy input at 44100 Hz,
// its output played through the same engine with noise reduction off, so that it takes the same
// AAC round trip. One row per noise: noise, in_snr_db, off_snr_db, on_snr_db, speexdsp_snr_db.
// The engine runs in real time: each row takes three times the speech's length.
#include <benchmark/benchmark.h>
#include <speex/speex_preprocess.h>

#include <atomic>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "bench_sounds.h"
#include "lumo_aac_decode.h"
#include "lumo_engine_device.h"
#include "lumo_sound_capture.h"
#include "lumo_test_support.h"
#include "lumo_wav_writer.h"
#include "mfx_audio_stream.h"

namespace {

constexpr int kRateHz = 44100;
constexpr int kBlockSamples = 882;
constexpr int kAacFrameSamples = 1024;
// The engine's delay (capture, suppression frame, resamplers, AAC priming) is below this.
constexpr int kMaxDelaySamples = 8192;
constexpr double kInputSnrDb = 5.0;

// Plays `samples` once through the engine from the WAV microphone and returns the decoded AAC,
// a little longer than the input (the microphone loops meanwhile).
std::vector<int16_t> through_engine(const std::vector<int16_t>& samples, bool noise_reduction) {
    lumo_test::TempDir dir;
    lumo_test::write_file(dir.file("mic.wav"), lumo_test::make_wav(samples));
    lumo_sound_set_mic_file(dir.file("mic.wav"));
    mfx_audio_stream* stream = lumo_test::wav_voice_stream(kRateHz);
    mfx_audio_stream_set_noise_reduction_enable(stream, noise_reduction ? 1 : 0);
    std::vector<std::vector<uint8_t>> units;
    if (mfx_audio_stream_open(stream) == 0) {
        const size_t frames = (samples.size() + kMaxDelaySamples) / kAacFrameSamples + 2;
        uint8_t buffer[4096];
        while (units.size() < frames) {
            int length = sizeof buffer;
            if (mfx_audio_stream_wait_one_aac_stream(stream, buffer, &length, nullptr, nullptr,
                                                     nullptr, 5000) != 0) {
                break;
            }
            units.emplace_back(buffer, buffer + length);
        }
    }
    uint8_t config[64];
    int config_length = 0;
    mfx_audio_stream_get_encode_audio_specific_config(stream, config, &config_length);
    mfx_audio_stream_destroy(stream);
    return lumo_test::decode_aac({config, config + config_length}, units);
}

// speexdsp's preprocessor with denoise on (its default -15 dB suppression) over 20 ms frames.
std::vector<int16_t> speex_cleaned(std::vector<int16_t> samples) {
    SpeexPreprocessState* state = speex_preprocess_state_init(kBlockSamples, kRateHz);
    int on = 1;
    speex_preprocess_ctl(state, SPEEX_PREPROCESS_SET_DENOISE, &on);
    for (size_t at = 0; at + kBlockSamples <= samples.size(); at += kBlockSamples)
        speex_preprocess_run(state, samples.data() + at);
    speex_preprocess_state_destroy(state);
    return samples;
}

void BM_EngineNoiseSuppression(benchmark::State& state) {
    const bool pink = state.range(0) == 1;
    const auto clean = bench_sounds::read_wav(bench_sounds::sound("speech_44k.wav"));
    const auto noise =
        bench_sounds::read_wav(bench_sounds::sound(pink ? "pink_44k.wav" : "white_44k.wav"));
    const auto noisy = bench_sounds::mix_at_snr(clean, noise, kInputSnrDb, kBlockSamples);
    double input = 0.0, off = 0.0, on = 0.0, speex = 0.0;
    for (auto _ : state) {
        input = bench_sounds::snr_db_against(clean, noisy, 1);
        off = bench_sounds::snr_db_against(clean, through_engine(noisy, false), kMaxDelaySamples);
        on = bench_sounds::snr_db_against(clean, through_engine(noisy, true), kMaxDelaySamples);
        speex = bench_sounds::snr_db_against(clean, through_engine(speex_cleaned(noisy), false),
                                             kMaxDelaySamples);
    }
    const char* name = pink ? "pink" : "white";
    state.SetLabel(name);
    state.counters["in_snr_db"] = input;
    state.counters["off_snr_db"] = off;
    state.counters["on_snr_db"] = on;
    state.counters["speexdsp_snr_db"] = speex;
    std::printf("noise %-5s  SNR in %6.2f dB  off %6.2f dB  on %6.2f dB  speexdsp %6.2f dB\n", name,
                input, off, on, speex);
}
BENCHMARK(BM_EngineNoiseSuppression)
    ->ArgName("pink")
    ->Arg(0)
    ->Arg(1)
    ->Iterations(1)
    ->Unit(benchmark::kSecond);

}  // namespace
