// Pure pieces of the media controller: processor rule, Base64, bitmap header, parameter file,
// page pacing and the audio clock wait.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bmp_snapshot.h"
#include "h264_level.h"
#include "lumo_mts_proc.h"
#include "media_param.h"
#include "page_pacing.h"
#include "photo_base64.h"

namespace {

constexpr int kDefaultLevel = 7;  // a value no rule produces, to see the default pass through

// Brands naming AMD, Core 2, Pentium or Celeron keep the default. Xeon, i5, i7, the 12th-gen i7
// and i3-3220 give 1. i3-2100, i3-2120 and i3 540 give 2. Other Intel spellings, VIA and the empty
// string give 3.
TEST(H264Level, BrandStringsGiveTheRuleLevels) {
    const struct {
        const char* brand;
        int level;
    } cases[] = {
        {"AMD Ryzen 7 5800X 8-Core Processor", kDefaultLevel},
        {"AMD Athlon(tm) II X2 250 Processor", kDefaultLevel},
        {"Intel(R) Xeon(R) CPU E5-2680 v4 @ 2.40GHz", 1},
        {"Intel(R) Core(TM) i5-2400 CPU @ 3.10GHz", 1},
        {"Intel(R) Core(TM) i3-3220 CPU @ 3.30GHz", 1},
        {"Intel(R) Core(TM) i3-2100 CPU @ 3.10GHz", 2},
        {"Intel(R) Core(TM) i7-8700 CPU @ 3.20GHz", 1},
        {"Intel(R) Core(TM) i3 CPU 540 @ 3.07GHz", 2},
        {"Intel(R) Core(TM)2 Duo CPU E8400 @ 3.00GHz", kDefaultLevel},
        {"Intel(R) Pentium(R) CPU G2030 @ 3.00GHz", kDefaultLevel},
        {"Intel(R) Celeron(R) CPU J1900 @ 1.99GHz", kDefaultLevel},
        {"12th Gen Intel(R) Core(TM) i7-12700", 1},
        {"Intel(R) Core(TM) CPU i3-2120", 2},
        {"Intel(R) Core(TM)", 3},
        {"IntelCore", 3},
        {"VIA Nano processor U2250", 3},
        {"", 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.brand);
        EXPECT_EQ(h264_level_from_brand(c.brand, kDefaultLevel), c.level);
    }
}

TEST(H264Level, ThisProcessorGetsALevelOfTheRule) {
    // Uses the build machine's real brand string, so only membership in the rule's result set can
    // be checked.
    const int level = h264_level_from_brand(cpu_brand_string(), kDefaultLevel);
    EXPECT_TRUE(level == 1 || level == 2 || level == 3 || level == kDefaultLevel) << level;
}

TEST(PhotoBase64, EncodesLikeTheStandardAlphabet) {
    const struct {
        std::string in;
        std::string out;
    } cases[] = {
        {"", ""},
        {"f", "Zg=="},
        {"fo", "Zm8="},
        {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="},
        {"fooba", "Zm9vYmE="},
        {"foobar", "Zm9vYmFy"},
        {std::string("\xfb\xff\xbf", 3), "+/+/"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.in);
        // The buffer is sized by base64_encoded_size and prefilled with '?'. Any slot left
        // unwritten fails the comparison, and the size must equal the text length exactly: 0 for
        // empty input, 4 for 1 to 3 bytes, 8 for 4 to 6.
        std::string text(base64_encoded_size(c.in.size()), '?');
        base64_encode(reinterpret_cast<const unsigned char*>(c.in.data()), c.in.size(),
                      text.data());
        EXPECT_EQ(text, c.out);
    }
}

TEST(BmpSnapshot, HeaderBytesOfAnEightyByEightyPicture) {
    const auto h = bmp_header(kSnapshotSide, kSnapshotSide);
    // 80 pixels × 3 bytes = 240 bytes per row, a multiple of 4, so rows need no padding. 80 × 240
    // = 19200 bytes of pixels, plus the 54-byte header, gives 19254 bytes in all.
    const unsigned char expected[kBmpHeaderBytes] = {
        'B', 'M', 0x36, 0x4B, 0,    0,    0, 0, 0,  0, 54, 0, 0, 0,  // file header: 19254 bytes
        40,  0,   0,    0,    80,   0,    0, 0, 80, 0, 0,  0, 1, 0,
        24,  0,                                  // size, w, h, planes, bits
        0,   0,   0,    0,    0x00, 0x4B, 0, 0,  // no compression, 19200 bytes
        0,   0,   0,    0,    0,    0,    0, 0, 0,  0, 0,  0, 0, 0,
        0,   0};  // resolutions and colours
    EXPECT_EQ(std::vector<unsigned char>(h.begin(), h.end()),
              std::vector<unsigned char>(expected, expected + kBmpHeaderBytes));
    EXPECT_EQ(kSnapshotFileBytes, 19254u);
}

TEST(BmpSnapshot, RowsAreStoredBottomUp) {
    const int width = 4, height = 3;
    // Every 12-byte row (4 pixels × 3) is filled with its row index 0, 1 or 2. After the flip,
    // out[0] starts the former bottom row (2), out[12] is the middle row (1), and out[35], the
    // last byte, comes from the former top row (0).
    std::vector<unsigned char> top_down(width * height * 3);
    for (size_t i = 0; i < top_down.size(); ++i)
        top_down[i] = static_cast<unsigned char>(i / 12);
    std::vector<unsigned char> out(top_down.size());
    bmp_rows_bottom_up(top_down.data(), width, height, out.data());
    EXPECT_EQ(out[0], 2);
    EXPECT_EQ(out[12], 1);
    EXPECT_EQ(out[35], 0);
}

TEST(MediaParam, ReadsTheNineValuesInOrder) {
    // The trailing live_timeout line is accepted; only the nine values before it are read back,
    // each expected to equal its position.
    const auto p = parse_media_param(
        "hevc_br 1\nlocal_h264_br 2\nremote_h264_br 3\nsmall_h264_br 4\nhevc_gop 5\n"
        "local_h264_gop 6\nremote_h264_gop 7\nframe_rate 8\nforce_h264 9\nlive_timeout 30\n");
    ASSERT_TRUE(p);
    const int values[] = {p->hevc_br,         p->local_h264_br, p->remote_h264_br,
                          p->small_h264_br,   p->hevc_gop,      p->local_h264_gop,
                          p->remote_h264_gop, p->frame_rate,    p->force_h264};
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(values[i], i + 1);
}

TEST(MediaParam, RefusesMissingOrMisorderedEntries) {
    // The cases are refused in turn: empty text, only the first entry, force_h264 missing, the
    // first two entries swapped, a value that is not a number, and a name joined to its value with
    // no space.
    const char* cases[] = {
        "",
        "hevc_br 1\n",
        "hevc_br 1\nlocal_h264_br 2\nremote_h264_br 3\nsmall_h264_br 4\nhevc_gop 5\n"
        "local_h264_gop 6\nremote_h264_gop 7\nframe_rate 8\n",
        "local_h264_br 2\nhevc_br 1\nremote_h264_br 3\nsmall_h264_br 4\nhevc_gop 5\n"
        "local_h264_gop 6\nremote_h264_gop 7\nframe_rate 8\nforce_h264 9\n",
        "hevc_br x\nlocal_h264_br 2\nremote_h264_br 3\nsmall_h264_br 4\nhevc_gop 5\n"
        "local_h264_gop 6\nremote_h264_gop 7\nframe_rate 8\nforce_h264 9\n",
        "hevc_br1\nlocal_h264_br 2\nremote_h264_br 3\nsmall_h264_br 4\nhevc_gop 5\n"
        "local_h264_gop 6\nremote_h264_gop 7\nframe_rate 8\nforce_h264 9\n",
    };
    for (const char* text : cases) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(parse_media_param(text));
    }
}

TEST(MediaParam, TheShippedFileHasTheDefaults) {
    // The test program runs beside the installed copy, which is the default "Location".
    const auto p = get_media_param();
    ASSERT_TRUE(p);
    EXPECT_EQ(p->frame_rate, 20);
    EXPECT_EQ(p->local_h264_br, 600000);
    EXPECT_EQ(p->local_h264_gop, 2 * p->frame_rate);
    EXPECT_GT(p->small_h264_br, 0);
    EXPECT_LT(p->small_h264_br, p->local_h264_br);
}

TEST(PagePacing, SpeedUpFollowsTheBacklog) {
    const struct {
        int speed_up;
        size_t queued;
        int next;
    } cases[] = {
        {0, 20, 0},  {10, 20, 10}, {0, 21, 2}, {48, 30, 50}, {50, 30, 50},
        {10, 19, 8}, {0, 5, 0},    {2, 1, 0},  {0, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.speed_up << " at depth " << c.queued);
        EXPECT_EQ(page_pacing::next_speed_up(c.speed_up, c.queued), c.next);
    }
}

TEST(PagePacing, WaitFillsTheFortyNineMillisecondInterval) {
    // The wait is 49 minus both arguments, floored at 0. For example, 49 − 9 − 20 = 20, and 60
    // already used up gives 0.
    EXPECT_EQ(page_pacing::wait_before_next_ms(0, 0), 49u);
    EXPECT_EQ(page_pacing::wait_before_next_ms(9, 0), 40u);
    EXPECT_EQ(page_pacing::wait_before_next_ms(9, 20), 20u);
    EXPECT_EQ(page_pacing::wait_before_next_ms(0, 49), 0u);
    EXPECT_EQ(page_pacing::wait_before_next_ms(60, 0), 0u);
}

TEST(AudioRelayClock, WaitsOnlyForBlocksAheadWithinTheWindow) {
    // A block ahead of the clock by less than 500000 waits the full difference: 1023 against 1000
    // waits 23, and 499999 ahead waits 499999. Blocks level with or behind the clock, or 500000 or
    // more ahead, wait 0.
    EXPECT_EQ(audio_wait_ms(1023, 1000), 23u);
    EXPECT_EQ(audio_wait_ms(1000, 1000), 0u);
    EXPECT_EQ(audio_wait_ms(900, 1000), 0u);
    EXPECT_EQ(audio_wait_ms(499999, 0), 499999u);
    EXPECT_EQ(audio_wait_ms(500000, 0), 0u);
    EXPECT_EQ(audio_wait_ms(3000000, 0), 0u);
}

}  // namespace
