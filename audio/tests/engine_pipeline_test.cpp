/*
 * Drives a whole engine opened on the WAV-file microphone and checks each output end to end:
 * voice, music, effect, mixed voice and AAC. Each test writes its mic file through the fixture,
 * sets output flags, volumes and enables on the stream, opens it, and then pulls blocks with the
 * blocking wait calls, comparing them with the known input. Ramp mic files let a block be located
 * in the file. Constant files let a gain be checked by one sample value. Generated mp3 and WAV
 * files feed the music and effect players, and several tests pull music on a second thread while
 * the main thread pulls the mix.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <map>
#include <thread>

#include "audio_fixtures.h"
#include "engine_fixture.h"
#include "lumo_aac_decode.h"

namespace {

using namespace audio_test;
using lumo_test::decode_aac;

// Timeout for every wait that is expected to succeed; waits that are expected to return -2 use
// 200, 300 or 500 instead, so the test does not stall.
constexpr int kWaitMs = 5000;

// One engine on the WAV microphone, with the mic file in a temporary folder.
class PipelineTest : public testing::Test {
protected:
    // Keeps a copy of the samples so mic_offset_of can search them; every test writes the file
    // before opening the engine on it.
    void use_mic_file(const std::vector<int16_t>& samples) {
        mic_samples_ = samples;
        lumo_test::write_file(dir_.file("mic.wav"), lumo_test::make_wav(samples));
    }
    int open_engine() { return engine_.open_on_wav_microphone(dir_.file("mic.wav")); }

    // Where a block of the mic file starts (its samples are a ramp that never repeats); -1 when
    // the block is not a run of the file.
    long mic_offset_of(const std::vector<int16_t>& block) const {
        static_assert(kBlockSamples > 0);
        // Only starts at multiples of kBlockSamples are tried, so a block shifted by part of a
        // block gives -1. Comparisons wrap modulo the file length, matching a microphone that
        // loops the file. Example: a block equal to samples 882..1763 returns 882. An empty
        // mic_samples_ gives -1, and an empty block matches at 0.
        for (size_t start = 0; start < mic_samples_.size(); start += kBlockSamples) {
            bool same = true;
            for (size_t i = 0; i < block.size() && same; ++i) {
                same = block[i] == mic_samples_[(start + i) % mic_samples_.size()];
            }
            if (same)
                return static_cast<long>(start);
        }
        return -1;
    }

    // Pulls one mixed-voice block with its flag and position. On a failed wait the test is marked
    // failed and samples stay empty, which callers read as the end of the output.
    Pulled pull_mixed() {
        uint8_t buffer[4096];
        // length is in-out: the capacity going in, the bytes written coming out.
        int length = sizeof buffer;
        Pulled out;
        const int result = mfx_audio_stream_wait_one_mixed_voice_stream(
            engine_.get(), buffer, &length, &out.flag, &out.position_ms, kWaitMs);
        EXPECT_EQ(result, 0);
        if (result == 0)
            out.samples = to_samples(buffer, length);
        return out;
    }

    // Declared before engine_, so members are destroyed in reverse order and the engine goes
    // before the temporary folder holding its files.
    lumo_test::TempDir dir_;
    Engine engine_;
    std::vector<int16_t> mic_samples_;
};

// Pulls `blocks` blocks from the voice output or the mixed-voice output and checks that each
// one is the microphone file's block after the previous one: no block lost, none repeated. The
// consumer stops pulling for a while in the middle, as a consumer thread on a loaded machine
// does; the engine keeps what it captured meanwhile.
TEST_F(PipelineTest, VoiceTimelineIsContinuousAcrossALateConsumer) {
    // Pairs an output name with its detach setter; the setter pointer also selects which wait call
    // is used.
    struct Case {
        const char* output;
        int (*detach)(mfx_audio_stream*, int);
    };
    for (const Case& c : {Case{"voice", mfx_audio_stream_set_voice_stream_detach},
                          Case{"mixed voice", mfx_audio_stream_set_mixed_voice_stream_detach}}) {
        SCOPED_TRACE(c.output);
        // A fresh local engine per case instead of engine_, so each case starts from its own
        // stream; both cases rewrite the same mic.wav in dir_.
        Engine engine;
        // 50 blocks of 882 samples are 44100 samples, one second at kRateHz.
        use_mic_file(lumo_test::ramp_samples(kBlockSamples * 50));
        // Sets the detach flag of the output under test before it opens.
        c.detach(engine.get(), 1);
        ASSERT_EQ(engine.open_on_wav_microphone(dir_.file("mic.wav")), 0);
        const bool voice = c.detach == mfx_audio_stream_set_voice_stream_detach;
        long previous = -1;
        for (int n = 0; n < 150; ++n) {
            SCOPED_TRACE(n);
            // 300 ms without pulling spans 15 intervals of kIntervalMs; the checks below require
            // those blocks to be kept and delivered in order afterwards.
            if (n == 50)
                std::this_thread::sleep_for(std::chrono::milliseconds(300));
            uint8_t buffer[4096];
            int length = sizeof buffer;
            int flag = 0;
            uint32_t position = 0;
            // Only the mixed-voice call reports a flag and a position, and neither is checked
            // here.
            ASSERT_EQ(voice ? mfx_audio_stream_wait_one_voice_stream(engine.get(), buffer, &length,
                                                                     kWaitMs)
                            : mfx_audio_stream_wait_one_mixed_voice_stream(
                                  engine.get(), buffer, &length, &flag, &position, kWaitMs),
                      0);
            ASSERT_EQ(length, kBlockBytes);
            const long offset = mic_offset_of(to_samples(buffer, length));
            ASSERT_GE(offset, 0) << "the block is not a block of the microphone file";
            if (previous >= 0) {
                // The next start is one block later and wraps at the end of the file: after 43218,
                // the last block start of the 50-block file, comes 0.
                ASSERT_EQ(offset,
                          (previous + kBlockSamples) % static_cast<long>(mic_samples_.size()))
                    << "the timeline jumps";
            }
            previous = offset;
        }
    }
}

// With nothing else playing, the mix is the voice at full weight, so every block is found
// unchanged in the mic file, with flag 0 and position 0.
TEST_F(PipelineTest, VoiceAloneIsMixedAtFullWeight) {
    use_mic_file(lumo_test::ramp_samples(kBlockSamples * 50));
    mfx_audio_stream_set_mixed_voice_stream_detach(engine_.get(), 1);
    ASSERT_EQ(open_engine(), 0);
    for (int n = 0; n < 10; ++n) {
        SCOPED_TRACE(n);
        const Pulled mixed = pull_mixed();
        ASSERT_EQ(mixed.samples.size(), static_cast<size_t>(kBlockSamples));
        EXPECT_GE(mic_offset_of(mixed.samples), 0);
        EXPECT_EQ(mixed.flag, 0);
        EXPECT_EQ(mixed.position_ms, 0u);
    }
}

TEST_F(PipelineTest, VoiceVolumeWithoutAHardwareControlScalesTheSamples) {
    use_mic_file(std::vector<int16_t>(kBlockSamples * 10, 10000));
    mfx_audio_stream_set_voice_stream_detach(engine_.get(), 1);
    ASSERT_EQ(open_engine(), 0);
    // Level 50 of 0..65535 sets 32768: a gain of 32768 / 65535.
    ASSERT_EQ(mfx_audio_stream_set_voice_volume(engine_.get(), 50), 0);
    bool scaled = false;
    for (int n = 0; n < 50 && !scaled; ++n) {
        uint8_t buffer[4096];
        int length = sizeof buffer;
        ASSERT_EQ(mfx_audio_stream_wait_one_voice_stream(engine_.get(), buffer, &length, kWaitMs),
                  0);
        // 10000 * 32768 / 65535 is just above 5000, so the scaled sample is 5000. The loop gives
        // the new volume up to 50 blocks to show, and only the last sample of each block is
        // checked.
        scaled = to_samples(buffer, length).back() == 5000;
    }
    EXPECT_TRUE(scaled);
}

TEST_F(PipelineTest, AacOutputDisabledDiscardsTheMix) {
    use_mic_file(std::vector<int16_t>(kBlockSamples, 100));
    // Disabled before opening, the AAC wait must time out with -2 within 500. Once it is
    // re-enabled, a frame must arrive within kWaitMs.
    mfx_audio_stream_set_aac_stream_output_enable(engine_.get(), 0);
    ASSERT_EQ(open_engine(), 0);
    uint8_t buffer[4096];
    int length = sizeof buffer;
    EXPECT_EQ(mfx_audio_stream_wait_one_aac_stream(engine_.get(), buffer, &length, nullptr, nullptr,
                                                   nullptr, 500),
              -2);
    mfx_audio_stream_set_aac_stream_output_enable(engine_.get(), 1);
    EXPECT_EQ(mfx_audio_stream_wait_one_aac_stream(engine_.get(), buffer, &length, nullptr, nullptr,
                                                   nullptr, kWaitMs),
              0);
}

TEST_F(PipelineTest, NoiseReductionOnKeepsTheBlockSizeAndSilenceQuiet) {
    // Silence in with noise reduction on must still come out as 882-sample blocks, each sample
    // within ±64.
    use_mic_file(std::vector<int16_t>(kBlockSamples * 10, 0));
    mfx_audio_stream_set_voice_stream_detach(engine_.get(), 1);
    mfx_audio_stream_set_noise_reduction_enable(engine_.get(), 1);
    ASSERT_EQ(open_engine(), 0);
    for (int n = 0; n < 20; ++n) {
        SCOPED_TRACE(n);
        uint8_t buffer[4096];
        int length = sizeof buffer;
        ASSERT_EQ(mfx_audio_stream_wait_one_voice_stream(engine_.get(), buffer, &length, kWaitMs),
                  0);
        ASSERT_EQ(length, kBlockBytes);
        for (int16_t s : to_samples(buffer, length))
            ASSERT_LE(std::abs(s), 64);
    }
}

TEST_F(PipelineTest, CloseAndDestroyWhileEverythingRunsReleaseTheConsumers) {
    use_mic_file(lumo_test::ramp_samples(kBlockSamples * 50));
    // The song and the effect each last 5 s, so both are still playing through close, reopen and
    // destruction.
    ASSERT_TRUE(make_mp3(dir_, "song.mp3", tone(kRateHz * 5, 440, 12000)));
    lumo_test::write_file(dir_.file("effect.wav"),
                          lumo_test::make_wav(std::vector<int16_t>(kRateHz * 5, 100)));
    auto* stream = engine_.get();
    // Sets the detach flag on four outputs; nothing here touches the AAC output, which the
    // consumer thread pulls.
    for (auto detach :
         {mfx_audio_stream_set_voice_stream_detach, mfx_audio_stream_set_music_stream_detach,
          mfx_audio_stream_set_effect_stream_detach,
          mfx_audio_stream_set_mixed_voice_stream_detach}) {
        detach(stream, 1);
    }
    ASSERT_EQ(open_engine(), 0);
    ASSERT_EQ(mfx_audio_stream_play_music(stream, dir_.file("song.mp3").c_str()), 0);
    ASSERT_EQ(mfx_audio_stream_play_effect(stream, dir_.file("effect.wav").c_str()), 0);
    std::atomic<int> aac_frames{0};
    std::atomic<bool> consuming{true};
    // The consumer re-checks consuming after each wait of at most 200, so join returns soon after
    // the flag clears even though the closed stream never delivers again.
    std::thread aac_consumer([&] {
        uint8_t buffer[4096];
        while (consuming) {
            int length = sizeof buffer;
            if (mfx_audio_stream_wait_one_aac_stream(stream, buffer, &length, nullptr, nullptr,
                                                     nullptr, 200) == 0) {
                ++aac_frames;
            }
        }
    });
    // More than 10 AAC frames show the whole pipeline is running before it is closed.
    ASSERT_TRUE(lumo_test::wait_until([&] { return aac_frames > 10; }));
    EXPECT_EQ(mfx_audio_stream_close(stream), 0);
    consuming = false;
    aac_consumer.join();
    // Closed: the outputs run dry and waits time out.
    uint8_t buffer[4096];
    int length = sizeof buffer;
    EXPECT_EQ(mfx_audio_stream_wait_one_aac_stream(stream, buffer, &length, nullptr, nullptr,
                                                   nullptr, 300),
              -2);
    // Opening again with another rate gives blocks of the new size.
    mfx_audio_stream_set_sample_rate(stream, 48000);
    ASSERT_EQ(mfx_audio_stream_open(stream), 0);
    // 48000 Hz * 20 ms = 960 samples = 1920 bytes, against 882 samples = 1764 bytes at 44100.
    EXPECT_EQ(mfx_audio_stream_get_sample_output_buffer_bytes(stream), 1920);
    length = sizeof buffer;
    ASSERT_EQ(mfx_audio_stream_wait_one_voice_stream(stream, buffer, &length, kWaitMs), 0);
    EXPECT_EQ(length, 1920);
    // The destructor stops the pipeline with music and effect still playing.
}

TEST_F(PipelineTest, TooSmallBufferCostsOneBlockAndTheNextCallGetsTheFollowingOne) {
    use_mic_file(lumo_test::ramp_samples(kBlockSamples * 50));
    mfx_audio_stream_set_voice_stream_detach(engine_.get(), 1);
    ASSERT_EQ(open_engine(), 0);
    uint8_t buffer[4096];
    // One byte short of a block: the call returns -2. The next call, with room for a whole block,
    // must succeed with exactly 1764 bytes.
    int length = kBlockBytes - 1;
    EXPECT_EQ(mfx_audio_stream_wait_one_voice_stream(engine_.get(), buffer, &length, kWaitMs), -2);
    length = kBlockBytes;
    EXPECT_EQ(mfx_audio_stream_wait_one_voice_stream(engine_.get(), buffer, &length, kWaitMs), 0);
    EXPECT_EQ(length, kBlockBytes);
}

TEST_F(PipelineTest, MusicAtVolumeFiftyEntersTheMixScaled) {
    use_mic_file(std::vector<int16_t>(kBlockSamples * 10, 0));
    // A 2 s tone, so the duration reported after play_music is 2000.
    ASSERT_TRUE(make_mp3(dir_, "song.mp3", tone(kRateHz * 2, 440, 12000)));
    mfx_audio_stream_set_mixed_voice_stream_detach(engine_.get(), 1);
    mfx_audio_stream_set_music_stream_detach(engine_.get(), 1);
    mfx_audio_stream_set_music_volume(engine_.get(), 50);
    ASSERT_EQ(open_engine(), 0);
    ASSERT_EQ(mfx_audio_stream_play_music(engine_.get(), dir_.file("song.mp3").c_str()), 0);
    EXPECT_EQ(mfx_audio_stream_get_music_duration(engine_.get()), 2000);
    // The music output is not scaled; the mix carries trunc(0.3 * trunc(0.5 * m)).
    std::map<uint32_t, std::vector<int16_t>> music_by_position;
    // Files each music block under the position it would have if blocks came one per interval from
    // 0 (keys 0, 20, 40, …). The thread stops on a failed wait or on the end block with has_music
    // 0.
    std::thread music_puller([&] {
        uint8_t buffer[4096];
        for (uint32_t position = 0;; position += kIntervalMs) {
            int length = sizeof buffer;
            int has_music = 0;
            if (mfx_audio_stream_wait_one_music_stream(engine_.get(), buffer, &length, &has_music,
                                                       nullptr, kWaitMs) != 0 ||
                has_music == 0) {
                return;
            }
            music_by_position[position] = to_samples(buffer, length);
        }
    });
    std::vector<Pulled> mixed;
    // Keeps only mixed blocks with flag 1, which carry music, and stops early on an empty (failed)
    // pull.
    while (mixed.size() < 20) {
        Pulled block = pull_mixed();
        if (block.samples.empty())
            break;
        if (block.flag == 1)
            mixed.push_back(std::move(block));
    }
    music_puller.join();
    ASSERT_EQ(mixed.size(), 20u);
    for (const Pulled& block : mixed) {
        SCOPED_TRACE(block.position_ms);
        // Each kept mixed block's position_ms must equal a recorded music position, which ties it
        // to the music block it carries.
        ASSERT_EQ(music_by_position.count(block.position_ms), 1u);
        const auto& music = music_by_position[block.position_ms];
        ASSERT_EQ(music.size(), block.samples.size());
        for (size_t i = 0; i < music.size(); ++i) {
            // The voice is silence, so the mix is the music part alone. Example: m = 12000 gives
            // 50 * 12000 / 100.0 = 6000, and 6000 * 0.3 = 1800. m = -1 gives -0.5, truncated to 0.
            const auto at_volume = static_cast<int16_t>(50 * music[i] / 100.0);
            ASSERT_EQ(block.samples[i], static_cast<int16_t>(at_volume * 0.3)) << "sample " << i;
        }
    }
}

TEST_F(PipelineTest, MusicThatEndsYieldsTheEndBlockAndTheMixReturnsToVoice) {
    use_mic_file(lumo_test::ramp_samples(kBlockSamples * 50));
    // 0.3 s is 13230 samples, exactly 15 blocks of 882, which the count at the end checks.
    ASSERT_TRUE(make_mp3(dir_, "short.mp3", tone(kRateHz * 3 / 10, 440, 12000)));
    mfx_audio_stream_set_mixed_voice_stream_detach(engine_.get(), 1);
    mfx_audio_stream_set_music_stream_detach(engine_.get(), 1);
    ASSERT_EQ(open_engine(), 0);
    ASSERT_EQ(mfx_audio_stream_play_music(engine_.get(), dir_.file("short.mp3").c_str()), 0);
    int music_blocks = 0;
    bool ended = false;
    std::thread music_puller([&] {
        uint8_t buffer[4096];
        for (;;) {
            int length = sizeof buffer;
            int has_music = 0;
            // Preset to 99 so that ended proves the end block wrote position 0, as well as length
            // 0.
            uint32_t position = 99;
            if (mfx_audio_stream_wait_one_music_stream(engine_.get(), buffer, &length, &has_music,
                                                       &position, kWaitMs) != 0) {
                return;
            }
            if (has_music == 0) {
                // Written on the puller thread and read only after join.
                ended = length == 0 && position == 0;
                return;
            }
            ++music_blocks;
        }
    });
    bool music_seen = false;
    int voice_only_after_music = 0;
    // Mixed blocks with flag 1 must not match the mic file, because music was added. Later flag-0
    // blocks must match it. The loop stops after 10 voice-only blocks that follow music, or after
    // 200 blocks.
    for (int n = 0; n < 200 && voice_only_after_music < 10; ++n) {
        const Pulled block = pull_mixed();
        ASSERT_FALSE(block.samples.empty());
        if (block.flag == 1) {
            music_seen = true;
            EXPECT_LT(mic_offset_of(block.samples), 0) << "music is missing from the mix";
        } else if (music_seen) {
            EXPECT_GE(mic_offset_of(block.samples), 0) << "the voice is not alone in the mix";
            ++voice_only_after_music;
        }
    }
    music_puller.join();
    EXPECT_TRUE(music_seen);
    EXPECT_EQ(voice_only_after_music, 10);
    EXPECT_TRUE(ended);
    EXPECT_EQ(music_blocks, 15);  // 0.3 s
}

TEST_F(PipelineTest, StopMusicEmptiesTheMusicOutput) {
    use_mic_file(std::vector<int16_t>(kBlockSamples, 0));
    ASSERT_TRUE(make_mp3(dir_, "song.mp3", tone(kRateHz * 2, 440, 12000)));
    ASSERT_EQ(open_engine(), 0);
    ASSERT_EQ(mfx_audio_stream_play_music(engine_.get(), dir_.file("song.mp3").c_str()), 0);
    uint8_t buffer[4096];
    int length = sizeof buffer;
    int has_music = 0;
    ASSERT_EQ(mfx_audio_stream_wait_one_music_stream(engine_.get(), buffer, &length, &has_music,
                                                     nullptr, kWaitMs),
              0);
    // After stop, the music output must time out with -2, and the duration reads -1.
    EXPECT_EQ(mfx_audio_stream_stop_music(engine_.get()), 0);
    length = sizeof buffer;
    EXPECT_EQ(mfx_audio_stream_wait_one_music_stream(engine_.get(), buffer, &length, &has_music,
                                                     nullptr, 300),
              -2);
    EXPECT_EQ(mfx_audio_stream_get_music_duration(engine_.get()), -1);
}

TEST_F(PipelineTest, UnplayableMusicFilesReturnZeroAndPlayNothing) {
    use_mic_file(std::vector<int16_t>(kBlockSamples, 0));
    lumo_test::write_file(dir_.file("song.wav"), lumo_test::make_wav(tone(44100, 440, 1000)));
    lumo_test::write_file(dir_.file("noise.mp3"), std::vector<uint8_t>(4000, 0x21));
    ASSERT_EQ(open_engine(), 0);
    // play_music returns 0 for a WAV file, bytes that are not mp3 and a missing file alike; none
    // of them yields a music block within 300.
    for (const char* name : {"song.wav", "noise.mp3", "missing.mp3"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(mfx_audio_stream_play_music(engine_.get(), dir_.file(name).c_str()), 0);
        uint8_t buffer[4096];
        int length = sizeof buffer;
        int has_music = 0;
        EXPECT_EQ(mfx_audio_stream_wait_one_music_stream(engine_.get(), buffer, &length, &has_music,
                                                         nullptr, 300),
                  -2);
    }
}

TEST_F(PipelineTest, AacBlocksCarryTheMusicClockWhileMusicPlays) {
    use_mic_file(std::vector<int16_t>(kBlockSamples, 0));
    ASSERT_TRUE(make_mp3(dir_, "song.mp3", tone(kRateHz, 440, 12000)));
    ASSERT_EQ(open_engine(), 0);
    ASSERT_EQ(mfx_audio_stream_play_music(engine_.get(), dir_.file("song.mp3").c_str()), 0);
    // 1024 samples per AAC frame at 44100 Hz is about 23.22 ms.
    const double frame_ms = 1024 * 1000.0 / kRateHz;
    std::vector<uint32_t> positions;
    bool ended_with_flag_zero = false;
    // The 1 s song spans about 43 frames. The loop ends at the first frame with has_music 0 that
    // follows music frames, or after 400 frames.
    for (int n = 0; n < 400 && !ended_with_flag_zero; ++n) {
        uint8_t buffer[4096];
        int length = sizeof buffer;
        int has_music = 0;
        uint32_t position = 0;
        ASSERT_EQ(mfx_audio_stream_wait_one_aac_stream(engine_.get(), buffer, &length, nullptr,
                                                       &has_music, &position, kWaitMs),
                  0);
        if (has_music != 0) {
            positions.push_back(position);
        } else if (!positions.empty()) {
            ended_with_flag_zero = true;
        }
    }
    EXPECT_TRUE(ended_with_flag_zero);
    ASSERT_GT(positions.size(), 20u);
    // Positions are whole frame durations truncated to ms: 0, 23, 46, 69, 92, 116, ...
    for (size_t i = 0; i < positions.size(); ++i) {
        SCOPED_TRACE(i);
        // Rounds each position to the nearest whole frame count and requires it to be within 1 ms
        // of that many frames. Example: 116 is 5 frames, 116.1 ms.
        const auto frames = static_cast<uint32_t>(std::lround(positions[i] / frame_ms));
        EXPECT_NEAR(positions[i], frames * frame_ms, 1.0);
        if (i > 0) {
            EXPECT_GT(positions[i], positions[i - 1]);
        }
    }
}

// Collects effect output blocks until the one with flag 0.
std::vector<Pulled> pull_effect_until_end(mfx_audio_stream* stream) {
    std::vector<Pulled> blocks;
    for (;;) {
        uint8_t buffer[4096];
        int length = sizeof buffer;
        Pulled block;
        // A failed wait returns what has been collected, so a missing end block shows up as a
        // short vector.
        if (mfx_audio_stream_wait_one_effect_stream(stream, buffer, &length, &block.flag,
                                                    kWaitMs) != 0) {
            return blocks;
        }
        if (block.flag != 0) {
            block.samples = to_samples(buffer, length);
        } else {
            // The end block carries no samples.
            EXPECT_EQ(length, 0);
        }
        blocks.push_back(std::move(block));
        if (blocks.back().flag == 0)
            return blocks;
    }
}

TEST_F(PipelineTest, EffectPlaysInChunksOfOneIntervalWithTheLastZeroPadded) {
    use_mic_file(std::vector<int16_t>(kBlockSamples, 0));
    // 3 * 882 + 100 = 2746 samples: three full chunks, then a fourth with 100 samples followed by
    // 782 zeros, then the end block.
    const auto effect = lumo_test::ramp_samples(kBlockSamples * 3 + 100);
    lumo_test::write_file(dir_.file("effect.wav"), lumo_test::make_wav(effect));
    mfx_audio_stream_set_effect_stream_detach(engine_.get(), 1);
    ASSERT_EQ(open_engine(), 0);
    ASSERT_EQ(mfx_audio_stream_play_effect(engine_.get(), dir_.file("effect.wav").c_str()), 0);
    const auto blocks = pull_effect_until_end(engine_.get());
    // Four chunks and the end block.
    ASSERT_EQ(blocks.size(), 5u);
    EXPECT_EQ(blocks.back().flag, 0);
    for (size_t n = 0; n + 1 < blocks.size(); ++n) {
        SCOPED_TRACE(n);
        ASSERT_EQ(blocks[n].flag, 1);
        ASSERT_EQ(blocks[n].samples.size(), static_cast<size_t>(kBlockSamples));
        for (size_t i = 0; i < kBlockSamples; ++i) {
            const size_t at = n * kBlockSamples + i;
            ASSERT_EQ(blocks[n].samples[i], at < effect.size() ? effect[at] : 0) << i;
        }
    }
    // Once the effect has ended, stop_effect returns -1.
    EXPECT_EQ(mfx_audio_stream_stop_effect(engine_.get()), -1);
}

TEST_F(PipelineTest, EffectAtAnotherRateIsConvertedToTheBlockLength) {
    use_mic_file(std::vector<int16_t>(kBlockSamples, 0));
    lumo_test::write_file(
        dir_.file("effect.wav"),
        lumo_test::make_wav(tone(22050 / 2, 440, 8000, 22050), {.sample_rate_hz = 22050}));
    mfx_audio_stream_set_effect_stream_detach(engine_.get(), 1);
    ASSERT_EQ(open_engine(), 0);
    ASSERT_EQ(mfx_audio_stream_play_effect(engine_.get(), dir_.file("effect.wav").c_str()), 0);
    const auto blocks = pull_effect_until_end(engine_.get());
    // 0.5 s of 20 ms chunks, then the end.
    ASSERT_EQ(blocks.size(), 26u);
    for (size_t n = 0; n + 1 < blocks.size(); ++n) {
        EXPECT_EQ(blocks[n].samples.size(), static_cast<size_t>(kBlockSamples)) << n;
    }
}

TEST_F(PipelineTest, EffectAndVoiceAreMixedAtSevenAndThreeTenths) {
    use_mic_file(std::vector<int16_t>(kBlockSamples * 10, 1000));
    lumo_test::write_file(dir_.file("effect.wav"),
                          lumo_test::make_wav(std::vector<int16_t>(kBlockSamples * 20, -2000)));
    mfx_audio_stream_set_mixed_voice_stream_detach(engine_.get(), 1);
    ASSERT_EQ(open_engine(), 0);
    ASSERT_EQ(mfx_audio_stream_play_effect(engine_.get(), dir_.file("effect.wav").c_str()), 0);
    bool mixed_with_effect = false;
    for (int n = 0; n < 100 && !mixed_with_effect; ++n) {
        const Pulled block = pull_mixed();
        ASSERT_EQ(block.samples.size(), static_cast<size_t>(kBlockSamples));
        // The voice at 0.7 gives 1000 * 0.7 = 700, and the effect at 0.3 gives -2000 * 0.3 = -600,
        // so a mixed sample is 100. Up to 100 blocks are pulled until the effect appears.
        mixed_with_effect = block.samples[0] == 700 - 600;
    }
    EXPECT_TRUE(mixed_with_effect);
}

TEST_F(PipelineTest, AacFramesDecodeBackToTheMixedSound) {
    // 440 Hz and 1250 Hz both complete whole cycles in 0.1 s (44 and 125), so their sum repeats
    // every 4410 samples.
    auto signal = tone(kRateHz, 440, 6000);
    const auto overtone = tone(kRateHz, 1250, 3000);
    for (size_t i = 0; i < signal.size(); ++i)
        signal[i] = static_cast<int16_t>(signal[i] + overtone[i]);
    use_mic_file(signal);
    ASSERT_EQ(open_engine(), 0);
    uint8_t config_bytes[64];
    int config_length = 0;
    // decode_aac needs this config to decode the raw frames.
    mfx_audio_stream_get_encode_audio_specific_config(engine_.get(), config_bytes, &config_length);
    ASSERT_GT(config_length, 0);
    std::vector<std::vector<uint8_t>> units;
    std::vector<int> stamps;
    while (units.size() < 90) {
        uint8_t buffer[4096];
        int length = sizeof buffer;
        // Preset to -1 and 99, so the checks below prove the call wrote 0 for both.
        int stamp = 0, has_music = -1;
        uint32_t position = 99;
        ASSERT_EQ(mfx_audio_stream_wait_one_aac_stream(engine_.get(), buffer, &length, &stamp,
                                                       &has_music, &position, kWaitMs),
                  0);
        EXPECT_EQ(has_music, 0);
        EXPECT_EQ(position, 0u);
        units.emplace_back(buffer, buffer + length);
        stamps.push_back(stamp);
    }
    // Stamps grow by one frame duration (23.2 ms) per frame, whenever the frames are taken.
    const double frame_ms = 1024 * 1000.0 / kRateHz;
    for (size_t i = 1; i < stamps.size(); ++i) {
        EXPECT_NEAR(stamps[i], stamps[0] + i * frame_ms, 1.0) << i;
    }
    const auto decoded = decode_aac({config_bytes, config_bytes + config_length}, units);
    ASSERT_GE(decoded.size(), 80u * 1024);
    // The microphone signal repeats every 4410 samples (0.1 s): compare 0.1 s of the decoded
    // sound, after the encoder's priming, with it at every shift of one period.
    constexpr int kPeriod = kRateHz / 10;
    // Skips the first 8192 decoded samples, eight frames, before comparing.
    const std::vector<int16_t> decoded_part(decoded.begin() + 8192,
                                            decoded.begin() + 8192 + kPeriod);
    const std::vector<int16_t> two_periods(signal.begin(), signal.begin() + 2 * kPeriod);
    // best_correlation tries every shift up to one period against two periods of the source.
    const auto [best, lag] = best_correlation(decoded_part, two_periods, kPeriod);
    EXPECT_GT(best, 0.9) << "best lag " << lag;
}

}  // namespace
