// Scaling and conversion against OpenCV and the BT.601 formulas.
#include <gtest/gtest.h>

#include <opencv2/imgproc.hpp>
#include <vector>

#include "lumoVideo.h"
#include "video_test_support.h"

namespace {

using bytes = std::vector<uint8_t>;

// A smooth picture with detail in every channel.
bytes gradient_picture(int width, int height) {
    // Because x < width and y < height, each channel stays below 255 before the uint8_t
    // conversion.
    bytes picture(size_t(width) * height * 3);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            uint8_t* pixel = &picture[(size_t(y) * width + x) * 3];
            pixel[0] = uint8_t(x * 255 / width);
            pixel[1] = uint8_t(y * 255 / height);
            pixel[2] = uint8_t((x + y) * 255 / (width + height));
        }
    }
    return picture;
}

// Limited-range BT.601 luma of a B,G,R pixel.
double bt601_luma(const uint8_t* bgr) {
    // Black gives 16 and white gives 16 + (65.481+128.553+24.966) = 235.
    return 16.0 + (65.481 * bgr[2] + 128.553 * bgr[1] + 24.966 * bgr[0]) / 255.0;
}

struct size_case {
    int src_width, src_height, dst_width, dst_height;
};
// The sizes cover shrinking, the same size, an aspect change to 80x80, growing the height only,
// enlarging 176x144 and an odd 333x201 source.
constexpr size_case kSizes[] = {
    {480, 360, 176, 144}, {480, 360, 480, 360}, {480, 360, 80, 80},
    {480, 360, 480, 400}, {176, 144, 480, 360}, {333, 201, 64, 48},
};

TEST(VideoScale, Bgr24ScalingMatchesOpenCv) {
    for (const size_case& c : kSizes) {
        SCOPED_TRACE(testing::Message() << c.src_width << "x" << c.src_height << " -> "
                                        << c.dst_width << "x" << c.dst_height);
        bytes source = gradient_picture(c.src_width, c.src_height);
        bytes scaled(size_t(c.dst_width) * c.dst_height * 3);
        ASSERT_EQ(PicScale_bgr242bgr24(source.data(), scaled.data(), c.src_width, c.src_height,
                                       c.dst_width, c.dst_height),
                  0);
        // The Mat wraps source's bytes without copying; CV_8UC3 matches the packed B, G, R layout.
        const cv::Mat source_mat(c.src_height, c.src_width, CV_8UC3, source.data());
        cv::Mat reference;
        // Only the width chooses the interpolation, so 480x360 to 480x400 uses INTER_LINEAR.
        const bool shrinking = c.dst_width < c.src_width;
        cv::resize(source_mat, reference, cv::Size(c.dst_width, c.dst_height), 0, 0,
                   shrinking ? cv::INTER_AREA : cv::INTER_LINEAR);
        EXPECT_GT(video_test::psnr_db(scaled.data(), reference.data, scaled.size()), 35.0);
    }
}

// A width of 97 gives rows of 291 bytes, so a copy that assumed padded rows would not match.
TEST(VideoScale, SameSizeBgr24IsAnExactCopy) {
    bytes source = gradient_picture(97, 31);
    bytes copy(source.size());
    ASSERT_EQ(PicScale_bgr242bgr24(source.data(), copy.data(), 97, 31, 97, 31), 0);
    EXPECT_EQ(copy, source);
}

TEST(VideoScale, I420ConversionFollowsBt601) {
    for (const size_case& c : kSizes) {
        SCOPED_TRACE(testing::Message() << c.src_width << "x" << c.src_height << " -> "
                                        << c.dst_width << "x" << c.dst_height);
        bytes source = gradient_picture(c.src_width, c.src_height);
        const size_t luma_bytes = size_t(c.dst_width) * c.dst_height;
        // I420 holds a full-size Y plane followed by U and V at half width and half height, which
        // is w·h·3/2 bytes.
        bytes i420(luma_bytes * 3 / 2);
        ASSERT_EQ(PicScale3(source.data(), i420.data(), c.src_width, c.src_height, c.dst_width,
                            c.dst_height),
                  0);
        // Reference: scale with OpenCV, then the luma formula per pixel.
        const cv::Mat source_mat(c.src_height, c.src_width, CV_8UC3, source.data());
        cv::Mat reference;
        cv::resize(source_mat, reference, cv::Size(c.dst_width, c.dst_height), 0, 0,
                   c.dst_width < c.src_width ? cv::INTER_AREA : cv::INTER_LINEAR);
        bytes expected_luma(luma_bytes);
        for (size_t i = 0; i < luma_bytes; ++i) {
            expected_luma[i] = uint8_t(std::lround(bt601_luma(reference.data + i * 3)));
        }
        // Only the luma plane is compared against the reference.
        EXPECT_GT(video_test::psnr_db(i420.data(), expected_luma.data(), luma_bytes), 35.0);
    }
}

TEST(VideoScale, I420OfUniformColoursIsExact) {
    struct colour_case {
        uint8_t b, g, r, y, u, v;
    };
    // The expected Y values follow bt601_luma. Red (0,0,255) gives 16 + 65.481 ≈ 81.5, within 1 of
    // 82. Blue gives 16 + 24.966 ≈ 41.
    const colour_case cases[] = {{0, 0, 0, 16, 128, 128},
                                 {255, 255, 255, 235, 128, 128},
                                 {0, 0, 255, 82, 90, 240},
                                 {255, 0, 0, 41, 240, 110}};
    for (const colour_case& c : cases) {
        SCOPED_TRACE(int(c.y));
        bytes source(64 * 48 * 3);
        for (size_t i = 0; i < source.size(); i += 3) {
            source[i] = c.b;
            source[i + 1] = c.g;
            source[i + 2] = c.r;
        }
        bytes i420(32 * 24 * 3 / 2);
        ASSERT_EQ(PicScale3(source.data(), i420.data(), 64, 48, 32, 24), 0);
        EXPECT_NEAR(i420[0], c.y, 1);
        // U starts at 32·24 = 768 and V at 768 + 16·12 = 960. The V plane ends at 960 + 192 =
        // 1152, the last byte of the buffer.
        EXPECT_NEAR(i420[32 * 24], c.u, 2);
        EXPECT_NEAR(i420[32 * 24 + 16 * 12], c.v, 2);
        EXPECT_NEAR(i420.back(), c.v, 2);
    }
}

TEST(VideoScale, BadArgumentsFailWithoutTouchingMemory) {
    bytes source(480 * 360 * 3, 1);
    // target is filled with 7 so the final check can see any write by a refused call.
    bytes target(480 * 360 * 3, 7);
    struct bad_case {
        const uint8_t* src;
        uint8_t* dst;
        int src_width, src_height, dst_width, dst_height;
    };
    const bad_case cases[] = {
        {nullptr, target.data(), 16, 16, 8, 8},       {source.data(), nullptr, 16, 16, 8, 8},
        {source.data(), target.data(), 0, 16, 8, 8},  {source.data(), target.data(), 16, -1, 8, 8},
        {source.data(), target.data(), 16, 16, 0, 8}, {source.data(), target.data(), 16, 16, 8, -8},
    };
    for (const bad_case& c : cases) {
        // The trace shows the case's index in cases.
        SCOPED_TRACE(&c - cases);
        EXPECT_EQ(PicScale_bgr242bgr24(c.src, c.dst, c.src_width, c.src_height, c.dst_width,
                                       c.dst_height),
                  -1);
        EXPECT_EQ(PicScale3(c.src, c.dst, c.src_width, c.src_height, c.dst_width, c.dst_height),
                  -1);
    }
    // I420 needs even sizes: an odd one would not fit width*height*3/2 bytes.
    EXPECT_EQ(PicScale3(source.data(), target.data(), 16, 16, 7, 8), -1);
    EXPECT_EQ(PicScale3(source.data(), target.data(), 16, 16, 8, 9), -1);
    EXPECT_EQ(target, bytes(480 * 360 * 3, 7));
}

TEST(VideoScale, OddSourceSizesConvertWithinTheirBuffers) {
    // Exactly sized heap buffers: AddressSanitizer catches any read past them.
    for (const auto& [width, height] : {std::pair{1, 1}, {3, 5}, {479, 359}, {7, 2}}) {
        SCOPED_TRACE(width * 1000 + height);
        bytes source = gradient_picture(width, height);
        bytes i420(size_t(8) * 6 * 3 / 2);
        EXPECT_EQ(PicScale3(source.data(), i420.data(), width, height, 8, 6), 0);
        bytes scaled(size_t(5) * 3 * 3);
        EXPECT_EQ(PicScale_bgr242bgr24(source.data(), scaled.data(), width, height, 5, 3), 0);
    }
}

}  // namespace
