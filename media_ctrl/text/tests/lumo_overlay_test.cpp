/*
 * Checks the motion and drawing steps of the overlays on their own, without fonts.
 * lumo_subtitle_scroll::next_x gives the x of each picture for a scrolling or fixed subtitle and
 * says whether to draw at all. lumo_lyric_sweep::next_progress gives how many pixels of a lyric
 * line are sung. lumo_draw_subtitle and lumo_draw_lyric blend a hand-made line bitmap into a 480 x
 * 360 picture. Each motion object keeps its state between calls until the pass or sweep is over.
 */
#include <gtest/gtest.h>

#include <vector>

#include "lumo_blend.h"
#include "lumo_overlay_draw.h"
#include "lumo_overlay_motion.h"
#include "text_fixtures.h"

using text_test::bgr;
using text_test::pixel_at;

namespace {

// These are the scroll settings for next_x: the pass count, the direction (0 enters from the right
// and 1 from the left in the tests below) and the pixels moved per picture.
lumo_osd_t scrolling(uint16_t passes, uint8_t direction, uint8_t speed_px) {
    lumo_osd_t osd{};
    osd.scroll_enable = 1;
    osd.passes = passes;
    osd.direction = direction;
    osd.speed_px = speed_px;
    return osd;
}

// Positions of up to `pictures` draws; nothing drawn is recorded as INT32_MIN.
std::vector<int> positions(lumo_subtitle_scroll& scroll, const lumo_osd_t& osd, int line_width,
                           int pictures) {
    std::vector<int> xs;
    for (int i = 0; i < pictures; ++i) {
        int x = 0;
        xs.push_back(scroll.next_x(osd, line_width, 480, true, x) ? x : INT32_MIN);
    }
    return xs;
}

}  // namespace

TEST(text_scroll, TwoPassesFromTheRightStartAt480AndEndAfterLeavingTheLeftEdgeTwice) {
    lumo_subtitle_scroll scroll;
    const std::vector<int> xs = positions(scroll, scrolling(2, 0, 4), 100, 400);
    // One pass: 480, 476, ..., -100, then -104 (clamped to -100) ends it: 147 pictures.
    const int pass = 147;
    for (int pass_index = 0; pass_index < 2; ++pass_index) {
        SCOPED_TRACE(pass_index);
        const int first = pass_index * pass;
        EXPECT_EQ(xs[first], 480);
        EXPECT_EQ(xs[first + 1], 476);
        EXPECT_EQ(xs[first + 145], -100);
        EXPECT_EQ(xs[first + 146], -100) << "the pass ends on a clamped position";
    }
    // After 2 x 147 pictures both passes are used up and nothing is drawn again.
    for (size_t i = 2 * pass; i < xs.size(); ++i)
        ASSERT_EQ(xs[i], INT32_MIN) << i;
}

TEST(text_scroll, LeftToRightStartsOutsideTheLeftEdgeAndEndsPastTheRightEdge) {
    lumo_subtitle_scroll scroll;
    // The start is minus the line width. Index 53 is -50 + 53 x 10 = 480, and the next step, 490,
    // is clamped to 480 and ends the single pass.
    const std::vector<int> xs = positions(scroll, scrolling(1, 1, 10), 50, 60);
    EXPECT_EQ(xs[0], -50);
    EXPECT_EQ(xs[1], -40);
    EXPECT_EQ(xs[53], 480);
    EXPECT_EQ(xs[54], 480) << "x 490 passes the edge: clamped, pass over";
    EXPECT_EQ(xs[55], INT32_MIN);
}

TEST(text_scroll, ZeroPassesIsNeverDrawnAndAFixedSubtitleStaysAtTheLeftEdge) {
    lumo_subtitle_scroll scroll;
    // With scrolling on, zero passes draw nothing. With scrolling off the pass count is ignored
    // and every picture is drawn at x 0.
    for (int x : positions(scroll, scrolling(0, 0, 4), 100, 20))
        EXPECT_EQ(x, INT32_MIN);
    lumo_osd_t fixed = scrolling(0, 0, 4);
    fixed.scroll_enable = 0;
    lumo_subtitle_scroll still;
    for (int x : positions(still, fixed, 100, 20))
        EXPECT_EQ(x, 0);
}

TEST(text_scroll, WithoutAdvanceThePositionStays) {
    lumo_subtitle_scroll scroll;
    const lumo_osd_t osd = scrolling(1, 0, 4);
    int x = 0;
    ASSERT_TRUE(scroll.next_x(osd, 100, 480, true, x));
    ASSERT_TRUE(scroll.next_x(osd, 100, 480, true, x));
    EXPECT_EQ(x, 476);
    // With advance false, next_x returns the current position without moving it.
    ASSERT_TRUE(scroll.next_x(osd, 100, 480, false, x));
    EXPECT_EQ(x, 476);
}

namespace {

// Returns the progress in pixels for up to `pictures` draws, or -1 when next_progress says the
// line is hidden.
std::vector<int> sweep_progress(lumo_lyric_sweep& sweep, const std::vector<int>& durations,
                                std::vector<lumo_word_group> groups, int width, int pictures) {
    std::vector<int> progress;
    for (int i = 0; i < pictures; ++i) {
        int p = 0;
        progress.push_back(sweep.next_progress(durations, groups, width, true, p) ? p : -1);
    }
    return progress;
}

}  // namespace

TEST(text_sweep, OneLineDurationCrossesTheWholeLineInItsTime) {
    lumo_lyric_sweep sweep;
    // 1000 ms at 20 pictures per second: 20 pictures, step (200 + 10) / 20 = 10 px.
    const auto progress =
        sweep_progress(sweep, {1000}, {{0, 2, 50}, {2, 1, 50}, {3, 3, 100}}, 200, 40);
    EXPECT_EQ(progress[0], 0) << "phase 1 starts at the left";
    EXPECT_EQ(progress[1], 10);
    EXPECT_EQ(progress[10], 100);
    EXPECT_EQ(progress[20], 200) << "the line is sung when its time is up";
    // Once hidden, the line stays hidden, and until then progress never goes back.
    const auto hidden = std::find(progress.begin(), progress.end(), -1);
    ASSERT_NE(hidden, progress.end()) << "a finished sweep hides the line";
    for (auto it = hidden; it != progress.end(); ++it)
        EXPECT_EQ(*it, -1);
    for (auto it = progress.begin(); it + 1 < hidden; ++it)
        EXPECT_LE(*it, *(it + 1));
}

TEST(text_sweep, DurationPerGroupSetsEachGroupsPace) {
    lumo_lyric_sweep sweep;
    // Group 0: 500 ms -> 10 pictures, step (50 + 5) / 10 = 5 px.
    const auto progress = sweep_progress(sweep, {500, 2000}, {{0, 1, 50}, {1, 1, 50}}, 100, 14);
    // Adding half the picture count before dividing rounds the step to the nearest pixel.
    EXPECT_EQ(progress[1], 5);
    EXPECT_EQ(progress[10], 50);
    // The eleventh step still moves 5 px and crosses 5 px into group 1, which is why group 1's
    // remaining width below is 45.
    EXPECT_EQ(progress[11], 55);
    // Group 1: 2000 ms -> 40 pictures, remaining width 50 - 5 = 45 -> step (45 + 20) / 40 = 1.
    EXPECT_EQ(progress[12], 56);
}

TEST(text_sweep, LongestDurationStepsOnePixelAndNoDurationSweepsAtOnce) {
    struct row {
        int duration_ms;
        int second_progress;
    };
    // A duration of INT32_MAX still advances 1 px per picture. A zero or negative duration sweeps
    // the whole line on the next picture.
    for (const row r : {row{INT32_MAX, 1}, row{0, 100}, row{-1, 100}}) {
        SCOPED_TRACE(r.duration_ms);
        lumo_lyric_sweep sweep;
        const auto progress = sweep_progress(sweep, {r.duration_ms}, {{0, 1, 100}}, 100, 2);
        EXPECT_EQ(progress[0], 0);
        EXPECT_EQ(progress[1], r.second_progress);
    }
}

TEST(text_sweep, RestartBeginsANewLineAtTheLeft) {
    lumo_lyric_sweep sweep;
    std::vector<lumo_word_group> groups{{0, 1, 100}};
    // Thirty pictures finish the 20-picture sweep and hide the line. restart puts it back at 0,
    // and the step is again (100 + 10) / 20 = 5.
    sweep_progress(sweep, {1000}, groups, 100, 30);
    sweep.restart();
    const auto progress = sweep_progress(sweep, {1000}, groups, 100, 2);
    EXPECT_EQ(progress[0], 0);
    EXPECT_EQ(progress[1], 5);
}

namespace {

// A line of 10 x 4 pixels: columns 0-3 fully covered, 4-5 half, 6-9 empty.
lumo_line_bitmap test_line() {
    lumo_line_bitmap line;
    line.width_px = 10;
    line.height_px = 4;
    line.coverage.assign(40, 0);
    for (int y = 0; y < 4; ++y) {
        for (int x = 0; x < 4; ++x)
            line.coverage[y * 10 + x] = 255;
        line.coverage[y * 10 + 4] = 128;
        line.coverage[y * 10 + 5] = 128;
    }
    // One group of one glyph, spanning the full 10 px.
    line.groups = {{0, 1, 10}};
    return line;
}

}  // namespace

TEST(text_draw, SubtitleBlendsTextWhereCoveredAndTheBandElsewhereInItsRows) {
    auto picture = text_test::picture(10, 20, 30);
    const lumo_bgrx_t text{250, 240, 230, 0};
    const lumo_bgra_t band{0, 0, 200, 255};
    lumo_draw_subtitle(picture.data(), 480, 360, test_line(), 100, 50, text, band);
    const lumo_blend_table& t = lumo_blend();
    struct row {
        int x, y;
        bgr expected;
    };
    // The band covers the full picture width across the line's four rows, 50 to 53, and at alpha
    // 255 it replaces the picture. Half-covered pixels blend the text colour with the picture
    // underneath, not with the band.
    const row rows[] = {
        {100, 50, {250, 240, 230}},  // full coverage
        {103, 53, {250, 240, 230}},
        {104, 51, {t.blend(128, 250, 10), t.blend(128, 240, 20), t.blend(128, 230, 30)}},
        {106, 50, {0, 0, 200}},   // empty coverage inside the line: band
        {0, 50, {0, 0, 200}},     // left of the line
        {479, 53, {0, 0, 200}},   // right of the line
        {100, 49, {10, 20, 30}},  // above the band
        {100, 54, {10, 20, 30}},  // below the band
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(testing::Message() << r.x << "," << r.y);
        EXPECT_EQ(pixel_at(picture, r.x, r.y), r.expected);
    }
}

TEST(text_draw, TransparentBandLeavesThePictureAndPositionsAreClamped) {
    auto picture = text_test::picture(10, 20, 30);
    const lumo_bgrx_t text{255, 255, 255, 0};
    // y 1000 is clamped so that the line's four rows end on the picture's last rows, 356 to 359.
    lumo_draw_subtitle(picture.data(), 480, 360, test_line(), -2, 1000, text, {0, 0, 200, 0});
    EXPECT_EQ(pixel_at(picture, 0, 356), (bgr{255, 255, 255})) << "top row clamped to 360 - 4";
    EXPECT_EQ(pixel_at(picture, 1, 359), (bgr{255, 255, 255}));
    EXPECT_EQ(pixel_at(picture, 4, 359), (bgr{10, 20, 30})) << "band alpha 0";
    EXPECT_EQ(pixel_at(picture, 0, 355), (bgr{10, 20, 30}));
}

TEST(text_draw, LyricIsColourBLeftOfTheProgressAndColourARightOfIt) {
    auto picture = text_test::picture(10, 20, 30);
    const lumo_bgrx_t a{255, 0, 0, 0};
    const lumo_bgrx_t b{0, 255, 0, 0};
    // At progress 2, columns 0 and 1 take colour b and columns 2 and 3 take colour a. A lyric has
    // no band, so zero coverage leaves the picture.
    lumo_draw_lyric(picture.data(), 480, 360, test_line(), 20, 300, 2, a, b);
    EXPECT_EQ(pixel_at(picture, 20, 300), (bgr{0, 255, 0}));
    EXPECT_EQ(pixel_at(picture, 21, 303), (bgr{0, 255, 0}));
    EXPECT_EQ(pixel_at(picture, 22, 300), (bgr{255, 0, 0}));
    EXPECT_EQ(pixel_at(picture, 23, 302), (bgr{255, 0, 0}));
    EXPECT_EQ(pixel_at(picture, 26, 300), (bgr{10, 20, 30})) << "no coverage: picture unchanged";
    EXPECT_EQ(pixel_at(picture, 20, 299), (bgr{10, 20, 30}));
}

TEST(text_draw, LyricOutsideThePictureIsMovedInside) {
    auto picture = text_test::picture(0, 0, 0);
    // x 1000 is moved to 480 - 10 = 470 and y -5 to 0. Progress 100 exceeds the line width, so
    // every covered column takes colour b.
    lumo_draw_lyric(picture.data(), 480, 360, test_line(), 1000, -5, 100, {9, 9, 9, 0},
                    {200, 100, 50, 0});
    EXPECT_EQ(pixel_at(picture, 470, 0), (bgr{200, 100, 50}));
    EXPECT_EQ(pixel_at(picture, 473, 3), (bgr{200, 100, 50}));
}
