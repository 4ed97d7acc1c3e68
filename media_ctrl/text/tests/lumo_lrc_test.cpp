/*
 * Checks how LRC lyric text becomes a map from milliseconds to line text, and how lumo_lrc_track
 * steps through that map. lumo_parse_lrc reads the first time tag of each line and skips metadata
 * and malformed tags. When any timed line exists, it also adds an empty line at 0 ms.
 * lumo_lrc_track wraps the parsed map and answers lookups with the line in force and the time to
 * the next. Its lyric_step hands lines to a sink callback for a player that steps every 100 ms.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "lumo_lrc_parser.h"
#include "lumo_text.h"
#include "text_fixtures.h"

TEST(text_lrc_parser, TimeTagsGiveMillisecondsAndTheTextAfterTheTag) {
    struct row {
        const char* line;
        int time_ms;
        const char* text;
    };
    // The fraction after the seconds may follow a dot or a colon and reads as decimal seconds: .50
    // and .500 both give 500 ms, .05 gives 50. Only the first tag is parsed, so a second tag stays
    // in the text, as do a trailing \r and any colons.
    const row rows[] = {
        {"[01:02.50]Hello", 62500, "Hello"},
        {"[01:02]Hello", 62000, "Hello"},
        {"[01:02:50]Hello", 62500, "Hello"},
        {"[01:02.500]Hello", 62500, "Hello"},
        {"[00:00.05]x", 50, "x"},
        {"[10:00.00]", 600000, ""},
        {"[01:02.50]A[01:05.00]B", 62500, "A[01:05.00]B"},
        {"[01:02.50]Line\r", 62500, "Line\r"},
        {"[01:02.50]Time: now", 62500, "Time: now"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.line);
        const auto lines = lumo_parse_lrc(r.line);
        // Besides the tagged line, each row yields the empty line at 0 ms, hence two entries.
        ASSERT_EQ(lines.size(), r.time_ms == 0 ? 1u : 2u);
        ASSERT_EQ(lines.count(r.time_ms), 1u);
        EXPECT_EQ(lines.at(r.time_ms), r.text);
        EXPECT_EQ(lines.at(0), r.time_ms == 0 ? r.text : "") << "empty line at 0 ms";
    }
}

TEST(text_lrc_parser, TagLinesBrokenTagsAndUntaggedLinesAreSkipped) {
    // None of these produces a time, and with no timed line the map stays empty, without even the
    // line at 0 ms. The last row's minute field is too long to accept.
    const char* skipped[] = {
        "[ti:Title]",
        "[ar:Artist]",
        "[al:Album]",
        "[by:Maker]",
        "[offset:500]",
        "[re:Editor]",
        "[ve:1.0]",
        "[01:02.50 no bracket",
        "[0102]no colon",
        "[:02.50]no minutes",
        "[01:.50]no seconds",
        "[01:02.]no hundredths",
        "[la:en]",
        "[aa:bb]letters",
        "[-1:00.00]negative",
        "Hello",
        "",
        "\r",
        "[99999999:00.00]too long",
    };
    for (const char* line : skipped) {
        SCOPED_TRACE(line);
        EXPECT_TRUE(lumo_parse_lrc(line).empty());
    }
}

TEST(text_lrc_parser, FirstTagAt5SecondsGetsAnEmptyLineAtZero) {
    const auto lines = lumo_parse_lrc("[ti:Song]\n[00:05.00]First\n[00:08.00]Second\n");
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines.at(0), "");
    EXPECT_EQ(lines.at(5000), "First");
    EXPECT_EQ(lines.at(8000), "Second");
}

TEST(text_lrc_parser, SameTimeTwiceKeepsTheFirstLineAndAByteOrderMarkIsIgnored) {
    // The byte order mark is stripped before the first tag. Of two lines at 1000 ms the first is
    // kept, and a \r\n ending leaves \r in the text.
    const auto lines = lumo_parse_lrc("\xEF\xBB\xBF[00:01.00]One\r\n[00:01.00]Two\r\n");
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines.at(1000), "One\r");
}

TEST(text_lrc_parser, ConvertedTextEndsAtItsTerminatingZero) {
    // The input is 29 bytes ending in two zeros. The text stops at the first zero, so the last
    // line is "Two" without them.
    const std::string converted("[00:01.00]One\n[00:02.00]Two\0\0", 29);
    const auto lines = lumo_parse_lrc(converted);
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines.at(2000), "Two");
}

namespace {

// Metadata, then lines at 5000, 8000 and 9000 ms; the parser adds the empty line at 0.
constexpr const char* song = "[ti:Song]\n[00:05.00]A\n[00:08.00]B\n[00:09.00]C\n";

struct sent_line {
    std::string text;
    int time_to_next_ms;
    bool operator==(const sent_line&) const = default;
};

// The sink stores each line's text and its time argument. It captures sent by reference, so the
// vector must outlive the track.
lumo_lyric_line_sink recorder(std::vector<sent_line>& sent) {
    return [&sent](const char* text, int len, int ms) {
        sent.push_back({std::string(text, len), ms});
    };
}

}  // namespace

TEST(text_lrc_track, LookupFindsTheLineInForceAndTheTimeToTheNext) {
    lumo_lrc_track track(nullptr, nullptr, song, std::strlen(song));
    ASSERT_TRUE(track.is_valid());
    struct row {
        int t;
        const char* text;
        int line_time;
        int to_next;
    };
    // lookup takes t in and out. t becomes the start of the line in force, and to_next the gap to
    // the next line, or -1 on the last one. Past the last line t is left as given, as the 60000
    // row shows.
    const row rows[] = {
        {0, "", 0, 5000},        {4999, "", 0, 5000},     {5000, "A", 5000, 3000},
        {7000, "A", 5000, 3000}, {8500, "B", 8000, 1000}, {9000, "C", 9000, -1},
        {60000, "C", 60000, -1},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.t);
        int t = r.t;
        std::string text;
        int to_next = 0;
        ASSERT_EQ(track.lookup(t, text, to_next), 0);
        EXPECT_EQ(text, r.text);
        EXPECT_EQ(t, r.line_time);
        EXPECT_EQ(to_next, r.to_next);
    }
}

TEST(text_lrc_track, TextWithoutTagsMakesAnInvalidTrackWhoseStepsFail) {
    std::vector<sent_line> sent;
    const std::string text = "just words\nno tags at all\n";
    lumo_lrc_track track(nullptr, recorder(sent), text.data(), text.size());
    EXPECT_FALSE(track.is_valid());
    int next = 0, to_next = 0;
    // Without tags the map is empty, so the track is invalid, lyric_step returns -1 and the sink
    // is never called.
    EXPECT_EQ(track.lyric_step(next, to_next), -1);
    EXPECT_TRUE(sent.empty());
}

// The music player's rule, every 100 ms of music (see lumo_lrc_track::lyric_step).
TEST(text_lrc_track, StepsOfTheMusicPlayerSendEachLineOnceButNeverTheLast) {
    std::vector<sent_line> sent;
    std::vector<int> sent_at_ms;
    lumo_lrc_track track(nullptr, recorder(sent), song, std::strlen(song));
    int next_lyric_ms = 0, time_to_next_ms = 0;
    for (int position = 100; position <= 20000; position += 100) {
        // Pictures are skipped until the position passes the next lyric time; 0 means no time is
        // pending.
        if (next_lyric_ms != 0 && next_lyric_ms >= position)
            continue;
        // A negative gap means the last line was reached. From then on next only follows the
        // position, and lyric_step is never called again.
        if (time_to_next_ms < 0) {
            next_lyric_ms = position;
            continue;
        }
        const size_t before = sent.size();
        // Trace: at 100 ms the step for the empty line at 0 sends nothing and leaves a gap of
        // 5000, so the next step is at 5100, which sends A with 3000. At 8100 B goes out with
        // 1000. At 9100 the step for C reports -1, and C is never sent.
        if (track.lyric_step(next_lyric_ms, time_to_next_ms) != 0) {
            next_lyric_ms = 0;
        } else if (time_to_next_ms > 0) {
            next_lyric_ms += time_to_next_ms;
        }
        if (sent.size() > before)
            sent_at_ms.push_back(position);
    }
    EXPECT_EQ(sent, (std::vector<sent_line>{{"A", 3000}, {"B", 1000}}));
    EXPECT_EQ(sent_at_ms, (std::vector<int>{5100, 8100}));
}
