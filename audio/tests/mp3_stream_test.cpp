/*
 * Tests the MP3 stream helpers from raw header bytes up to whole files. parse_mp3_frame_header
 * reads four bytes, and find_mp3_frame and the ID3v2/AiD skippers locate the audio. probe_mp3
 * combines these with the LAME tag into an Mp3StreamInfo whose total_samples feeds
 * mp3_duration_ms. LAMEMP3FileDec::file_duration_ms and probe_mp3_file are checked against files
 * written to a TempDir, including oversized, sparse and non-regular ones, so the file path must
 * read only the head of a file and refuse anything that is not a regular file.
 */
#include "mp3_stream.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include "audio_fixtures.h"
#include "lame_mp3_file_dec.h"

namespace {

using namespace MFX::Audio;

TEST(Mp3Stream, FrameHeadersAreParsed) {
    struct Case {
        uint8_t bytes[4];
        int version, layer, bit_rate, rate, channels, samples, frame_bytes;
    };
    // Expected frame sizes follow the layer III rule of 144 × bit rate ÷ sample rate, rounded
    // down: 144 × 128000 ÷ 44100 = 417.9 gives 417. The version-25 row, with 576 samples per
    // frame, uses 72 instead: 72 × 16000 ÷ 8000 = 144.
    const Case cases[] = {
        {{0xFF, 0xFB, 0x90, 0x64}, 1, 3, 128, 44100, 2, 1152, 417},
        {{0xFF, 0xFB, 0x92, 0xC4}, 1, 3, 128, 44100, 1, 1152, 418},
        {{0xFF, 0xF3, 0x84, 0xC4}, 2, 3, 64, 24000, 1, 576, 192},
        {{0xFF, 0xE3, 0x28, 0xC4}, 25, 3, 16, 8000, 1, 576, 144},
        {{0xFF, 0xFD, 0x84, 0x04}, 1, 2, 128, 48000, 2, 1152, 384},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.version << "/" << c.layer << "/" << c.bit_rate);
        Mp3FrameHeader header;
        ASSERT_TRUE(parse_mp3_frame_header(c.bytes, header));
        EXPECT_EQ(header.mpeg_version, c.version);
        EXPECT_EQ(header.layer, c.layer);
        EXPECT_EQ(header.bit_rate_kbps, c.bit_rate);
        EXPECT_EQ(header.sample_rate_hz, c.rate);
        EXPECT_EQ(header.channels, c.channels);
        EXPECT_EQ(header.samples_per_frame, c.samples);
        EXPECT_EQ(header.frame_bytes, c.frame_bytes);
    }
    const uint8_t invalid[][4] = {{0xFF, 0xFB, 0xF0, 0x64},   // bit-rate index 15
                                  {0xFF, 0xFB, 0x9C, 0x64},   // sample-rate index 3
                                  {0xFF, 0xEB, 0x90, 0x64},   // reserved version
                                  {0xFF, 0xF9, 0x90, 0x64},   // reserved layer
                                  {0xFE, 0xFB, 0x90, 0x64}};  // no sync
    // Each entry differs from the first valid row in a single byte, so the parser has to check
    // every field, not only the sync.
    for (const auto& bytes : invalid) {
        Mp3FrameHeader header;
        EXPECT_FALSE(parse_mp3_frame_header(bytes, header));
    }
}

TEST(Mp3Stream, Id3AndAidHeadersAreSkipped) {
    // The four size bytes carry 7 bits each (ID3v2 syncsafe), so {0, 0, 2, 1} is 2 × 128 + 1 = 257
    // body bytes; with the 10-byte header, the next data begins at 267.
    std::vector<uint8_t> file = {'I', 'D', '3', 4, 0, 0, 0, 0, 2, 1};
    file.resize(10 + 257, 0);
    const std::vector<uint8_t> aid = {'A', 'i', 'D', 1, 3, 0, 9, 9, 9};
    file.insert(file.end(), aid.begin(), aid.end());
    EXPECT_EQ(skip_id3v2(file, 0), 267u);
    // The AiD block inserted at 267 is 9 bytes long, so skipping it ends at 276; at offset 0 the
    // bytes are an ID3 tag, and the offset comes back unchanged.
    EXPECT_EQ(skip_aid_header(file, 267), 276u);
    EXPECT_EQ(skip_aid_header(file, 0), 0u);
    // A tag size that runs past the end stops at the end.
    std::vector<uint8_t> lying = {'I', 'D', '3', 4, 0, 0, 0x7F, 0x7F, 0x7F, 0x7F, 1, 2};
    // Four 0x7F size bytes declare 268435455 body bytes against a 12-byte buffer.
    EXPECT_EQ(skip_id3v2(lying, 0), lying.size());
}

TEST(Mp3Stream, SyncSearchSkipsGarbageAndFalseSyncs) {
    std::vector<uint8_t> file = {0x00, 0xFF, 0xFB, 0x90, 0x64, 0x12};  // a lone false header
    const size_t first = file.size();
    for (int frame = 0; frame < 2; ++frame) {
        const std::vector<uint8_t> header = {0xFF, 0xFB, 0x90, 0x64};
        file.insert(file.end(), header.begin(), header.end());
        file.resize(file.size() + 417 - 4, 0x55);
    }
    size_t at = 0;
    Mp3FrameHeader header;
    // The header at offset 1 parses as valid, so rejecting it takes more than its four bytes; the
    // real frames at 6 and 423 lie exactly 417 bytes apart, as their frame_bytes says.
    ASSERT_TRUE(find_mp3_frame(file, 0, 3, at, header));
    EXPECT_EQ(at, first);
    // Passing 2 instead of 3 finds nothing in the same bytes, whose frames are all layer 3.
    EXPECT_FALSE(find_mp3_frame(file, 0, 2, at, header));
    // A buffer of 0x55 bytes never holds 0xFF, so no sync can start anywhere.
    EXPECT_FALSE(find_mp3_frame(std::vector<uint8_t>(100, 0x55), 0, 3, at, header));
}

TEST(Mp3Stream, FreeFormatAndFilesWithoutAudioAreRefused) {
    std::vector<uint8_t> free_format = {0xFF, 0xFB, 0x00, 0x64};
    free_format.resize(2000, 0);
    Mp3StreamInfo info;
    std::string error;
    // The probe gives this header its own error text instead of a generic failure, even with 2000
    // bytes behind it.
    EXPECT_FALSE(probe_mp3(free_format, 3, info, error));
    EXPECT_EQ(error, "free format stream");
    // Bytes of 7 never contain a sync, and the empty buffer has nothing to scan; both probes fail.
    EXPECT_FALSE(probe_mp3(std::vector<uint8_t>(5000, 7), 3, info, error));
    EXPECT_FALSE(probe_mp3({}, 3, info, error));
}

TEST(Mp3Stream, LayerFollowsTheFileName) {
    // Matching ignores case and any folder part; .mpg maps to 0, and a name without a dot, even
    // "mp3", maps to -1.
    EXPECT_EQ(mp3_layer_for_path("a/song.MP3"), 3);
    EXPECT_EQ(mp3_layer_for_path("x.mp2"), 2);
    EXPECT_EQ(mp3_layer_for_path("x.Mp1"), 1);
    EXPECT_EQ(mp3_layer_for_path("x.mpg"), 0);
    EXPECT_EQ(mp3_layer_for_path("x.wav"), -1);
    EXPECT_EQ(mp3_layer_for_path("mp3"), -1);
}

TEST(Mp3Stream, LameTagGivesTheExactLengthOfTheEncodedAudio) {
    lumo_test::TempDir dir;
    ASSERT_TRUE(audio_test::make_mp3(dir, "one_second.mp3", audio_test::tone(44100, 440, 8000)));
    std::vector<uint8_t> file;
    ASSERT_TRUE(read_whole_file(dir.file("one_second.mp3"), file));
    Mp3StreamInfo info;
    std::string error;
    ASSERT_TRUE(probe_mp3(file, 3, info, error)) << error;
    EXPECT_TRUE(info.tag.present);
    EXPECT_GT(info.tag.frames, 0u);
    EXPECT_GE(info.tag.encoder_delay, 0);
    // 44100 is not a multiple of 1152 (it is 38.28 frames), so frames × 1152 alone cannot produce
    // this count.
    EXPECT_EQ(info.total_samples, 44100u);
    EXPECT_EQ(mp3_duration_ms(info), 1000);
    // The file-level entry point must agree with the in-memory probe of the same bytes.
    EXPECT_EQ(LAMEMP3FileDec::file_duration_ms(dir.file("one_second.mp3")), 1000);
}

TEST(Mp3Stream, WithoutTagsTheLengthIsEstimatedFromTheBitRate) {
    lumo_test::TempDir dir;
    // The options ask for neither a Xing/LAME tag nor an ID3v2 tag, so only frame headers remain;
    // the estimate may be 100 ms off either way.
    ASSERT_TRUE(audio_test::make_mp3(dir, "bare.mp3", audio_test::tone(88200, 440, 8000), 44100,
                                     "-write_xing 0 -id3v2_version 0"));
    const int duration = LAMEMP3FileDec::file_duration_ms(dir.file("bare.mp3"));
    EXPECT_NEAR(duration, 2000, 100);
}

// An ID3v2 tag of `body_bytes` (a cover picture, say) in front of the audio.
std::vector<uint8_t> id3v2_tag(size_t body_bytes) {
    // Version byte 3, revision 0 and flags 0, then the body size as four 7-bit groups, highest
    // first: 1 << 20 becomes {0, 0x40, 0, 0}.
    std::vector<uint8_t> tag = {'I', 'D', '3', 3, 0, 0};
    for (int shift = 21; shift >= 0; shift -= 7)
        tag.push_back(static_cast<uint8_t>((body_bytes >> shift) & 0x7F));
    // A 0x55 body holds no 0xFF byte, so no false sync can appear inside the tag.
    tag.resize(tag.size() + body_bytes, 0x55);
    return tag;
}

// ru_maxrss is a high-water mark in kilobytes on Linux; it never falls, so a difference taken
// around a call bounds how far that call raised the peak.
long peak_resident_kib() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

TEST(Mp3Stream, FileDurationComesFromTheHeadersWithoutReadingTheFileWhole) {
    lumo_test::TempDir dir;
    ASSERT_TRUE(audio_test::make_mp3(dir, "one_second.mp3", audio_test::tone(44100, 440, 8000)));
    std::vector<uint8_t> song;
    ASSERT_TRUE(read_whole_file(dir.file("one_second.mp3"), song));

    // Two tags of 1 MiB each in front of the song: the audio lies far behind the first window.
    std::vector<uint8_t> tagged = id3v2_tag(1 << 20);
    const std::vector<uint8_t> second = id3v2_tag(1 << 20);
    tagged.insert(tagged.end(), second.begin(), second.end());
    // The song now starts at 2 × (10 + 1048576) = 2097172 bytes.
    tagged.insert(tagged.end(), song.begin(), song.end());
    lumo_test::write_file(dir.file("tagged.mp3"), tagged);
    EXPECT_EQ(LAMEMP3FileDec::file_duration_ms(dir.file("tagged.mp3")), 1000);

    // 1 GiB, sparse: the song's head, then nothing written. Only the head is read.
    const std::string huge = dir.file("huge.mp3");
    lumo_test::write_file(huge, song);
    // truncate extends the file to 1 GiB; the tail reads as zeros without taking disk space.
    ASSERT_EQ(0, truncate(huge.c_str(), off_t{1} << 30));
    const long peak_before = peak_resident_kib();
    // An estimate from a 1 GiB size would be far above 1000 ms, so this result must come from the
    // head of the file.
    EXPECT_EQ(LAMEMP3FileDec::file_duration_ms(huge), 1000);
    // 64 × 1024 KiB is 64 MiB, a sixteenth of the file, so reading it whole would break this
    // bound.
    EXPECT_LT(peak_resident_kib() - peak_before, 64 * 1024);
}

TEST(Mp3Stream, FileDurationRefusesWhatIsNotARegularFile) {
    lumo_test::TempDir dir;
    // Opening a FIFO for reading waits for a writer: the probe must not.
    const std::string fifo = dir.file("song.mp3");
    // The .mp3 name passes any extension check, leaving only the file type to refuse it.
    ASSERT_EQ(0, mkfifo(fifo.c_str(), 0600));
    EXPECT_EQ(LAMEMP3FileDec::file_duration_ms(fifo), 0);
    Mp3StreamInfo info;
    std::string error;
    EXPECT_FALSE(probe_mp3_file(fifo, 3, info, error));
    EXPECT_EQ(error, "not a regular file");
    // A directory gets the same error as the FIFO.
    ASSERT_EQ(0, mkdir(dir.file("folder.mp3").c_str(), 0700));
    EXPECT_FALSE(probe_mp3_file(dir.file("folder.mp3"), 3, info, error));
    EXPECT_EQ(error, "not a regular file");
    // A missing file yields 0, the same result as a refused one.
    EXPECT_EQ(LAMEMP3FileDec::file_duration_ms(dir.file("missing.mp3")), 0);
}

}  // namespace
