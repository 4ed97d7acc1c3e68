/*
 * Checks the text path from bytes to a line bitmap: UTF-8 decoding, splitting into word groups and
 * giving each group a pixel width, the blend table that mixes coverage with the picture, and
 * rendering with a resolved font. A lumo_words renderer is built by create from a font path or
 * face name. Its render fills a lumo_line_bitmap with coverage bytes, groups and sizes, and
 * returns 0 or -1. A bad font file is accepted by create and only fails at render, which prints
 * its message to stdout and leaves the line empty. Tests that need Chinese glyphs skip when no
 * such font is installed.
 */
#include "lumo_line_layout.h"

#include <gtest/gtest.h>
#include <lumo_test_support.h>

#include <algorithm>
#include <string>

#include "lumo_blend.h"
#include "lumo_font_resolver.h"
#include "lumo_words.h"
#include "text_fixtures.h"

using text_test::stdout_of;

TEST(text_utf8, WalksSequencesAndTurnsInvalidOnesIntoSpaces) {
    struct row {
        const char* name;
        std::string bytes;
        std::u32string chars;
    };
    // In the bad-continuation row, a three-byte lead followed by A and B yields one space and
    // swallows both letters, so only C survives. A sequence cut off at the end also yields a
    // single space.
    const row rows[] = {
        {"ascii", "Hi", U"Hi"},
        {"two bytes", "\xC3\xA9", U"\u00E9"},
        {"three bytes", "\xE4\xB8\xAD", U"中"},
        {"four bytes", "\xF0\x9F\x98\x80", U"\U0001F600"},
        {"lone continuation",
         "\x80"
         "A",
         U" A"},
        {"bad continuation skips the sequence",
         "\xE4"
         "AB"
         "C",
         U" C"},
        {"cut off at the end", "A\xE4\xB8", U"A "},
        {"byte that starts nothing",
         "\xFF"
         "B",
         U" B"},
        {"zero byte ends the text", std::string("A\0B", 3), U"A"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        // The length is passed explicitly, yet the embedded zero in the last row still stops
        // decoding, so the B after it is dropped.
        EXPECT_EQ(lumo_decode_utf8(r.bytes.data(), r.bytes.size()), r.chars);
    }
}

TEST(text_word_groups, AsciiRunsEndWithASpaceAndWideCharactersStandAlone) {
    struct row {
        std::u32string chars;
        std::vector<std::pair<int, int>> groups;  // first glyph, glyph count
    };
    // A space stays with the word before it, so "Hello " is 6 glyphs. Each wide character is a
    // group of one, and in "ab 中 cd" the space after 中 forms its own one-glyph group at 4. Empty
    // text succeeds with no groups.
    const row rows[] = {
        {U"Hello world", {{0, 6}, {6, 5}}},
        {U"我爱you", {{0, 1}, {1, 1}, {2, 3}}},
        {U"ab 中 cd", {{0, 3}, {3, 1}, {4, 1}, {5, 2}}},
        {U"", {}},
    };
    for (const auto& r : rows) {
        std::vector<lumo_word_group> groups;
        ASSERT_TRUE(lumo_split_word_groups(r.chars, groups));
        std::vector<std::pair<int, int>> got;
        for (const auto& g : groups)
            got.emplace_back(g.first_glyph, g.glyph_count);
        EXPECT_EQ(got, r.groups);
    }
}

TEST(text_word_groups, LimitsAre200GlyphsAnd128Groups) {
    std::vector<lumo_word_group> groups;
    EXPECT_TRUE(lumo_split_word_groups(std::u32string(200, U'a'), groups));
    EXPECT_FALSE(lumo_split_word_groups(std::u32string(201, U'a'), groups));
    // Both limits are inclusive. 128 wide characters are only 128 glyphs, well under 200, so the
    // group count is what rejects 129.
    EXPECT_TRUE(lumo_split_word_groups(std::u32string(128, U'中'), groups));
    EXPECT_FALSE(lumo_split_word_groups(std::u32string(129, U'中'), groups));
}

TEST(text_word_groups, WidthRunsToTheNextGroupAndTheLastToTheLineEnd) {
    std::vector<lumo_word_group> groups{{0, 2, 0}, {2, 1, 0}, {3, 2, 0}};
    // Positions are given per glyph. A group's width is the position of the next group's first
    // glyph minus its own, and the last group runs to the line width: 22 - 0 = 22, 40 - 22 = 18,
    // 70 - 40 = 30.
    lumo_set_group_widths(groups, {0, 10, 22, 40, 51}, 70);
    EXPECT_EQ(groups[0].width_px, 22);
    EXPECT_EQ(groups[1].width_px, 18);
    EXPECT_EQ(groups[2].width_px, 30);
}

TEST(text_blend, TableFollowsTheProductRule) {
    const lumo_blend_table& table = lumo_blend();
    EXPECT_EQ(table.product[0][200], 0);
    EXPECT_EQ(table.product[200][0], 0);
    EXPECT_EQ(table.product[1][1], 1);
    EXPECT_EQ(table.product[128][200], 100);
    EXPECT_EQ(table.product[255][255], 255);
    for (int c = 0; c < 256; ++c) {
        EXPECT_EQ(table.blend(255, c, 17), c) << "full coverage gives the colour";
        EXPECT_EQ(table.blend(0, c, 17), 17) << "no coverage keeps the picture";
    }
    for (int a = 0; a < 256; ++a) {
        for (int c = 0; c < 256; c += 5) {
            for (int p = 0; p < 256; p += 5) {
                // The loop checks that product[a][c] plus product[255 - a][p] never exceeds 255,
                // so the weights a and 255 - a together cannot overflow a byte; c and p are
                // sampled in steps of 5.
                const int exact = table.product[a][c] + table.product[255 - a][p];
                ASSERT_LE(exact, 255) << a << " " << c << " " << p;
            }
        }
    }
}

class text_renderer : public testing::Test {
protected:
    // A Latin font file found through fontconfig by a Windows face name.
    std::unique_ptr<lumo_words> latin() { return lumo_words::create("Arial"); }
};

TEST_F(text_renderer, RendersALineAsHighAsTheFontSizeWithOneGroupPerWord) {
    auto words = latin();
    ASSERT_TRUE(words);
    lumo_line_bitmap line;
    // The arguments are the text, its byte length and the pixel size. The line is exactly that
    // size tall, glyph_count includes the space, and because the last group runs to the line end
    // the two group widths add up to the full width.
    ASSERT_EQ(words->render("Hello world", 11, 30, line), 0);
    EXPECT_EQ(line.height_px, 30);
    EXPECT_GT(line.width_px, 100);
    EXPECT_EQ(line.glyph_count, 11);
    ASSERT_EQ(line.groups.size(), 2u);
    EXPECT_EQ(line.groups[0].width_px + line.groups[1].width_px, line.width_px);
    // At least one pixel is fully covered, which the overlay tests rely on when they compare
    // colours at coverage 255.
    EXPECT_EQ(*std::max_element(line.coverage.begin(), line.coverage.end()), 255);
}

TEST_F(text_renderer, DescenderSetsTheBaselineAboveTheBottomRow) {
    auto words = latin();
    ASSERT_TRUE(words);
    lumo_line_bitmap h_only, h_and_g;
    ASSERT_EQ(words->render("H", 1, 40, h_only), 0);
    ASSERT_EQ(words->render("Hg", 2, 40, h_and_g), 0);
    // Both lines are 40 tall. A descender lifts the baseline, so in "Hg" the bottom row is empty
    // under H while g's tail reaches it.
    const int bottom = h_and_g.height_px - 1;
    auto row_has_ink = [](const lumo_line_bitmap& line, int y, int from, int to) {
        for (int x = from; x < to; ++x) {
            if (line.at(x, y) != 0)
                return true;
        }
        return false;
    };
    EXPECT_TRUE(row_has_ink(h_only, bottom, 0, h_only.width_px))
        << "no descent: H stands on the last row";
    EXPECT_FALSE(row_has_ink(h_and_g, bottom, 0, h_only.width_px - 2))
        << "H is lifted by g's descent";
    EXPECT_TRUE(row_has_ink(h_and_g, bottom, h_only.width_px, h_and_g.width_px))
        << "g reaches the last row";
}

TEST_F(text_renderer, CarriageReturnDrawsNothing) {
    auto words = latin();
    ASSERT_TRUE(words);
    lumo_line_bitmap plain, with_return;
    ASSERT_EQ(words->render("Hi", 2, 30, plain), 0);
    ASSERT_EQ(words->render("Hi\r", 3, 30, with_return), 0);
    // The carriage return is decoded and counted as a glyph but leaves no coverage, and any extra
    // width it adds must stay empty.
    EXPECT_EQ(with_return.glyph_count, 3);
    ASSERT_GE(with_return.width_px, plain.width_px);
    for (int y = 0; y < 30; ++y) {
        for (int x = 0; x < with_return.width_px; ++x) {
            const uint8_t expected = x < plain.width_px ? plain.at(x, y) : 0;
            ASSERT_EQ(with_return.at(x, y), expected) << x << "," << y;
        }
    }
}

TEST_F(text_renderer, TextOf201CharactersRendersNothing) {
    auto words = latin();
    ASSERT_TRUE(words);
    lumo_line_bitmap line;
    // The 200-character render leaves the line filled, so an empty line after the failing call
    // shows that render clears its output on error.
    EXPECT_EQ(words->render(std::string(200, 'x').c_str(), 200, 20, line), 0);
    EXPECT_FALSE(line.empty());
    std::string printed = stdout_of(
        [&] { EXPECT_EQ(words->render(std::string(201, 'x').c_str(), 201, 20, line), -1); });
    EXPECT_TRUE(line.empty());
    EXPECT_EQ(printed, "Error! Text has more than 200 characters or 128 words!\n");
}

TEST_F(text_renderer, MissingFontAndFileThatIsNoFontFailWithTheirMessages) {
    lumo_test::TempDir dir;
    text_test::write_file(dir.file("fake.ttf"), "this is not a font\n");
    struct row {
        std::string font;
        std::string message;
    };
    const row rows[] = {
        {"/nonexistent/folder/font.ttf",
         "Error! Could not open file /nonexistent/folder/font.ttf!\n"},
        {dir.file("fake.ttf"), "Error! Could not support this format!\n"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.font);
        // create succeeds even for a missing file or one that is no font; the failure, with its
        // message, comes from render.
        auto words = lumo_words::create(r.font.c_str());
        ASSERT_TRUE(words);
        lumo_line_bitmap line;
        const std::string printed =
            stdout_of([&] { EXPECT_EQ(words->render("abc", 3, 20, line), -1); });
        EXPECT_EQ(printed, r.message);
        EXPECT_TRUE(line.empty());
    }
}

TEST_F(text_renderer, NullFontIsRefused) {
    std::unique_ptr<lumo_words> words;
    // create rejects a null font, printing a message and returning no renderer.
    EXPECT_EQ(stdout_of([&] { words = lumo_words::create(nullptr); }), "font is NULL!\n");
    EXPECT_FALSE(words);
}

TEST_F(text_renderer, WindowsChineseFaceNamesResolveToAFontWithTheGlyphs) {
    if (!text_test::chinese_font_installed())
        GTEST_SKIP() << "no Chinese font installed";
    for (const char* font : {"C:\\Windows\\Fonts\\simkai.ttf", "SimSun", "微软雅黑", "Arial"}) {
        SCOPED_TRACE(font);
        lumo_font_file file;
        // The resolver is given the text it must show. A file path, a Windows face name, a Chinese
        // face name and even a Latin face name all resolve to a file and face index whose font has
        // glyphs for these characters.
        ASSERT_TRUE(lumo_resolve_font(font, U"我爱你", file));
        FT_Library library = nullptr;
        // FreeType is opened directly on the resolved file and face index; a glyph index of 0 is
        // FreeType's missing-glyph index.
        ASSERT_EQ(FT_Init_FreeType(&library), 0);
        FT_Face face = nullptr;
        ASSERT_EQ(FT_New_Face(library, file.path.c_str(), file.face_index, &face), 0);
        EXPECT_NE(FT_Get_Char_Index(face, U'我'), 0u) << file.path;
        EXPECT_NE(FT_Get_Char_Index(face, U'爱'), 0u) << file.path;
        FT_Done_Face(face);
        FT_Done_FreeType(library);
    }
}

TEST_F(text_renderer, ChineseCharactersAreGroupsOfTheirOwn) {
    if (!text_test::chinese_font_installed())
        GTEST_SKIP() << "no Chinese font installed";
    auto words = lumo_words::create("C:\\Windows\\Fonts\\simkai.ttf");
    ASSERT_TRUE(words);
    lumo_line_bitmap line;
    const std::string text = "我爱you";
    ASSERT_EQ(words->render(text.c_str(), text.size(), 30, line), 0);
    // "我爱you" gives three groups: one per Chinese character and one for "you". At 30 px, each
    // character group should be about 30 px wide, within 2.
    ASSERT_EQ(line.groups.size(), 3u);
    EXPECT_NEAR(line.groups[0].width_px, 30, 2) << "a Chinese character is one em wide";
    EXPECT_NEAR(line.groups[1].width_px, 30, 2);
}

TEST(text_font_names, FaceNameIsTheFileNameWithoutItsExtension) {
    // Directory parts with either slash are dropped and the extension is removed regardless of
    // case. Names without an extension, spaces included, pass through unchanged.
    EXPECT_EQ(lumo_font_face_name("C:\\Windows\\Fonts\\simkai.ttf"), "simkai");
    EXPECT_EQ(lumo_font_face_name("SimSun"), "SimSun");
    EXPECT_EQ(lumo_font_face_name("fonts/msyh.TTC"), "msyh");
    EXPECT_EQ(lumo_font_face_name("Segoe UI"), "Segoe UI");
}
