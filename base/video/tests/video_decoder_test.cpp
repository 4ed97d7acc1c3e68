// Video-file decoder: files made by the ffmpeg tool are decoded and compared with the tool's own
// decoding of the same file.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "lumoVideo.h"
#include "lumo_test_support.h"
#include "video_test_support.h"

namespace {

using bytes = std::vector<uint8_t>;

// The test size is half the 320x240 source in each direction. Each B,G,R picture is 160 * 120 * 3
// = 57600 bytes.
constexpr int kWidth = 160;
constexpr int kHeight = 120;
constexpr int kPictureBytes = kWidth * kHeight * 3;

// Reads a whole file of raw B,G,R pictures written by the ffmpeg tool.
std::vector<bytes> read_raw_pictures(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    std::vector<bytes> pictures;
    bytes picture(kPictureBytes);
    // The loop stops at the first short read, so a trailing partial picture is dropped. A missing
    // file gives an empty vector.
    while (file.read(reinterpret_cast<char*>(picture.data()), kPictureBytes)) {
        pictures.push_back(picture);
    }
    return pictures;
}

// Reads pictures until the end; "not ready" results are retried.
std::vector<bytes> decode_all(common_video_decode& decoder, int* last_result) {
    // A result above 0 is a picture, 0 means not ready and is retried, and below 0 is the end or
    // an error and stops the loop. The 10000-call cap bounds a decoder that never ends, and
    // last_result keeps the final read's value for the caller.
    std::vector<bytes> pictures;
    bytes picture(kPictureBytes);
    for (int calls = 0; calls < 10000; ++calls) {
        *last_result = decoder.read(picture.data(), kPictureBytes);
        if (*last_result < 0)
            break;
        if (*last_result > 0)
            pictures.push_back(picture);
    }
    return pictures;
}

class VideoDecoder : public ::testing::Test {
protected:
    void SetUp() override { lumo_video_init(); }
    void TearDown() override { lumo_video_destory(); }

    // A moving test picture of 20 frames at 10 per second, in the given container.
    std::string make_video(const std::string& name, const std::string& codec_arguments) {
        // Two seconds at 10 per second gives the 20 pictures the tests assert.
        const std::string path = folder_.file(name);
        EXPECT_TRUE(video_test::run_ffmpeg("-f lavfi -i testsrc=size=320x240:rate=10:duration=2 " +
                                           codec_arguments + " " + path));
        return path;
    }

    // The ffmpeg tool's own decoding of the file at the test size.
    std::vector<bytes> reference_pictures(const std::string& video) {
        // The reference is scaled to 160x120 as bgr24, the same byte layout the decoder is asked
        // for, so pictures compare byte for byte.
        const std::string raw = folder_.file("reference.bgr");
        EXPECT_TRUE(video_test::run_ffmpeg("-i " + video + " -vf scale=" + std::to_string(kWidth) +
                                           ":" + std::to_string(kHeight) +
                                           " -pix_fmt bgr24 -f rawvideo " + raw));
        return read_raw_pictures(raw);
    }

    lumo_test::TempDir folder_;
};

// Four containers and codecs, with the GIF made from ffmpeg's defaults. Each decoded picture must
// exceed 30 dB against the reference of the same index, so order and count both matter.
TEST_F(VideoDecoder, DecodesEveryPictureOfCommonFormats) {
    struct format_case {
        const char* file_name;
        const char* codec_arguments;
    };
    const format_case cases[] = {
        {"clip.mp4", "-c:v libx264 -pix_fmt yuv420p"},
        {"clip.flv", "-c:v flv1"},
        {"clip.avi", "-c:v mjpeg"},
        {"clip.gif", ""},
    };
    for (const format_case& c : cases) {
        SCOPED_TRACE(c.file_name);
        const std::string video = make_video(c.file_name, c.codec_arguments);
        const std::vector<bytes> expected = reference_pictures(video);
        ASSERT_EQ(expected.size(), 20u);

        std::unique_ptr<common_video_decode> decoder(
            create_comm_video_decoder(video.c_str(), kWidth, kHeight, 0));
        ASSERT_TRUE(decoder->open());
        int last_result = 0;
        const std::vector<bytes> pictures = decode_all(*decoder, &last_result);
        EXPECT_EQ(last_result, LUMO_DECODE_END);
        ASSERT_EQ(pictures.size(), expected.size());
        for (size_t index = 0; index < pictures.size(); ++index) {
            SCOPED_TRACE(index);
            EXPECT_GT(video_test::psnr_db(pictures[index], expected[index]), 30.0);
        }
        // The end stays the end.
        bytes picture(kPictureBytes);
        EXPECT_EQ(decoder->read(picture.data(), kPictureBytes), LUMO_DECODE_END);
    }
}

// With LUMO_DECODE_LOOP, 45 pictures cover two full passes and five more. Picture k is compared
// with reference k % 20, so picture 44 matches reference 4. Not-ready results are skipped without
// counting.
TEST_F(VideoDecoder, LoopingDecoderStartsAgainAtTheEnd) {
    const std::string video = make_video("loop.mp4", "-c:v libx264 -pix_fmt yuv420p");
    const std::vector<bytes> expected = reference_pictures(video);
    ASSERT_EQ(expected.size(), 20u);
    std::unique_ptr<common_video_decode> decoder(
        create_comm_video_decoder(video.c_str(), kWidth, kHeight, LUMO_DECODE_LOOP));
    ASSERT_TRUE(decoder->open());
    bytes picture(kPictureBytes);
    int pictures = 0;
    for (int calls = 0; calls < 1000 && pictures < 45; ++calls) {
        const int result = decoder->read(picture.data(), kPictureBytes);
        ASSERT_GE(result, 0);
        if (result == 0)
            continue;
        SCOPED_TRACE(pictures);
        EXPECT_GT(video_test::psnr_db(picture, expected[pictures % 20]), 30.0);
        ++pictures;
    }
    EXPECT_EQ(pictures, 45);
}

TEST_F(VideoDecoder, TruncatedFileGivesItsFirstPicturesThenTheEnd) {
    const std::string video = make_video("whole.avi", "-c:v mjpeg");
    const std::string cut = folder_.file("cut.avi");
    std::filesystem::copy_file(video, cut);
    // The file is cut to half its size, but open still succeeds. Reading then gives more than 3
    // and fewer than 20 pictures, then a negative result.
    std::filesystem::resize_file(cut, std::filesystem::file_size(video) / 2);
    std::unique_ptr<common_video_decode> decoder(
        create_comm_video_decoder(cut.c_str(), kWidth, kHeight, 0));
    ASSERT_TRUE(decoder->open());
    int last_result = 0;
    const std::vector<bytes> pictures = decode_all(*decoder, &last_result);
    EXPECT_LT(last_result, 0);
    EXPECT_GT(pictures.size(), 3u);
    EXPECT_LT(pictures.size(), 20u);
}

// A missing file, plain text, an empty file, a directory, a zero width and a negative height all
// still yield a decoder object. Only open fails, and read then gives LUMO_DECODE_ERROR. A null
// path alone makes create return null.
TEST_F(VideoDecoder, BadFilesAndSizesDoNotOpen) {
    const std::string text = folder_.file("notes.mp4");
    std::ofstream(text) << "this is not a video";
    const std::string empty = folder_.file("empty.gif");
    std::ofstream{empty};
    const std::string good = make_video("good.mp4", "-c:v libx264 -pix_fmt yuv420p");
    struct open_case {
        std::string path;
        int width, height;
    };
    const open_case cases[] = {
        {folder_.file("missing.mp4"), kWidth, kHeight},
        {text, kWidth, kHeight},
        {empty, kWidth, kHeight},
        {folder_.path().string(), kWidth, kHeight},
        {good, 0, kHeight},
        {good, kWidth, -2},
    };
    for (const open_case& c : cases) {
        SCOPED_TRACE(c.path + " " + std::to_string(c.width) + "x" + std::to_string(c.height));
        std::unique_ptr<common_video_decode> decoder(
            create_comm_video_decoder(c.path.c_str(), c.width, c.height, 0));
        ASSERT_NE(decoder, nullptr);
        EXPECT_FALSE(decoder->open());
        bytes picture(kPictureBytes);
        EXPECT_EQ(decoder->read(picture.data(), kPictureBytes), LUMO_DECODE_ERROR);
    }
    EXPECT_EQ(create_comm_video_decoder(nullptr, kWidth, kHeight, 0), nullptr);
}

// A buffer one byte short of 57600 is refused, and so is a null buffer of the right size.
TEST_F(VideoDecoder, SmallBufferIsRefused) {
    const std::string good = make_video("small.mp4", "-c:v libx264 -pix_fmt yuv420p");
    std::unique_ptr<common_video_decode> decoder(
        create_comm_video_decoder(good.c_str(), kWidth, kHeight, 0));
    ASSERT_TRUE(decoder->open());
    bytes picture(kPictureBytes - 1);
    EXPECT_EQ(decoder->read(picture.data(), kPictureBytes - 1), LUMO_DECODE_ERROR);
    EXPECT_EQ(decoder->read(nullptr, kPictureBytes), LUMO_DECODE_ERROR);
}

}  // namespace
