// Pure helpers of the video library, checked byte for byte: Annex-B splitting, colour balance,
// mirroring, aspect cropping, overlay blending and animation timing, the test-pattern code.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "annexb.h"
#include "overlay_frames.h"
#include "picture_adjust.h"
#include "test_pattern.h"

namespace {

using bytes = std::vector<uint8_t>;

bytes to_bytes(std::span<const uint8_t> span) {
    return bytes(span.begin(), span.end());
}

// The stream opens with a stray byte 0x09 before any start code, and that byte is not reported as
// a unit. The first and third units follow four-byte start codes (00 00 00 01), and the second
// follows a three-byte one. The zeros of each following start code are not part of the unit before
// it. Inside the last unit, 00 03 01 has only one zero before the 01, so it does not end the unit.
TEST(VideoAnnexB, SplitsUnitsAfterThreeAndFourByteStartCodes) {
    const bytes stream = {0x09, 0x00, 0x00, 0x00, 0x01, 0x67, 0x42, 0x00, 0x00, 0x01, 0x68,
                          0xce, 0x00, 0x00, 0x00, 0x01, 0x65, 0x88, 0x00, 0x03, 0x01};
    const auto units = lumo_video::split_annexb(stream);
    ASSERT_EQ(units.size(), 3u);
    EXPECT_EQ(to_bytes(units[0]), (bytes{0x67, 0x42}));
    EXPECT_EQ(to_bytes(units[1]), (bytes{0x68, 0xce}));
    EXPECT_EQ(to_bytes(units[2]), (bytes{0x65, 0x88, 0x00, 0x03, 0x01}));
    // In H.264 the unit type is the low five bits of the first byte: 0x67 gives 7 (SPS), 0x68
    // gives 8 (PPS) and 0x65 gives 5 (IDR).
    EXPECT_EQ(lumo_video::nal_type(units[0]), lumo_video::kNalTypeSps);
    EXPECT_EQ(lumo_video::nal_type(units[1]), lumo_video::kNalTypePps);
    EXPECT_EQ(lumo_video::nal_type(units[2]), lumo_video::kNalTypeIdr);
}

TEST(VideoAnnexB, StreamsWithoutUnitsGiveNothing) {
    // The cases are an empty stream, bare zeros, a start code with nothing after it, two start
    // codes with nothing between them, and bytes with no start code at all. None of these yields a
    // unit.
    for (const bytes& stream : {bytes{}, bytes{0x00, 0x00}, bytes{0x00, 0x00, 0x01},
                                bytes{0x00, 0x00, 0x01, 0x00, 0x00, 0x01}, bytes{0x67, 0x42}}) {
        SCOPED_TRACE(stream.size());
        EXPECT_TRUE(lumo_video::split_annexb(stream).empty());
    }
}

TEST(VideoColourBalance, MultipliesEachChannelByOnePlusItsValue) {
    lumo_video::colour_balance balance;
    ASSERT_TRUE(balance.set(-1.0, 0.5, 1.0));
    // set takes R, G, B while pixels are stored B, G, R. Traced: B 100×2=200, G 100×1.5=150, R
    // 100×0=0. In the second pixel, B 200×2=400 clamps to 255, G 10×1.5=15 and R 255×0=0.
    bytes pixels = {100, 100, 100, 200, 10, 255};  // two pixels, B,G,R
    balance.apply(pixels.data(), 2);
    EXPECT_EQ(pixels, (bytes{200, 150, 0, 255, 15, 0}));
    EXPECT_FALSE(balance.is_identity());
}

TEST(VideoColourBalance, ClampsValuesAndRefusesNonFiniteOnes) {
    lumo_video::colour_balance balance;
    // Values are clamped into [-1, 1], so 7 becomes 1 and -3 becomes -1. A set that returns false
    // leaves the previous values in place.
    ASSERT_TRUE(balance.set(7.0, -3.0, 0.0));
    double r = 0, g = 0, b = 0;
    balance.get(&r, &g, &b);
    EXPECT_EQ(r, 1.0);
    EXPECT_EQ(g, -1.0);
    EXPECT_EQ(b, 0.0);
    EXPECT_FALSE(balance.set(std::nan(""), 0, 0));
    EXPECT_FALSE(balance.set(0, 0, std::numeric_limits<double>::infinity()));
    balance.get(&r, &g, &b);
    EXPECT_EQ(r, 1.0);  // unchanged by the refused values
    ASSERT_TRUE(balance.set(0, 0, 0));
    EXPECT_TRUE(balance.is_identity());
}

TEST(VideoMirror, SwapsPixelsOfEachRow) {
    // Two rows of three pixels; odd widths keep the middle pixel.
    bytes picture = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18};
    // The picture is 3 pixels wide and 2 rows high, 3 bytes per pixel. In each row the first and
    // last pixels trade places as whole 3-byte groups, so (1,2,3) and (7,8,9) swap.
    lumo_video::mirror_picture(picture.data(), 3, 2);
    EXPECT_EQ(picture, (bytes{7, 8, 9, 4, 5, 6, 1, 2, 3, 16, 17, 18, 13, 14, 15, 10, 11, 12}));
}

TEST(VideoCrop, KeepsTheTargetAspectAroundTheCentre) {
    struct crop_case {
        int source_width, source_height, target_width, target_height;
        lumo_video::crop_rect expected;
    };
    // Each crop has the target's aspect and is centred in the source. For 1280x720 to 4:3, the
    // width is 720·480/360 = 960 and x = (1280−960)/2 = 160. For 480x480 the height is 480·360/480
    // = 360 and y = 60. For 1920x1080 to 176:144 the width is 1080·176/144 = 1320 and x = 300.
    const crop_case cases[] = {
        {640, 480, 480, 360, {0, 0, 640, 480}},     // same aspect
        {1280, 720, 480, 360, {160, 0, 960, 720}},  // 16:9 loses its sides
        {480, 480, 480, 360, {0, 60, 480, 360}},    // square loses top and bottom
        {1920, 1080, 176, 144, {300, 0, 1320, 1080}},
    };
    for (const crop_case& c : cases) {
        // Width and height are packed into one traced number; 1280x720 shows as 12800720.
        SCOPED_TRACE(c.source_width * 10000 + c.source_height);
        const lumo_video::crop_rect crop = lumo_video::crop_to_aspect(
            c.source_width, c.source_height, c.target_width, c.target_height);
        EXPECT_EQ(crop.x, c.expected.x);
        EXPECT_EQ(crop.y, c.expected.y);
        EXPECT_EQ(crop.width, c.expected.width);
        EXPECT_EQ(crop.height, c.expected.height);
    }
}

TEST(VideoOverlayBlend, UsesAlphaAsWeight) {
    // Overlay pixels B,G,R,A: transparent, opaque, half, quarter.
    const bytes overlay = {255, 255, 255, 0, 10, 20, 30, 255, 200, 0, 100, 128, 255, 255, 255, 64};
    bytes picture = {50, 60, 70, 50, 60, 70, 50, 60, 70, 0, 0, 0};
    lumo_video::blend_bgra_over_bgr24(overlay.data(), picture.data(), 4);
    // Each result is the overlay weighted by alpha/255 and the picture by the rest. For the half
    // pixel, B (200·128 + 50·127)/255 ≈ 125.3 gives 125, and G (0·128 + 60·127)/255 ≈ 29.9 gives
    // 30. The quarter pixel gives 255·64/255 = 64 over black, and alpha 0 leaves the picture as it
    // was.
    EXPECT_EQ(picture, (bytes{50, 60, 70, 10, 20, 30, 125, 30, 85, 64, 64, 64}));
}

TEST(VideoOverlayAnimation, ShowsEachFrameForItsDelayAndLoops) {
    std::vector<lumo_video::overlay_frame> frames(3);
    frames[0].delay_ms = 100;
    frames[1].delay_ms = 50;
    frames[2].delay_ms = 250;
    // The delays end at 100, 150 and 400 ms, so 400 ms wraps back to frame 0. For 555, 555 − 400 =
    // 155 ≥ 150, which selects frame 2.
    const std::pair<int64_t, size_t> cases[] = {{0, 0},   {99, 0},  {100, 1}, {149, 1},
                                                {150, 2}, {399, 2}, {400, 0}, {555, 2}};
    for (const auto& [elapsed_ms, index] : cases) {
        SCOPED_TRACE(elapsed_ms);
        EXPECT_EQ(lumo_video::animation_frame_at(frames, elapsed_ms), index);
    }
    // A one-frame animation gives index 0 at any elapsed time, here 5000 ms.
    EXPECT_EQ(lumo_video::animation_frame_at(std::vector<lumo_video::overlay_frame>(1), 5000), 0u);
}

TEST(VideoTestPattern, PictureNumberReadsBack) {
    const int width = 176, height = 144;
    bytes picture(width * height * 3);
    // The number read back is the one drawn modulo 65536, so 65536+7 reads as 7. The clock text
    // passed to the drawing does not disturb the read.
    for (uint32_t number : {0u, 1u, 255u, 4660u, 65535u, 65536u + 7u}) {
        SCOPED_TRACE(number);
        lumo_video::draw_test_pattern(picture.data(), width, height, number, "12:34:56.789");
        EXPECT_EQ(lumo_video::read_test_pattern_number(picture.data(), width, height),
                  int(number % 65536));
    }
    // A picture without the code is not mistaken for one.
    bytes grey(width * height * 3, 128);
    // A uniform grey picture carries no code and must read as -1 rather than any number.
    EXPECT_EQ(lumo_video::read_test_pattern_number(grey.data(), width, height), -1);
}

TEST(VideoTestPattern, ConsecutivePicturesDiffer) {
    const int width = 480, height = 360;
    bytes first(width * height * 3), second(width * height * 3);
    lumo_video::draw_test_pattern(first.data(), width, height, 10, "00:00:00.000");
    lumo_video::draw_test_pattern(second.data(), width, height, 11, "00:00:00.000");
    size_t changed = 0;
    for (size_t i = 0; i < first.size(); ++i)
        changed += first[i] != second[i];
    // More than 2% of the bytes must differ; with 480·360·3 = 518400 bytes, that means more than
    // 10368.
    EXPECT_GT(changed, first.size() / 50);  // the bar edges and the box moved
}

}  // namespace
