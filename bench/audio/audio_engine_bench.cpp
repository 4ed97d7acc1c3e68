// The figure that matters: CPU time per 20 ms block (and the share of one core in real time) of
// the whole engine capturing from a WAV file, mixing with MP3 music and encoding AAC; then each
// stage alone; then the ffmpeg program (one thread) decoding the same MP3 and encoding it alone as
// AAC, and doing the engine's whole job (decoding the MP3, mixing it with the microphone file and
// encoding the mix as AAC), each at its steady cost per block without its start-up.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <thread>

#include "fdk_aac_enc.h"
#include "lame_mp3_file_dec.h"
#include "lumo_bench_cpu.h"
#include "lumo_engine_device.h"
#include "lumo_sound_capture.h"
#include "lumo_test_support.h"
#include "lumo_test_tone.h"
#include "lumo_wav_writer.h"
#include "mfx_audio_stream.h"
#include "voice_mixer.h"

namespace {

constexpr int kRateHz = 44100;
constexpr int kBlockSamples = 882;
constexpr int kMusicSeconds = 30;
constexpr double kBlocksPerSecond = 50.0;

using lumo_test::tone;

// The microphone file and the song, made once per run.
struct Material {
    lumo_test::TempDir dir;
    std::string mic_wav = dir.file("mic.wav");
    std::string song_wav = dir.file("song.wav");
    std::string song_mp3 = dir.file("song.mp3");

    Material() {
        lumo_test::write_file(mic_wav, lumo_test::make_wav(tone(kRateHz * 10, 220, 8000)));
        lumo_test::write_file(song_wav,
                              lumo_test::make_wav(tone(kRateHz * kMusicSeconds, 440, 8000)));
        const std::string command = "ffmpeg -nostdin -y -loglevel error -i '" + song_wav +
                                    "' -c:a libmp3lame -b:a 128k '" + song_mp3 + "'";
        if (std::system(command.c_str()) != 0)
            std::abort();
    }
};

Material& material() {
    static Material instance;
    return instance;
}

double process_cpu_seconds() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return now.tv_sec + now.tv_nsec * 1e-9;
}

void report_per_block(benchmark::State& state, double cpu_seconds, double blocks) {
    state.counters["cpu_us_per_20ms_block"] = cpu_seconds * 1e6 / blocks;
    state.counters["core_percent_in_real_time"] = cpu_seconds / (blocks / kBlocksPerSecond) * 100;
}

// The engine in real time on the WAV microphone, AAC pulled as the sender does. stages 0: capture,
// preprocess and mix only (AAC output off); 1: with AAC; 2: with AAC and MP3 music (the whole
// engine as a show runs it); 3: as 2 with noise reduction on.
void BM_EngineRealTime(benchmark::State& state) {
    const int stages = static_cast<int>(state.range(0));
    Material& m = material();
    lumo_sound_set_mic_file(m.mic_wav);
    mfx_audio_stream* stream = lumo_test::wav_voice_stream(kRateHz);
    mfx_audio_stream_set_music_cache_num(stream, 25);
    mfx_audio_stream_set_noise_reduction_enable(stream, stages >= 3 ? 1 : 0);
    if (mfx_audio_stream_open(stream) != 0) {
        state.SkipWithError("open failed");
        mfx_audio_stream_destroy(stream);
        return;
    }
    mfx_audio_stream_set_aac_stream_output_enable(stream, stages >= 1 ? 1 : 0);
    if (stages >= 2)
        mfx_audio_stream_play_music(stream, m.song_mp3.c_str());
    std::atomic<bool> pulling{true};
    std::thread sender([&] {
        uint8_t buffer[4096];
        while (pulling) {
            int length = sizeof buffer;
            int stamp = 0;
            mfx_audio_stream_wait_one_aac_stream(stream, buffer, &length, &stamp, nullptr, nullptr,
                                                 200);
        }
    });
    // Let the music decoder fill its ring first: steady state is what runs for hours.
    std::this_thread::sleep_for(std::chrono::seconds(3));
    for (auto _ : state) {
        const double cpu_start = process_cpu_seconds();
        const auto wall_start = std::chrono::steady_clock::now();
        std::this_thread::sleep_for(std::chrono::seconds(5));
        const double wall =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - wall_start).count();
        const double cpu = process_cpu_seconds() - cpu_start;
        state.SetIterationTime(wall);
        report_per_block(state, cpu, wall * kBlocksPerSecond);
    }
    pulling = false;
    sender.join();
    mfx_audio_stream_destroy(stream);
}
BENCHMARK(BM_EngineRealTime)
    ->ArgName("stages")
    ->Arg(0)
    ->Arg(1)
    ->Arg(2)
    ->Arg(3)
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kSecond);

void BM_StageMixThreeInputs(benchmark::State& state) {
    const auto voice = tone(kBlockSamples, 220, 8000);
    const auto music = tone(kBlockSamples, 440, 8000);
    const auto effect = tone(kBlockSamples, 880, 8000);
    std::vector<int16_t> out(2048);
    for (auto _ : state) {
        benchmark::DoNotOptimize(MFX::Audio::VoiceMixer::mix_frame(
            {voice.data(), kBlockSamples}, {music.data(), kBlockSamples},
            {effect.data(), kBlockSamples}, out.data(), 2048));
        benchmark::ClobberMemory();
    }
    state.counters["cpu_us_per_20ms_block"] = benchmark::Counter(
        1e-6, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_StageMixThreeInputs);

void BM_StageAacEncode(benchmark::State& state) {
    MFX::Audio::FDKAACEnc coder;
    coder.configure({2, 0, kRateHz, 1, 64000, 1});
    if (!coder.open()) {
        state.SkipWithError("AAC encoder did not open");
        return;
    }
    // What the engine encodes: the microphone's tone mixed with the song's, frame by frame.
    const auto voice = tone(1024 * 50, 220, 8000);
    const auto music = tone(1024 * 50, 440, 8000);
    std::vector<int16_t> pcm(1024 * 50);
    for (size_t at = 0; at < pcm.size(); at += 1024) {
        MFX::Audio::VoiceMixer::mix_frame({voice.data() + at, 1024}, {music.data() + at, 1024},
                                          {nullptr, 0}, pcm.data() + at, 1024);
    }
    std::vector<uint8_t> out(MFX::Audio::kAacOutputBufferBytes);
    size_t frame = 0;
    for (auto _ : state) {
        int produced = 0;
        coder.encode(pcm.data() + (frame++ % 50) * 1024, 1024, out.data(), &produced);
    }
    // One encoder frame holds 1024 / 882 blocks: the inverted rate is seconds per frame divided
    // by this value, which gives microseconds per block.
    state.counters["cpu_us_per_20ms_block"] =
        benchmark::Counter(1024.0 / 882 * 1e-6, benchmark::Counter::kIsIterationInvariantRate |
                                                    benchmark::Counter::kInvert);
}
BENCHMARK(BM_StageAacEncode);

void BM_StageMp3DecodeWholeSong(benchmark::State& state) {
    Material& m = material();
    for (auto _ : state) {
        MFX::Audio::SampleRing ring(MFX::Audio::SampleRing::kCapacitySamples, false);
        MFX::BlockQueue<MFX::StampedBlock> queue(MFX::Audio::kMusicQueueBlocks);
        MFX::Audio::LAMEMP3FileDec decoder(ring, queue);
        const double cpu_start = process_cpu_seconds();
        decoder.open();
        decoder.prepare(m.song_mp3, kRateHz, 20);
        decoder.start();
        // The ring takes what fits and the queue keeps 400 blocks: read both while decoding.
        MFX::StampedBlock block;
        std::vector<int16_t> sink(kBlockSamples);
        for (;;) {
            ring.read(sink.data(), kBlockSamples);
            if (!queue.wait(5000) || !queue.pop(block) || block.length_bytes == 0)
                break;
        }
        decoder.close();
        report_per_block(state, process_cpu_seconds() - cpu_start,
                         kMusicSeconds * kBlocksPerSecond);
    }
}
BENCHMARK(BM_StageMp3DecodeWholeSong)->Unit(benchmark::kMillisecond)->Iterations(3);

// The song alone as the ffmpeg program's input, its first `seconds` decoded.
std::string song_input(int seconds) {
    return "-t " + std::to_string(seconds) + " -i '" + material().song_mp3 + "'";
}

// The microphone file (looped) and the first `seconds` of the song, mixed as the engine mixes
// them: voice 0.7, music 0.3.
std::string voice_and_song_input(int seconds) {
    return "-filter_complex_threads 1 -stream_loop -1 -i '" + material().mic_wav + "' -threads 1 " +
           song_input(seconds) +
           " -filter_complex '[0:a][1:a]amix=inputs=2:duration=shortest:weights=0.7 "
           "0.3:normalize=0'";
}

// CPU seconds of the ffmpeg program (one thread) turning `input` (input options for a number of
// seconds) into `output` (its output options).
double ffmpeg_cpu_seconds(const std::string& input, const std::string& output) {
    const std::string command = "ffmpeg -nostdin -y -loglevel error -threads 1 " + input +
                                " -threads 1 " + output + " /dev/null";
    return lumo_bench::command_cpu_seconds(command);
}

// The ffmpeg program's steady cost per block: a run over the whole song minus a short run, which
// removes its start-up; the whole run's cost per block (start-up included) is shown beside it.
void report_ffmpeg_per_block(benchmark::State& state, std::string (*input)(int),
                             const std::string& output) {
    constexpr int kShortSeconds = 5;
    for (auto _ : state) {
        const double short_run = ffmpeg_cpu_seconds(input(kShortSeconds), output);
        const double whole_run = ffmpeg_cpu_seconds(input(kMusicSeconds), output);
        if (short_run < 0 || whole_run < 0) {
            state.SkipWithError("ffmpeg failed");
            return;
        }
        report_per_block(state, whole_run - short_run,
                         (kMusicSeconds - kShortSeconds) * kBlocksPerSecond);
        state.counters["with_start_up_cpu_us_per_20ms_block"] =
            whole_run * 1e6 / (kMusicSeconds * kBlocksPerSecond);
    }
}

constexpr const char* kAacOutput = "-ac 1 -c:a aac -b:a 64k -f adts";

// ffmpeg decoding the same MP3 and encoding it alone as AAC (64 kbit/s mono), in one process.
void BM_PeerFfmpegMp3DecodeAndAacEncode(benchmark::State& state) {
    report_ffmpeg_per_block(state, song_input, kAacOutput);
}
BENCHMARK(BM_PeerFfmpegMp3DecodeAndAacEncode)->Unit(benchmark::kMillisecond)->Iterations(3);

// ffmpeg doing the engine's whole job in one process: decoding the same MP3, mixing it with the
// same microphone file and encoding the mix, the same signal the engine encodes, as AAC.
void BM_PeerFfmpegMp3DecodeMixAndAacEncode(benchmark::State& state) {
    report_ffmpeg_per_block(state, voice_and_song_input, kAacOutput);
}
BENCHMARK(BM_PeerFfmpegMp3DecodeMixAndAacEncode)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_PeerFfmpegMp3DecodeOnly(benchmark::State& state) {
    report_ffmpeg_per_block(state, song_input, "-f s16le");
}
BENCHMARK(BM_PeerFfmpegMp3DecodeOnly)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
