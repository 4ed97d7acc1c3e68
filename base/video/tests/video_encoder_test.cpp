// H.264 encoder: pictures of the test-pattern camera are encoded, decoded again with libavcodec
// and compared; the stream's structure (key frames, parameter sets) is checked NAL by NAL.
#include <gtest/gtest.h>
#include <libyuv.h>

#include <memory>
#include <span>
#include <vector>

#include "annexb.h"
#include "lumoVideo.h"
#include "test_pattern.h"
#include "video_test_support.h"

namespace {

using lumo_video::nal_type;
using lumo_video::split_annexb;
using bytes = std::vector<uint8_t>;

// One encoder setup, run against 60 test-pattern pictures.
struct encode_case {
    const char* name;
    int size_code;
    int bit_rate_bps;
    int level;
    int gop_length;
    int frame_rate_fps;
};

// At 20 per second, a GOP of 20 gives one key frame per second and a GOP of 10 gives two. The 60
// pictures span three seconds.
constexpr encode_case kCases[] = {
    {"local 480x360", LUMO_SIZE_360P, 600000, LUMO_H264_LEVEL_STRONG_CPU, 20, 20},
    {"small 176x144", LUMO_SIZE_QCIF, 200000, LUMO_H264_LEVEL_WEAK_CPU, 10, 20},
};
constexpr int kPictureCount = 60;

// Returns the list position, which the camera tests require to equal the device id, and -1 when
// there is no test-pattern camera.
int pattern_camera_id() {
    std::vector<lumo_camera_info> cameras(64);
    const int count = lumo_camera_list(cameras.data(), int(cameras.size()));
    for (int id = 0; id < count && id < int(cameras.size()); ++id) {
        if (cameras[id].kind == LUMO_CAMERA_TEST_PATTERN)
            return id;
    }
    return -1;
}

// What an encoder made of the camera's pictures.
struct encoded_run {
    std::vector<bytes> pictures_i420;  // the encoder's input
    // Indexes line up with pictures_i420, so access unit k is the encoding of input k.
    std::vector<bytes> access_units;   // its output, one per input (empty when none came)
    bytes sps;
    bytes pps;
};

// The camera is always opened at 360P, and each picture is scaled by PicScale3 to the case's size
// as I420. That buffer is width * height * 3 / 2 bytes, which for QCIF is 38016. Header blocks are
// fetched after all 60 encodes.
encoded_run encode_pattern_camera(const encode_case& setup) {
    encoded_run run;
    std::unique_ptr<Camera> camera(create_camera());
    EXPECT_TRUE(camera->open(LUMO_SIZE_360P, pattern_camera_id(), setup.frame_rate_fps));
    std::unique_ptr<H264Encoder> encoder(create_H264Encoder(setup.bit_rate_bps));
    EXPECT_TRUE(encoder->init(setup.size_code, setup.frame_rate_fps, setup.gop_length, setup.level,
                              LUMO_H264_SENDING));
    const lumo_picture_size size = lumo_size_of_code(setup.size_code);
    auto frame = std::make_unique<lumo_frame_record>();
    for (int index = 0; index < kPictureCount; ++index) {
        EXPECT_NE(camera->grab(frame.get()), 0);
        bytes i420(size_t(size.width) * size.height * 3 / 2);
        EXPECT_EQ(PicScale3(frame->picture, i420.data(), LUMO_CAMERA_WIDTH, LUMO_CAMERA_HEIGHT,
                            size.width, size.height),
                  0);
        unsigned char* out = nullptr;
        int out_len = 0;
        const bool produced = encoder->encode(i420.data(), LUMO_PICTURE_I420, &out, &out_len);
        run.pictures_i420.push_back(std::move(i420));
        // The output is copied right away, so the run does not depend on how long the encoder
        // keeps that memory.
        run.access_units.push_back(produced ? bytes(out, out + out_len) : bytes());
    }
    unsigned char* sps = nullptr;
    unsigned char* pps = nullptr;
    int sps_len = 0;
    int pps_len = 0;
    EXPECT_EQ(encoder->get_headers(&sps, &sps_len, &pps, &pps_len), 0);
    run.sps.assign(sps, sps + sps_len);
    run.pps.assign(pps, pps + pps_len);
    return run;
}

bool has_nal(const bytes& access_unit, uint8_t type) {
    for (auto nal : split_annexb(access_unit)) {
        if (nal_type(nal) == type)
            return true;
    }
    return false;
}

// Gives the first NAL of the type, or an empty vector when there is none. Comparing it with
// run_.sps means the header blocks must carry no start code.
bytes nal_bytes(const bytes& access_unit, uint8_t type) {
    for (auto nal : split_annexb(access_unit)) {
        if (nal_type(nal) == type)
            return bytes(nal.begin(), nal.end());
    }
    return {};
}

// Reads the fields of a baseline SPS up to the frame size (emulation prevention removed).
class sps_reader {
public:
    // Byte 0, the NAL header, is skipped. A 3 after two zero bytes is emulation prevention and is
    // dropped, so 00 00 03 01 reads as 00 00 01. The i >= 3 bound keeps the header byte out of
    // that zero check.
    explicit sps_reader(const bytes& nal) {
        for (size_t i = 1; i < nal.size(); ++i) {
            if (i >= 3 && nal[i] == 3 && nal[i - 1] == 0 && nal[i - 2] == 0)
                continue;
            rbsp_.push_back(nal[i]);
        }
    }
    // Reads bits most significant first and advances position_. Reads past the end give zero bits,
    // so bits(3) on a byte 101xxxxx returns 5.
    uint32_t bits(int count) {
        uint32_t value = 0;
        for (int i = 0; i < count; ++i, ++position_) {
            const size_t byte = position_ / 8;
            const int bit = byte < rbsp_.size() ? (rbsp_[byte] >> (7 - position_ % 8)) & 1 : 0;
            value = (value << 1) | uint32_t(bit);
        }
        return value;
    }
    // Unsigned Exp-Golomb: count leading zeros, consume the 1, then add that many bits. For 00111
    // that is two zeros, so 3 + 0b11 = 6.
    uint32_t golomb() {
        int zeros = 0;
        while (bits(1) == 0 && zeros < 32)
            ++zeros;
        return (1u << zeros) - 1 + bits(zeros);
    }

private:
    bytes rbsp_;
    size_t position_ = 0;
};

struct sps_fields {
    uint32_t profile_idc;
    uint32_t width;
    uint32_t height;
};

// Only the baseline field order is followed; fields other profiles add are not read. Crop offsets
// count in 2-pixel units. For 360P, 30 macroblocks give 480, and 23 units give 368, less 2 * 4
// bottom crop for 360.
sps_fields parse_baseline_sps(const bytes& sps) {
    sps_reader reader(sps);
    sps_fields fields{};
    fields.profile_idc = reader.bits(8);
    reader.bits(16);  // constraint flags, level_idc
    reader.golomb();  // seq_parameter_set_id
    reader.golomb();  // log2_max_frame_num_minus4
    const uint32_t poc_type = reader.golomb();
    if (poc_type == 0)
        reader.golomb();  // log2_max_pic_order_cnt_lsb_minus4
    reader.golomb();      // max_num_ref_frames
    reader.bits(1);       // gaps_in_frame_num_value_allowed_flag
    const uint32_t width_mbs = reader.golomb() + 1;
    const uint32_t height_units = reader.golomb() + 1;
    const uint32_t frame_mbs_only = reader.bits(1);
    if (!frame_mbs_only)
        reader.bits(1);
    reader.bits(1);  // direct_8x8_inference_flag
    uint32_t crop[4] = {0, 0, 0, 0};
    if (reader.bits(1)) {
        for (uint32_t& edge : crop)
            edge = reader.golomb();
    }
    fields.width = width_mbs * 16 - 2 * (crop[0] + crop[1]);
    // When frame_mbs_only is 0 the units are field pairs, so the height doubles.
    fields.height = height_units * 16 * (2 - frame_mbs_only) - 2 * (crop[2] + crop[3]);
    return fields;
}

// Prefixes the four-byte Annex B start code so single NALs can be concatenated into a decodable
// stream.
bytes with_start_code(const bytes& nal) {
    bytes stream = {0, 0, 0, 1};
    stream.insert(stream.end(), nal.begin(), nal.end());
    return stream;
}

// The I420 planes are Y, then U and V at a quarter size each, with half-width strides. libyuv's
// RGB24 is B,G,R in memory, the layout read_test_pattern_number reads.
bytes i420_to_bgr(const bytes& i420, int width, int height) {
    bytes bgr(size_t(width) * height * 3);
    const uint8_t* y = i420.data();
    const uint8_t* u = y + width * height;
    const uint8_t* v = u + width * height / 4;
    libyuv::I420ToRGB24(y, width, u, width / 2, v, width / 2, bgr.data(), width * 3, width, height);
    return bgr;
}

class VideoEncoderRun : public ::testing::TestWithParam<encode_case> {
protected:
    void SetUp() override {
        lumo_video_init();
        // The whole 60-picture encode runs again for every test and every case.
        run_ = encode_pattern_camera(GetParam());
    }
    void TearDown() override { lumo_video_destory(); }
    encoded_run run_;
};

// Every input must yield its access unit on the same call, with no delayed output.
TEST_P(VideoEncoderRun, EveryPictureGivesItsAccessUnitAtOnce) {
    for (size_t index = 0; index < run_.access_units.size(); ++index) {
        SCOPED_TRACE(index);
        EXPECT_FALSE(run_.access_units[index].empty());
        EXPECT_TRUE(has_nal(run_.access_units[index], lumo_video::kNalTypeIdr) ||
                    has_nal(run_.access_units[index], lumo_video::kNalTypeSlice));
    }
}

TEST_P(VideoEncoderRun, DecodedPicturesMatchTheCameraPicturesInOrder) {
    const lumo_picture_size size = lumo_size_of_code(GetParam().size_code);
    video_test::h264_decoder decoder;
    double psnr_sum = 0;
    int previous_number = -1;
    for (size_t index = 0; index < run_.access_units.size(); ++index) {
        SCOPED_TRACE(index);
        bytes decoded;
        const bytes& unit = run_.access_units[index];
        ASSERT_TRUE(decoder.decode(unit.data(), int(unit.size()), &decoded));
        ASSERT_EQ(decoder.width(), size.width);
        ASSERT_EQ(decoder.height(), size.height);
        const double psnr = video_test::psnr_db(decoded, run_.pictures_i420[index]);
        EXPECT_GT(psnr, 26.0);
        psnr_sum += psnr;
        // The picture numbers drawn by the camera come back one after the other: nothing was
        // dropped, repeated or reordered on the way.
        const bytes bgr = i420_to_bgr(decoded, size.width, size.height);
        const int number =
            lumo_video::read_test_pattern_number(bgr.data(), size.width, size.height);
        ASSERT_GE(number, 0);
        if (previous_number >= 0) {
            EXPECT_EQ(number, previous_number + 1);
        }
        previous_number = number;
    }
    // Besides the 26 dB floor per picture, the mean across the run must exceed 32 dB.
    EXPECT_GT(psnr_sum / double(run_.access_units.size()), 32.0);
}

TEST_P(VideoEncoderRun, KeyFramesComeExactlyEveryGopWithParameterSets) {
    const int gop = GetParam().gop_length;
    for (size_t index = 0; index < run_.access_units.size(); ++index) {
        SCOPED_TRACE(index);
        const bytes& unit = run_.access_units[index];
        // Key frames fall where index % gop is 0, so with a GOP of 10 that is 0, 10, ..., 50. An
        // SPS must appear exactly with each IDR, and key frames must repeat the header blocks byte
        // for byte.
        const bool key = index % size_t(gop) == 0;
        EXPECT_EQ(has_nal(unit, lumo_video::kNalTypeIdr), key);
        EXPECT_EQ(has_nal(unit, lumo_video::kNalTypeSps), key);
        if (key) {
            EXPECT_EQ(nal_bytes(unit, lumo_video::kNalTypeSps), run_.sps);
            EXPECT_EQ(nal_bytes(unit, lumo_video::kNalTypePps), run_.pps);
        }
    }
}

TEST_P(VideoEncoderRun, HeaderBlocksAreBaselineParameterSetsOfThePictureSize) {
    const lumo_picture_size size = lumo_size_of_code(GetParam().size_code);
    ASSERT_FALSE(run_.sps.empty());
    ASSERT_FALSE(run_.pps.empty());
    // 0x67 is an SPS NAL header of reference priority 3, and 0x68 a PPS. A profile_idc of 66 is
    // Baseline.
    EXPECT_EQ(run_.sps[0], 0x67);
    EXPECT_EQ(run_.pps[0], 0x68);
    const sps_fields fields = parse_baseline_sps(run_.sps);
    EXPECT_EQ(fields.profile_idc, 66u);
    EXPECT_EQ(fields.width, uint32_t(size.width));
    EXPECT_EQ(fields.height, uint32_t(size.height));

    // A decoder given only the header blocks decodes the key frame without its own copies.
    bytes stream = with_start_code(run_.sps);
    const bytes pps = with_start_code(run_.pps);
    stream.insert(stream.end(), pps.begin(), pps.end());
    // The first access unit's own SPS and PPS are left out, so decoding relies on the header
    // blocks alone.
    for (auto nal : split_annexb(run_.access_units[0])) {
        const uint8_t type = nal_type(nal);
        if (type == lumo_video::kNalTypeSps || type == lumo_video::kNalTypePps)
            continue;
        const bytes unit = with_start_code(bytes(nal.begin(), nal.end()));
        stream.insert(stream.end(), unit.begin(), unit.end());
    }
    video_test::h264_decoder decoder;
    bytes decoded;
    ASSERT_TRUE(decoder.decode(stream.data(), int(stream.size()), &decoded));
    EXPECT_GT(video_test::psnr_db(decoded, run_.pictures_i420[0]), 26.0);
}

TEST_P(VideoEncoderRun, BitRateStaysNearTheTarget) {
    size_t total_bytes = 0;
    for (const bytes& unit : run_.access_units)
        total_bytes += unit.size();
    // The run lasts pictures divided by rate, here 60 / 20 = 3 s. For 600000 bit/s that expects
    // about 225000 bytes, and 0.4 to 1.6 times the target passes.
    const double seconds = double(run_.access_units.size()) / GetParam().frame_rate_fps;
    const double bit_rate_bps = double(total_bytes) * 8.0 / seconds;
    EXPECT_GT(bit_rate_bps, GetParam().bit_rate_bps * 0.4);
    EXPECT_LT(bit_rate_bps, GetParam().bit_rate_bps * 1.6);
}

// Test names use the first five characters of each case name, "local" and "small".
INSTANTIATE_TEST_SUITE_P(Sizes, VideoEncoderRun, ::testing::ValuesIn(kCases), [](const auto& info) {
    return std::string(info.param.name).substr(0, 5);
});

// All three planes are filled with 128, a flat mid-grey picture.
bytes grey_i420(lumo_picture_size size) {
    return bytes(size_t(size.width) * size.height * 3 / 2, 128);
}

// With equal settings, an encoder made for LUMO_H264_HEADER_PROBE must give the same SPS and PPS
// as a sending one. Its encode returns false and sets out_len from -1 to 0.
TEST(VideoH264Encoder, HeaderProbeGivesTheSendingEncodersBlocksButEncodesNothing) {
    std::unique_ptr<H264Encoder> sender(create_H264Encoder(600000));
    std::unique_ptr<H264Encoder> probe(create_H264Encoder(600000));
    ASSERT_TRUE(sender->init(LUMO_SIZE_QCIF, 20, 40, lumo_h264enc_level(), LUMO_H264_SENDING));
    ASSERT_TRUE(probe->init(LUMO_SIZE_QCIF, 20, 40, lumo_h264enc_level(), LUMO_H264_HEADER_PROBE));
    unsigned char *sps[2], *pps[2];
    int sps_len[2], pps_len[2];
    ASSERT_EQ(sender->get_headers(&sps[0], &sps_len[0], &pps[0], &pps_len[0]), 0);
    ASSERT_EQ(probe->get_headers(&sps[1], &sps_len[1], &pps[1], &pps_len[1]), 0);
    EXPECT_EQ(bytes(sps[0], sps[0] + sps_len[0]), bytes(sps[1], sps[1] + sps_len[1]));
    EXPECT_EQ(bytes(pps[0], pps[0] + pps_len[0]), bytes(pps[1], pps[1] + pps_len[1]));

    bytes picture = grey_i420(lumo_size_of_code(LUMO_SIZE_QCIF));
    unsigned char* out = nullptr;
    int out_len = -1;
    EXPECT_FALSE(probe->encode(picture.data(), LUMO_PICTURE_I420, &out, &out_len));
    EXPECT_EQ(out_len, 0);
}

// A GOP of 100 leaves picture 0 as the only natural key frame in five. The request before picture
// 3 must make that picture an IDR, and picture 4 must not be one.
TEST(VideoH264Encoder, RequestedKeyFrameComesNext) {
    std::unique_ptr<H264Encoder> encoder(create_H264Encoder(300000));
    ASSERT_TRUE(encoder->init(LUMO_SIZE_QCIF, 20, 100, 2, LUMO_H264_SENDING));
    bytes picture = grey_i420(lumo_size_of_code(LUMO_SIZE_QCIF));
    unsigned char* out = nullptr;
    int out_len = 0;
    for (int index = 0; index < 5; ++index) {
        if (index == 3)
            encoder->request_key_frame();
        ASSERT_TRUE(encoder->encode(picture.data(), LUMO_PICTURE_I420, &out, &out_len));
        EXPECT_EQ(has_nal(bytes(out, out + out_len), lumo_video::kNalTypeIdr),
                  index == 0 || index == 3)
            << index;
    }
}

// A bit rate of 0 or less gives no encoder. Before init, encode fails and get_headers returns -1.
TEST(VideoH264Encoder, BadArgumentsAreRefused) {
    EXPECT_EQ(create_H264Encoder(0), nullptr);
    EXPECT_EQ(create_H264Encoder(-5), nullptr);
    std::unique_ptr<H264Encoder> encoder(create_H264Encoder(300000));
    bytes picture = grey_i420(lumo_size_of_code(LUMO_SIZE_QCIF));
    unsigned char* out = nullptr;
    int out_len = 0;
    unsigned char* block = nullptr;
    int block_len = 0;
    EXPECT_FALSE(encoder->encode(picture.data(), LUMO_PICTURE_I420, &out, &out_len));
    EXPECT_EQ(encoder->get_headers(&block, &block_len, &block, &block_len), -1);

    struct init_case {
        int frame_rate_fps, gop_length, purpose;
    };
    for (const init_case& bad :
         {init_case{0, 20, 0}, init_case{61, 20, 0}, init_case{20, 0, 0}, init_case{20, 20, 2}}) {
        // The trace packs a case into one number, so {61, 20, 0} shows as 61200.
        SCOPED_TRACE(bad.frame_rate_fps * 1000 + bad.gop_length * 10 + bad.purpose);
        EXPECT_FALSE(
            encoder->init(LUMO_SIZE_QCIF, bad.frame_rate_fps, bad.gop_length, 2, bad.purpose));
    }
    // The failed inits do not stop a later valid init of the same object. Afterwards, picture
    // format 2 and null pointers are refused.
    ASSERT_TRUE(encoder->init(LUMO_SIZE_QCIF, 20, 20, 2, LUMO_H264_SENDING));
    EXPECT_FALSE(encoder->encode(picture.data(), 2, &out, &out_len));
    EXPECT_FALSE(encoder->encode(nullptr, LUMO_PICTURE_I420, &out, &out_len));
    EXPECT_FALSE(encoder->encode(picture.data(), LUMO_PICTURE_I420, nullptr, &out_len));
    EXPECT_TRUE(encoder->encode(picture.data(), LUMO_PICTURE_I420, &out, &out_len));
}

// Every level from -3 to 9 is accepted by init. After these runs, lumo_h264enc_level still reports
// LUMO_H264_LEVEL_MEDIUM_CPU.
TEST(VideoH264Encoder, LevelOutsideTheScaleIsClampedNotRefused) {
    for (int level : {-3, 0, 1, 2, 3, 9}) {
        SCOPED_TRACE(level);
        std::unique_ptr<H264Encoder> encoder(create_H264Encoder(300000));
        EXPECT_TRUE(encoder->init(LUMO_SIZE_QCIF, 20, 20, level, LUMO_H264_SENDING));
    }
    EXPECT_EQ(lumo_h264enc_level(), LUMO_H264_LEVEL_MEDIUM_CPU);
}

}  // namespace
