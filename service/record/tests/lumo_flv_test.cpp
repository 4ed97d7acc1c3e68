/*
 * Unit tests for the FLV byte builders and for key-frame detection, comparing outputs byte by byte
 * with hand-written expectations. They cover the file header, the layout and size of the metadata
 * body, and the 24-bit stamp in tag headers. They also cover AVC and AAC sequence headers and the
 * conversion of Annex-B frames into length-prefixed NAL units. The last tests check media_body's
 * capacity limit and the NAL types that make a key frame for each codec.
 */
#include "lumo_flv.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "lumo_media_frame.h"

namespace {

// Reads an 8-byte big-endian double, the inverse of AmfWriter::number.
double read_amf_number(const uint8_t* p) {
    uint64_t bits = 0;
    for (int i = 0; i < 8; ++i)
        bits = (bits << 8) | p[i];
    double value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

TEST(FlvFormat, FileHeaderAndFirstPreviousTagSize) {
    const std::vector<uint8_t> expected = {'F', 'L', 'V', 1, 5, 0, 0, 0, 9, 0, 0, 0, 0};
    EXPECT_EQ(lumo_flv::file_header(), expected);
}

TEST(FlvFormat, MetadataBodyHasElevenEntriesIn244Bytes) {
    const std::vector<uint8_t> body = lumo_flv::metadata_body(12.5, 4096);
    ASSERT_EQ(body.size(), 244u);
    // These 18 bytes are the string marker, the name length 10, "onMetaData", the ECMA array
    // marker and the count 11.
    const uint8_t head[] = {2,   0,   10,  'o', 'n', 'M', 'e', 't', 'a',
                            'D', 'a', 't', 'a', 8,   0,   0,   0,   11};
    EXPECT_EQ(std::memcmp(body.data(), head, sizeof head), 0);
    // "duration" comes first: name length, name, number marker, value.
    EXPECT_EQ(body[18], 0);
    EXPECT_EQ(body[19], 8);
    EXPECT_EQ(std::memcmp(&body[20], "duration", 8), 0);
    EXPECT_EQ(body[28], 0);
    EXPECT_DOUBLE_EQ(read_amf_number(&body[29]), 12.5);
    // "filesize" is the last entry, before the end marker 00 00 09.
    EXPECT_EQ(std::memcmp(&body[244 - 3 - 9 - 8], "filesize", 8), 0);
    EXPECT_DOUBLE_EQ(read_amf_number(&body[244 - 3 - 8]), 4096.0);
    EXPECT_EQ(body[241], 0);
    EXPECT_EQ(body[242], 0);
    EXPECT_EQ(body[243], 9);
    // "stereo" is a boolean true.
    const std::string text(body.begin(), body.end());
    const size_t stereo = text.find("stereo");
    ASSERT_NE(stereo, std::string::npos);
    // stereo + 6 is the boolean marker 1, and stereo + 7 is the value 1 for true.
    EXPECT_EQ(body[stereo + 6], 1);
    EXPECT_EQ(body[stereo + 7], 1);
}

TEST(FlvFormat, TagHeaderKeepsLow24BitsOfTheTimestamp) {
    struct Case {
        uint32_t stamp;
        uint8_t b4, b5, b6;
    } cases[] = {{0, 0, 0, 0},
                 {0x00FFFFFF, 0xFF, 0xFF, 0xFF},
                 {0x01000000, 0, 0, 0},
                 {0x01234567, 0x23, 0x45, 0x67}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stamp);
        uint8_t out[11];
        lumo_flv::write_tag_header(out, lumo_flv::kTagVideo, 0x010203, c.stamp);
        // 9 is the video tag type, and 1 2 3 is the body size 0x010203.
        const uint8_t expected[] = {9, 1, 2, 3, c.b4, c.b5, c.b6, 0, 0, 0, 0};
        EXPECT_EQ(std::memcmp(out, expected, 11), 0);
    }
}

TEST(FlvFormat, VideoSequenceHeaderTakesProfileAfterTheNalHeader) {
    const uint8_t sps[] = {0x67, 0x42, 0xC0, 0x1E, 0xAA, 0xBB};
    const uint8_t pps[] = {0x68, 0xCE, 0x3C, 0x80};
    const std::vector<uint8_t> body = lumo_flv::video_sequence_body(sps, 6, pps, 4);
    // The profile bytes 42 C0 1E come from sps[1..3], not from sps[0], which is the NAL header.
    const std::vector<uint8_t> expected = {0x17, 0,    0, 0, 0,    1,    0x42, 0xC0, 0x1E,
                                           0xFF, 0xE1, 0, 6, 0x67, 0x42, 0xC0, 0x1E, 0xAA,
                                           0xBB, 1,    0, 4, 0x68, 0xCE, 0x3C, 0x80};
    EXPECT_EQ(body, expected);
    // 16 fixed bytes: 11 before the SPS length, 2 for that length, 1 for the PPS count and 2 for
    // the PPS length.
    EXPECT_EQ(body.size(), 6u + 4u + 16u);
    // An SPS of 3 bytes has no sps[3] and is refused.
    EXPECT_TRUE(lumo_flv::video_sequence_body(sps, 3, pps, 4).empty());
}

TEST(FlvFormat, AudioSequenceHeaderCarriesTheEncoderConfig) {
    const uint8_t asc[] = {0x12, 0x08};
    const std::vector<uint8_t> expected = {0xAF, 0, 0x12, 0x08};
    EXPECT_EQ(lumo_flv::audio_sequence_body(asc, 2), expected);
}

TEST(FlvFormat, VideoSequenceHeaderOfAKeyFrameTakesItsOwnParameterSets) {
    // The AUD is ignored, and the SPS and PPS are cut out without their start codes across a mix
    // of 4- and 3-byte start codes.
    const std::vector<uint8_t> key_frame = {0, 0, 0, 1,    0x09, 0xF0,                    // AUD
                                            0, 0, 0, 1,    0x67, 0x64, 0x00, 0x15, 0xAC,  // SPS
                                            0, 0, 1, 0x68, 0xEB, 0xE3,                    // PPS
                                            0, 0, 1, 0x65, 0x88, 0x84};                   // IDR
    const uint8_t sps[] = {0x67, 0x64, 0x00, 0x15, 0xAC};
    const uint8_t pps[] = {0x68, 0xEB, 0xE3};
    EXPECT_EQ(lumo_flv::video_sequence_body_of(key_frame.data(), key_frame.size()),
              lumo_flv::video_sequence_body(sps, sizeof sps, pps, sizeof pps));
    const std::vector<uint8_t> idr_only = {0, 0, 0, 1, 0x65, 0x88, 0x84};
    // With no parameter sets at all there is no header.
    EXPECT_TRUE(lumo_flv::video_sequence_body_of(idr_only.data(), idr_only.size()).empty());
    // The first 15 bytes hold only the AUD and the SPS, so the missing PPS means no header.
    const std::vector<uint8_t> sps_only(key_frame.begin(), key_frame.begin() + 15);
    EXPECT_TRUE(lumo_flv::video_sequence_body_of(sps_only.data(), sps_only.size()).empty());
}

TEST(FlvFormat, VideoBodiesHoldLengthPrefixedNalUnitsWithoutStartCodes) {
    const struct {
        const char* name;
        std::vector<uint8_t> frame;
        bool key;
        std::vector<uint8_t> body;
    } cases[] = {
        {"one NAL unit after a 4-byte start code",
         {0, 0, 0, 1, 0x65, 0x88},
         true,
         {0x17, 1, 0, 0, 0, 0, 0, 0, 2, 0x65, 0x88}},
        {"three units, 4- and 3-byte start codes",
         {0, 0, 0, 1, 0x67, 0x42, 0, 0, 1, 0x68, 0xCE, 0, 0, 1, 0x65, 0x88, 0x80},
         true,
         {0x17, 1, 0, 0,    0,    0, 0, 0, 2, 0x67, 0x42, 0,
          0,    0, 2, 0x68, 0xCE, 0, 0, 0, 3, 0x65, 0x88, 0x80}},
        {"inter frame", {0, 0, 1, 0x41, 0x9A}, false, {0x27, 1, 0, 0, 0, 0, 0, 0, 2, 0x41, 0x9A}},
        {"no start code: one unit",
         {0x41, 0x9A},
         false,
         {0x27, 1, 0, 0, 0, 0, 0, 0, 2, 0x41, 0x9A}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // 64 bytes is ample for every case; the result is cut to the returned size.
        std::vector<uint8_t> out(64);
        const size_t size = lumo_flv::media_body(out.data(), out.size(), true, c.key,
                                                 c.frame.data(), c.frame.size());
        out.resize(size);
        EXPECT_EQ(out, c.body);
    }
}

TEST(FlvFormat, MediaBodiesAndTheTagBufferLimit) {
    std::vector<uint8_t> out(64);
    const uint8_t aac[] = {0x21, 0x10, 0x05};
    // Audio adds 2 bytes, 0xAF and packet type 1, so 3 bytes of AAC give 5.
    ASSERT_EQ(lumo_flv::media_body(out.data(), out.size(), false, false, aac, 3), 5u);
    const std::vector<uint8_t> audio = {0xAF, 1, 0x21, 0x10, 0x05};
    EXPECT_TRUE(std::equal(audio.begin(), audio.end(), out.begin()));

    // 512 KiB gives 524288 bytes of capacity.
    std::vector<uint8_t> buffer(512 * 1024);
    std::vector<uint8_t> frame(524287, 0);
    // A frame of zeros has no start code and stays one unit: 5 head + 4 length + 524279 = 524288,
    // an exact fit.
    EXPECT_EQ(lumo_flv::media_body(buffer.data(), buffer.size(), true, false, frame.data(), 524279),
              buffer.size());
    // One byte more exceeds the capacity and gives 0.
    EXPECT_EQ(lumo_flv::media_body(buffer.data(), buffer.size(), true, false, frame.data(), 524280),
              0u);
    // Audio fits up to 524288 − 2 = 524286 bytes, and 524287 gives 0.
    EXPECT_EQ(
        lumo_flv::media_body(buffer.data(), buffer.size(), false, false, frame.data(), 524286),
        buffer.size());
    EXPECT_EQ(
        lumo_flv::media_body(buffer.data(), buffer.size(), false, false, frame.data(), 524287), 0u);
}

TEST(KeyFrame, NalTypesAfterStartCodes) {
    struct Case {
        std::vector<uint8_t> bytes;
        bool h264;
        bool h265;
    } cases[] = {
        {{0, 0, 0, 1, 0x65}, true, false},        // IDR slice, 4-byte start code
        {{0, 0, 1, 0x67, 0x42}, true, false},     // SPS, 3-byte start code
        {{0, 0, 0, 1, 0x21}, false, false},       // non-IDR slice
        {{0x65, 0x88}, true, false},              // no start code
        {{0, 0, 0, 1}, false, false},             // nothing after the start code
        {{0, 0, 0, 1, 0x26, 0x01}, false, true},  // H.265 IDR_W_RADL (19)
        {{0, 0, 1, 0x40, 0x01}, false, true},     // H.265 VPS (32)
        {{0, 0, 1, 0x02, 0x01}, false, false},    // H.265 trailing picture (1)
    };
    // Each byte string is checked as H.264, as H.265 and as audio. Without a start code, 65 88 is
    // read from its first byte, and a bare 00 00 00 01 has no type to read.
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.bytes));
        EXPECT_EQ(lumo_is_key_frame(LUMO_KIND_H264, c.bytes.data(), c.bytes.size()), c.h264);
        EXPECT_EQ(lumo_is_key_frame(LUMO_KIND_H265, c.bytes.data(), c.bytes.size()), c.h265);
        EXPECT_FALSE(lumo_is_key_frame(LUMO_KIND_AUDIO, c.bytes.data(), c.bytes.size()));
    }
}

}  // namespace
