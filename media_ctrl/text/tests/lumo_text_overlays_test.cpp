/*
 * Checks lumo_text_overlays end to end with installed fonts. Subtitles are set through
 * set_subtitle, lyric lines through show_lyric_line or a lumo_lrc_track, and draw blends both into
 * a 480 x 360 picture. Expected pixels come from rendering the same text again with lumo_words and
 * comparing only fully covered and uncovered pixels. Sampled columns confirm that rows outside the
 * line stay untouched, and failing setups must leave the picture unchanged. Further tests run
 * without any installed fonts in a child process and drive the overlays from three threads.
 */
#include <fontconfig/fontconfig.h>
#include <gtest/gtest.h>
#include <lumo_test_support.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "lumo_osd.h"
#include "lumo_text.h"
#include "lumo_words.h"
#include "text_fixtures.h"

using text_test::bgr;
using text_test::pixel_at;

namespace {

constexpr const char* subtitle_font = "SimSun";
const std::string subtitle_text = "Hello 你好 world";

// osd.text points into text, so the string must outlive the returned settings and any call that
// uses them.
lumo_osd_t subtitle(const std::string& text) {
    lumo_osd_t osd{};
    osd.text_color = {255, 255, 255, 0};
    osd.band_color = {200, 0, 0, 255};
    osd.font_size_px = 30;
    osd.top_y = 100;
    osd.text_len = static_cast<int>(text.size());
    osd.text = text.c_str();
    return osd;
}

// Mode 0 shows or replaces the subtitle; the tests use mode 1 with null arguments to remove it.
int show_subtitle(lumo_text_overlays& overlays, const std::string& text, const std::string& font) {
    const lumo_osd_t osd = subtitle(text);
    return overlays.set_subtitle(0, &osd, font.c_str());
}

// Renders the same text again, as a reference for pixel comparisons.
lumo_line_bitmap render(const char* font, const std::string& text, int size_px) {
    lumo_line_bitmap line;
    auto words = lumo_words::create(font);
    EXPECT_EQ(words->render(text.c_str(), text.size(), size_px, line), 0);
    return line;
}

// Picture unchanged outside rows [top, top + rows).
void expect_only_rows_changed(const std::vector<uint8_t>& picture, int top, int rows,
                              bgr original) {
    for (int y = 0; y < text_test::picture_height; ++y) {
        if (y >= top && y < top + rows)
            continue;
        // Only every seventh column is checked on each row outside the given range.
        for (int x = 0; x < text_test::picture_width; x += 7) {
            ASSERT_EQ(pixel_at(picture, x, y), original) << x << "," << y;
        }
    }
}

class text_overlays : public testing::Test {
protected:
    void SetUp() override {
        // Every test in this fixture needs a Chinese font, so without one the fixture is skipped.
        if (!text_test::chinese_font_installed())
            GTEST_SKIP() << "no Chinese font installed";
    }
    lumo_text_overlays overlays_;
    std::vector<uint8_t> picture_ = text_test::picture(40, 80, 120);
};

}  // namespace

TEST_F(text_overlays, FixedSubtitleShowsTextColourOnFullCoverageAndTheBandElsewhere) {
    ASSERT_EQ(show_subtitle(overlays_, subtitle_text, subtitle_font), 0);
    // A fixed subtitle is drawn at x 0 and top_y 100, so line pixel (x, y) lands at (x, 100 + y).
    // Partially covered pixels are blended and are not compared.
    overlays_.draw(picture_.data(), 480, 360, 1);
    const lumo_line_bitmap line = render(subtitle_font, subtitle_text, 30);
    ASSERT_FALSE(line.empty());
    int full = 0;
    for (int y = 0; y < line.height_px; ++y) {
        for (int x = 0; x < 480; ++x) {
            const uint8_t coverage = x < line.width_px ? line.at(x, y) : 0;
            if (coverage == 255) {
                ++full;
                ASSERT_EQ(pixel_at(picture_, x, 100 + y), (bgr{255, 255, 255})) << x << "," << y;
            } else if (coverage == 0) {
                ASSERT_EQ(pixel_at(picture_, x, 100 + y), (bgr{200, 0, 0})) << x << "," << y;
            }
        }
    }
    EXPECT_GT(full, 50);
    // The band spans all 480 columns but only the 30 rows of the line.
    expect_only_rows_changed(picture_, 100, 30, {40, 80, 120});
}

TEST_F(text_overlays, RemovedSubtitleAndEmptyTextDrawNothing) {
    ASSERT_EQ(show_subtitle(overlays_, subtitle_text, subtitle_font), 0);
    ASSERT_EQ(overlays_.set_subtitle(1, nullptr, nullptr), 0);
    EXPECT_FALSE(overlays_.has_subtitle());
    // Removal clears the subtitle. Empty text is accepted and counts as a subtitle, but it draws
    // nothing, not even the band.
    ASSERT_EQ(show_subtitle(overlays_, "", subtitle_font), 0);
    EXPECT_TRUE(overlays_.has_subtitle());
    overlays_.draw(picture_.data(), 480, 360, 1);
    EXPECT_EQ(picture_, text_test::picture(40, 80, 120));
}

TEST_F(text_overlays, ReplacingTheSubtitleChangesItsFontAndKeepsItWithoutOne) {
    // The set with a missing font returns -1 and the set with SimSun succeeds. A null font then
    // keeps SimSun, and null settings are refused while the shown subtitle stays, as the band at
    // the right edge proves.
    ASSERT_EQ(show_subtitle(overlays_, "Hello", "/nonexistent/font.ttf"), -1);
    ASSERT_EQ(show_subtitle(overlays_, subtitle_text, subtitle_font), 0) << "new font";
    const lumo_osd_t osd = subtitle(subtitle_text);
    ASSERT_EQ(overlays_.set_subtitle(0, &osd, nullptr), 0) << "no font: the overlay keeps SimSun";
    EXPECT_EQ(overlays_.set_subtitle(0, nullptr, subtitle_font), -1) << "no parameters";
    overlays_.draw(picture_.data(), 480, 360, 1);
    EXPECT_EQ(pixel_at(picture_, 479, 100), (bgr{200, 0, 0}));
}

TEST_F(text_overlays, BadSubtitlesFailAndLeaveThePictureUntouched) {
    lumo_test::TempDir dir;
    text_test::write_file(dir.file("broken.ttf"), "not a font");
    const std::string long_text(201, 'x');
    struct row {
        const char* name;
        std::string text;
        std::string font;
    };
    const row rows[] = {
        {"201 characters", long_text, subtitle_font},
        {"file that is no font", "Hello", dir.file("broken.ttf")},
        {"missing font file", "Hello", "/nonexistent/simsun.ttc"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        // Each row gets fresh overlays, so an earlier success cannot leave a subtitle behind.
        lumo_text_overlays overlays;
        auto picture = text_test::picture(40, 80, 120);
        EXPECT_EQ(show_subtitle(overlays, r.text, r.font), -1);
        overlays.draw(picture.data(), 480, 360, 1);
        EXPECT_EQ(picture, text_test::picture(40, 80, 120));
    }
}

TEST_F(text_overlays, InvalidUtf8IsDrawnWithSpacesInsteadOfFailing) {
    const std::string broken =
        "ab\xE4\x41\x42\xFF"
        "cd";
    // Undecodable bytes become spaces, as in the decoder test, so the subtitle is accepted and
    // drawn.
    ASSERT_EQ(show_subtitle(overlays_, broken, subtitle_font), 0);
    overlays_.draw(picture_.data(), 480, 360, 1);
    EXPECT_EQ(pixel_at(picture_, 479, 100), (bgr{200, 0, 0})) << "band drawn";
}

TEST_F(text_overlays, ScrollingSubtitleEntersFromTheRightAndStopsAfterItsPasses) {
    const std::string text = "Hi";
    lumo_osd_t osd = subtitle(text);
    osd.scroll_enable = 1;
    osd.speed_px = 200;
    osd.passes = 1;
    ASSERT_EQ(overlays_.set_subtitle(0, &osd, subtitle_font), 0);
    // Picture 1 at x 480 (only band), picture 2 at 280, picture 3 at 80, then it leaves.
    overlays_.draw(picture_.data(), 480, 360, 1);
    // At x 480 the text lies outside the picture and only the band shows at the right edge.
    EXPECT_EQ(pixel_at(picture_, 479, 110), (bgr{200, 0, 0}));
    // These ten draws use up the single pass.
    for (int i = 0; i < 10; ++i)
        overlays_.draw(picture_.data(), 480, 360, 1);
    auto later = text_test::picture(40, 80, 120);
    overlays_.draw(later.data(), 480, 360, 1);
    EXPECT_EQ(later, text_test::picture(40, 80, 120)) << "passes used up: nothing drawn";
}

TEST_F(text_overlays, LyricLineIsDrawnWhiteAt20x300) {
    const std::string text = "月亮代表我的心";
    // Lyric lines are drawn with simkai at size 30 at x 20, y 300, with no band, so uncovered
    // pixels keep the picture.
    ASSERT_EQ(overlays_.show_lyric_line(text.c_str(), static_cast<int>(text.size()), 3000), 0);
    ASSERT_TRUE(overlays_.has_lyric());
    overlays_.draw(picture_.data(), 480, 360, 1);
    const lumo_line_bitmap line = render("C:\\Windows\\Fonts\\simkai.ttf", text, 30);
    int full = 0;
    for (int y = 0; y < line.height_px; ++y) {
        for (int x = 0; x < line.width_px; ++x) {
            const bgr expected = line.at(x, y) == 255 ? bgr{255, 255, 255} : bgr{40, 80, 120};
            if (line.at(x, y) == 255 || line.at(x, y) == 0) {
                ASSERT_EQ(pixel_at(picture_, 20 + x, 300 + y), expected) << x << "," << y;
                full += line.at(x, y) == 255;
            }
        }
    }
    EXPECT_GT(full, 100);
    expect_only_rows_changed(picture_, 300, 30, {40, 80, 120});
    overlays_.remove_lyric();
    EXPECT_FALSE(overlays_.has_lyric());
}

TEST_F(text_overlays, LyricSweepColoursTheSungPartWithColourB) {
    const std::string text = "我的心";
    auto words = lumo_words::create("C:\\Windows\\Fonts\\simkai.ttf");
    lumo_line_bitmap line;
    ASSERT_EQ(words->render(text.c_str(), text.size(), 30, line), 0);
    // A copy is kept because line is moved into the osd below.
    const lumo_line_bitmap reference = line;
    lumo_osd osd(lumo_osd::lyric_mode, std::move(words));
    const int duration_ms = 1000;
    // The first colour marks unsung pixels and the second marks sung ones, as the check below
    // expects.
    const lumo_lrc_t lrc{&duration_ms,
                         1,
                         {255, 0, 0, 0},
                         {0, 255, 0, 0},
                         20,
                         300,
                         30,
                         static_cast<uint16_t>(text.size()),
                         text.c_str()};
    osd.set_lyric(lrc, std::move(line));
    // 20 pictures for the line: step (width + 10) / 20; the 11th picture is at 10 steps.
    for (int i = 0; i < 10; ++i)
        osd.draw(picture_.data(), 480, 360, true);
    osd.draw(picture_.data(), 480, 360, true);
    // Worked example: a 90 px line gives a step of (90 + 10) / 20 = 5 and a progress of 50.
    const int progress = 10 * ((reference.width_px + 10) / 20);
    int sung = 0, unsung = 0;
    for (int y = 0; y < reference.height_px; ++y) {
        for (int x = 0; x < reference.width_px; ++x) {
            if (reference.at(x, y) != 255)
                continue;
            const bgr expected = x < progress ? bgr{0, 255, 0} : bgr{255, 0, 0};
            ASSERT_EQ(pixel_at(picture_, 20 + x, 300 + y), expected) << x << "," << y;
            ++(x < progress ? sung : unsung);
        }
    }
    EXPECT_GT(sung, 20);
    EXPECT_GT(unsung, 20);
}

TEST_F(text_overlays, LyricTrackDrawsEachLineAndRemovesItAtTheLastLine) {
    const std::string song = "[00:01.00]第一句\n[00:04.00]第二句\n[00:06.00]最后\n";
    std::vector<std::string> sent;
    lumo_lrc_track track(
        &overlays_, [&](const char* t, int n, int) { sent.emplace_back(t, n); }, song.data(),
        song.size());
    int next_ms = 1000, to_next_ms = 0;
    // At 1000 ms the first line is shown and sent to the sink, with 3000 ms to the next line.
    ASSERT_EQ(track.lyric_step(next_ms, to_next_ms), 0);
    EXPECT_EQ(to_next_ms, 3000);
    EXPECT_TRUE(overlays_.has_lyric());
    // Jumping to 6000 skips the second line. The last line is neither drawn nor sent, and the
    // shown line is removed.
    next_ms = 6000;
    ASSERT_EQ(track.lyric_step(next_ms, to_next_ms), 0);
    EXPECT_EQ(to_next_ms, -1);
    EXPECT_FALSE(overlays_.has_lyric()) << "the last line is never shown";
    EXPECT_EQ(sent, (std::vector<std::string>{"第一句"}));
}

TEST_F(text_overlays, DestroyingTheTrackRemovesItsLine) {
    const std::string song = "[00:01.00]一\n[00:02.00]二\n";
    {
        // A null sink is allowed, and the track's destructor removes the line it showed.
        lumo_lrc_track track(&overlays_, nullptr, song.data(), song.size());
        int next_ms = 1000, to_next_ms = 0;
        ASSERT_EQ(track.lyric_step(next_ms, to_next_ms), 0);
        EXPECT_TRUE(overlays_.has_lyric());
    }
    EXPECT_FALSE(overlays_.has_lyric());
}

TEST(text_missing_fonts, WithoutInstalledFontsTheOverlaysFailWithTheirMessages) {
    lumo_test::TempDir dir;
    const std::string config = dir.file("fonts.conf");
    text_test::write_file(config, "<?xml version=\"1.0\"?>\n<fontconfig><dir>" + dir.file("none") +
                                      "</dir><cachedir>" + dir.file("cache") +
                                      "</cachedir></fontconfig>\n");
    // The child process points fontconfig at a config whose only font folder does not exist and
    // reloads it, so no font resolves. The child exits 0 only if both overlays refuse, and its
    // stderr must mention simkai.ttf.
    EXPECT_EXIT(
        {
            setenv("FONTCONFIG_FILE", config.c_str(), 1);
            FcInitReinitialize();
            lumo_text_overlays overlays;
            const std::string line = "歌词";
            const bool lyric_refused =
                overlays.show_lyric_line(line.c_str(), static_cast<int>(line.size()), 1000) == -1 &&
                !overlays.has_lyric();
            const std::string printed =
                text_test::stdout_of([&] { show_subtitle(overlays, "Hello", "SimSun"); });
            const bool subtitle_refused = printed == "Error! Could not open file SimSun!\n";
            std::exit(lyric_refused && subtitle_refused ? 0 : 1);
        },
        testing::ExitedWithCode(0), "simkai\\.ttf not exist");
}

TEST_F(text_overlays, DrawingWhileTextChangesFromOtherThreadsStaysSound) {
    std::atomic<bool> changing{true};
    std::thread service([&] {
        // The service thread replaces the subtitle with alternating fonts and removes it at i 4, 9
        // and 14. The music thread removes the lyric at i 3, 7 and 11. The camera thread draws
        // until both finish.
        for (int i = 0; i < 16; ++i) {
            show_subtitle(overlays_, "字幕 " + std::to_string(i), i % 2 ? "SimSun" : "SimHei");
            if (i % 5 == 4)
                overlays_.set_subtitle(1, nullptr, nullptr);
        }
    });
    std::thread music([&] {
        for (int i = 0; i < 15; ++i) {
            const std::string line = "歌词第" + std::to_string(i) + "句";
            overlays_.show_lyric_line(line.c_str(), static_cast<int>(line.size()), 2000);
            if (i % 4 == 3)
                overlays_.remove_lyric();
        }
    });
    std::thread camera([&] {
        auto picture = text_test::picture(40, 80, 120);
        while (changing)
            overlays_.draw(picture.data(), 480, 360, 1);
    });
    service.join();
    music.join();
    changing = false;
    camera.join();
    // The last calls are shows, at i 15 for the subtitle and i 14 for the lyric, so both overlays
    // remain at the end.
    EXPECT_TRUE(overlays_.has_subtitle());
    EXPECT_TRUE(overlays_.has_lyric());
}
