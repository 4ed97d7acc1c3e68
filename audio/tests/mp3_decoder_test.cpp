/*
 * Runs the mp3 file decoder into its own sample ring and block queue and checks what it emits. The
 * checks cover the decoded samples of generated tones, the size of each block, conversion of other
 * file rates to the engine rate, damaged files, and files it must refuse. DecoderRun drives each
 * decode through open, prepare and start, then pops blocks until the end block and gathers their
 * samples and byte sizes.
 */
#include <gtest/gtest.h>

#include "audio_fixtures.h"
#include "lame_mp3_file_dec.h"

namespace {

using namespace MFX::Audio;
using MFX::BlockQueue;
using MFX::StampedBlock;

// A decoder writing into its own ring and queue; collects what it hands out.
class DecoderRun {
public:
    DecoderRun() : ring_(SampleRing::kCapacitySamples, false), queue_(kMusicQueueBlocks) {}

    // Decodes the file to the end; false when it does not end with an end block.
    bool decode(const std::string& path, int engine_rate_hz = 44100) {
        LAMEMP3FileDec decoder(ring_, queue_);
        // open, prepare (path, engine rate, 20) and start are called in that order; any failure
        // makes decode return false.
        if (!decoder.open() || !decoder.prepare(path, engine_rate_hz, 20) || !decoder.start()) {
            return false;
        }
        StampedBlock block;
        // A timed-out wait or a failed pop ends the run with false. The end block has length 0 and
        // must carry flag 0. Each data block must carry flag 1.
        while (queue_.wait(20000) && queue_.pop(block)) {
            if (block.length_bytes == 0)
                return block.flag == 0;
            EXPECT_EQ(block.flag, 1u);
            blocks_.push_back(block.length_bytes);
            samples_.insert(samples_.end(), block.samples(),
                            block.samples() + block.sample_count());
        }
        return false;
    }

    const std::vector<int16_t>& samples() const { return samples_; }
    const std::vector<int32_t>& block_bytes() const { return blocks_; }

private:
    SampleRing ring_;
    BlockQueue<StampedBlock> queue_;
    std::vector<int16_t> samples_;
    std::vector<int32_t> blocks_;
};

TEST(LameMp3FileDec, DecodedMusicMatchesTheSourceWithDelayAndPaddingTrimmed) {
    lumo_test::TempDir dir;
    const auto source = audio_test::tone(44100, 440, 8000);
    ASSERT_TRUE(audio_test::make_mp3(dir, "tone.mp3", source));
    DecoderRun run;
    ASSERT_TRUE(run.decode(dir.file("tone.mp3")));
    // 44100 samples make 50 whole blocks of 882.
    EXPECT_EQ(run.samples().size(), 44100u);
    for (int32_t bytes : run.block_bytes())
        EXPECT_EQ(bytes, 1764);
    // The encoder and decoder delays are gone: the decoded tone lines up with the source.
    EXPECT_GT(audio_test::correlation(source, run.samples(), 0), 0.99);
}

TEST(LameMp3FileDec, OtherFileRatesAreConvertedToTheEngineRate) {
    lumo_test::TempDir dir;
    ASSERT_TRUE(
        audio_test::make_mp3(dir, "low.mp3", audio_test::tone(22050, 440, 8000, 22050), 22050));
    DecoderRun run;
    ASSERT_TRUE(run.decode(dir.file("low.mp3")));
    EXPECT_NEAR(static_cast<double>(run.samples().size()), 44100.0, 882.0);
    const auto expected = audio_test::tone(run.samples().size(), 440, 8000);
    // Allows shifts of up to 40 samples between the expected tone and the decoded one.
    EXPECT_GT(audio_test::best_correlation(expected, run.samples(), 40).first, 0.95);
}

TEST(LameMp3FileDec, DamagedFilesDecodeWhatIsThereAndEnd) {
    lumo_test::TempDir dir;
    ASSERT_TRUE(audio_test::make_mp3(dir, "whole.mp3", audio_test::tone(88200, 440, 8000)));
    std::vector<uint8_t> whole;
    ASSERT_TRUE(read_whole_file(dir.file("whole.mp3"), whole));
    const std::vector<uint8_t> truncated(whole.begin(), whole.begin() + whole.size() / 2);
    std::vector<uint8_t> garbage = whole;
    // Overwrites 600 bytes a third of the way into the file.
    for (size_t i = whole.size() / 3; i < whole.size() / 3 + 600; ++i) {
        garbage[i] = static_cast<uint8_t>(i * 37);
    }
    // The first half, then 999 inserted bytes, then the second half.
    std::vector<uint8_t> garbage_inserted(whole.begin(), whole.begin() + whole.size() / 2);
    for (int i = 0; i < 999; ++i)
        garbage_inserted.push_back(static_cast<uint8_t>(0xFF - i % 7));
    garbage_inserted.insert(garbage_inserted.end(), whole.begin() + whole.size() / 2, whole.end());
    const std::vector<std::pair<const char*, std::vector<uint8_t>>> cases = {
        {"truncated.mp3", truncated},
        {"overwritten.mp3", garbage},
        {"inserted.mp3", garbage_inserted},
    };
    for (const auto& [name, bytes] : cases) {
        SCOPED_TRACE(name);
        lumo_test::write_file(dir.file(name), bytes);
        DecoderRun run;
        ASSERT_TRUE(run.decode(dir.file(name)));
        // Each damaged file must still end with an end block and yield more than ten blocks' worth
        // of samples, but no more than the 88200 source samples.
        EXPECT_GT(run.samples().size(), 882u * 10);
        EXPECT_LE(run.samples().size(), 88200u);
    }
}

TEST(LameMp3FileDec, UnusableFilesAreNotPrepared) {
    lumo_test::TempDir dir;
    lumo_test::write_file(dir.file("noise.mp3"), std::vector<uint8_t>(10000, 0x33));
    lumo_test::write_file(dir.file("song.wav"), lumo_test::make_wav(audio_test::tone(100, 1, 1)));
    SampleRing ring(SampleRing::kCapacitySamples, false);
    BlockQueue<StampedBlock> queue(4);
    LAMEMP3FileDec decoder(ring, queue);
    ASSERT_TRUE(decoder.open());
    for (const char* name : {"noise.mp3", "song.wav", "missing.mp3"}) {
        SCOPED_TRACE(name);
        // prepare refuses each file, and start then fails as well.
        EXPECT_FALSE(decoder.prepare(dir.file(name), 44100, 20));
        EXPECT_FALSE(decoder.start());
    }
    // A missing file and a file of repeated bytes both report a duration of 0.
    EXPECT_EQ(LAMEMP3FileDec::file_duration_ms(dir.file("missing.mp3")), 0);
    EXPECT_EQ(LAMEMP3FileDec::file_duration_ms(dir.file("noise.mp3")), 0);
}

}  // namespace
