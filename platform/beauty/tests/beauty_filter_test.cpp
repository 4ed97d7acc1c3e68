// The beauty filter on a photo-like portrait: smoothing flattens skin grain and blemishes but
// keeps eyes and the room sharp, whitening brightens skin but not the room, dream adds a glow,
// and level 0 changes nothing. Set LUMO_BEAUTY_OUT to a folder to keep the pictures.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "lumo_beauty.h"
#include "portrait.h"

namespace {

using beauty_test::luma_in;
using beauty_test::portrait;

// Every test but the resize one uses this size; keep_picture writes these dimensions into its
// header, so it only describes pictures of this size.
constexpr int kWidth = 480;
constexpr int kHeight = 360;

// Writes a binary PPM (R,G,B) when LUMO_BEAUTY_OUT names a folder, for looking at the result.
void keep_picture(const std::string& name, const std::vector<unsigned char>& bgr) {
    // With the variable unset nothing is written, so ordinary runs create no files.
    const char* folder = std::getenv("LUMO_BEAUTY_OUT");
    if (!folder)
        return;
    std::ofstream file(std::string(folder) + "/" + name + ".ppm", std::ios::binary);
    file << "P6\n" << kWidth << " " << kHeight << "\n255\n";
    // PPM wants R,G,B while the buffers hold B,G,R, so each pixel's three bytes are written in
    // reverse order.
    for (size_t i = 0; i < bgr.size(); i += 3)
        file << bgr[i + 2] << bgr[i + 1] << bgr[i];
}

class BeautyFilterTest : public testing::Test {
protected:
    void SetUp() override {
        // Every test starts from a filter already initialised with the kWidth x kHeight portrait;
        // a failed creation or init stops the test before its body runs.
        filter_ = Lumo19EffectFcBtfctn_Create();
        ASSERT_TRUE(filter_);
        ASSERT_EQ(filter_->init(face_.bgr.data(), kWidth, kHeight), 0);
        keep_picture("portrait", face_.bgr);
    }
    void TearDown() override { Lumo19EffectFcBtfctn_Delete(filter_); }

    // mode is always 2 here; a non-zero return marks the test failed but does not stop it, and the
    // output buffer is still returned.
    std::vector<unsigned char> apply(int white, int smooth, int dream) {
        std::vector<unsigned char> out(face_.bgr.size());
        EXPECT_EQ(
            filter_->apply(face_.bgr.data(), kWidth, kHeight, white, smooth, 2, dream, out.data()),
            0);
        return out;
    }

    // Each fixture builds the same portrait, because make_portrait uses a fixed random seed.
    portrait face_ = beauty_test::make_portrait(kWidth, kHeight);
    Lumo19EffectFcBtfctnBase* filter_ = nullptr;
};

TEST_F(BeautyFilterTest, LevelZeroLeavesThePictureUnchanged) {
    // A negative dream level must act like 0: with every level off, both runs must return a
    // byte-identical copy.
    for (int dream : {0, -1}) {
        SCOPED_TRACE(dream);
        EXPECT_EQ(apply(0, 0, dream), face_.bgr);
    }
}

TEST_F(BeautyFilterTest, SmoothingFlattensSkinButKeepsEyesAndRoom) {
    const auto out = apply(0, 100, 0);
    keep_picture("smooth100", out);
    const auto cheek_before = luma_in(face_.bgr.data(), kWidth, face_.cheek);
    const auto cheek_after = luma_in(out.data(), kWidth, face_.cheek);
    // Smoothing at 100 must at least halve the cheek's luma spread from grain and blemishes, while
    // moving its mean by no more than 3.
    EXPECT_LT(cheek_after.stddev, cheek_before.stddev * 0.5)
        << cheek_before.stddev << " -> " << cheek_after.stddev;
    EXPECT_NEAR(cheek_after.mean, cheek_before.mean, 3.0);

    const auto eye_before = luma_in(face_.bgr.data(), kWidth, face_.eye);
    const auto eye_after = luma_in(out.data(), kWidth, face_.eye);
    // Eyes are edges, so they may lose at most 15% of their spread; the room, which is off the
    // skin, may lose at most 5%.
    EXPECT_GT(eye_after.stddev, eye_before.stddev * 0.85)
        << eye_before.stddev << " -> " << eye_after.stddev;

    const auto room_before = luma_in(face_.bgr.data(), kWidth, face_.room);
    const auto room_after = luma_in(out.data(), kWidth, face_.room);
    EXPECT_GT(room_after.stddev, room_before.stddev * 0.95);
}

TEST_F(BeautyFilterTest, SmoothingGrowsWithTheLevel) {
    // Starts from the unfiltered cheek spread, so each higher level must beat both the original
    // and the level before it.
    double previous = luma_in(face_.bgr.data(), kWidth, face_.cheek).stddev;
    for (int level : {20, 50, 100}) {
        SCOPED_TRACE(level);
        const auto out = apply(0, level, 0);
        const double now = luma_in(out.data(), kWidth, face_.cheek).stddev;
        EXPECT_LT(now, previous);
        previous = now;
    }
}

TEST_F(BeautyFilterTest, WhiteningBrightensSkinButNotTheRoom) {
    const auto out = apply(100, 0, 0);
    keep_picture("white100", out);
    const double cheek_gain = luma_in(out.data(), kWidth, face_.cheek).mean -
                              luma_in(face_.bgr.data(), kWidth, face_.cheek).mean;
    const double room_gain = luma_in(out.data(), kWidth, face_.room).mean -
                             luma_in(face_.bgr.data(), kWidth, face_.room).mean;
    // Whitening must lift the cheek's mean luma by more than 12, while the room, which is not
    // skin, must move by less than 3.
    EXPECT_GT(cheek_gain, 12.0);
    EXPECT_LT(room_gain, 3.0);
    // Not washed out: the cheek keeps its colour (red above blue) and stays below white.
    const auto* cheek_px =
        &out[(static_cast<size_t>(face_.cheek.y0 + 5) * kWidth + face_.cheek.x0 + 5) * 3];
    // The cheek pixel at offset 5,5 must keep its R byte more than 30 above its B byte.
    EXPECT_GT(cheek_px[2], cheek_px[0] + 30);
    EXPECT_LT(luma_in(out.data(), kWidth, face_.cheek).mean, 235.0);
}

TEST_F(BeautyFilterTest, DreamAddsASoftGlow) {
    const auto out = apply(0, 0, 100);
    keep_picture("dream100", out);
    // Only kept for viewing with all three effects at once; nothing checks it.
    keep_picture("all", apply(60, 70, 40));
    const auto room_before = luma_in(face_.bgr.data(), kWidth, face_.room);
    const auto room_after = luma_in(out.data(), kWidth, face_.room);
    // With dream alone, the room must get brighter by more than 10 and lose some of its spread.
    EXPECT_GT(room_after.mean, room_before.mean + 10) << "brighter";
    EXPECT_LT(room_after.stddev, room_before.stddev) << "softer";
}

TEST_F(BeautyFilterTest, BadArgumentsAreRefused) {
    std::vector<unsigned char> out(face_.bgr.size());
    // init must refuse a null picture and a 4 x 4 picture with -1, and apply must refuse null
    // input, null output and zero width.
    EXPECT_EQ(filter_->init(nullptr, kWidth, kHeight), -1);
    EXPECT_EQ(filter_->init(face_.bgr.data(), 4, 4), -1);
    EXPECT_EQ(filter_->apply(nullptr, kWidth, kHeight, 50, 50, 2, 50, out.data()), -1);
    EXPECT_EQ(filter_->apply(face_.bgr.data(), kWidth, kHeight, 50, 50, 2, 50, nullptr), -1);
    EXPECT_EQ(filter_->apply(face_.bgr.data(), 0, kHeight, 50, 50, 2, 50, out.data()), -1);
    // Out-of-range levels are clamped, not trusted.
    EXPECT_EQ(filter_->apply(face_.bgr.data(), kWidth, kHeight, 1000, -50, 2, 9999, out.data()), 0);
}

TEST_F(BeautyFilterTest, ANewSizeReinitialisesOnItsOwn) {
    // No init is called for this 176 x 144 picture after the 480 x 360 init; apply must handle the
    // size change itself and still smooth the cheek.
    const auto small = beauty_test::make_portrait(176, 144);
    std::vector<unsigned char> out(small.bgr.size());
    EXPECT_EQ(filter_->apply(small.bgr.data(), 176, 144, 50, 50, 2, 0, out.data()), 0);
    EXPECT_LT(luma_in(out.data(), 176, small.cheek).stddev,
              luma_in(small.bgr.data(), 176, small.cheek).stddev);
}

}  // namespace
