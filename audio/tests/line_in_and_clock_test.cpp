/*
 * Checks two helpers: voice_volume_value, which maps a volume level onto a control's
 * minimum..maximum range with a scale, and AacClock, which turns ticks into AAC frame stamps.
 */
#include <gtest/gtest.h>

#include "aac_clock.h"
#include "line_in_control.h"

namespace {

using MFX::Audio::AacClock;
using MFX::Audio::voice_volume_value;

TEST(VoiceVolume, LevelsMapOntoTheControlRange) {
    struct Case {
        unsigned level;
        int minimum;
        int maximum;
        float scale;
        int expected;
    };
    // Level 1 on 0..65535 gives 656, level 0 on -20..40 gives the minimum -20, and levels of 150
    // or 0xFFFFFFFF stop at the maximum.
    const Case cases[] = {
        {50, 0, 65535, 1.0f, 32768}, {50, 0, 65535, 0.5f, 16384},    {100, 0, 65535, 0.0f, 65535},
        {0, 0, 65535, 1.0f, 0},      {0, -20, 40, 1.0f, -20},        {1, 0, 65535, 1.0f, 656},
        {99, 0, 0, 1.0f, 100},       {0xFFFFFFFFu, 0, 80, 0.1f, 80}, {150, 0, 31, 1.0f, 31},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "level " << c.level << " max " << c.maximum << " scale " << c.scale);
        EXPECT_EQ(voice_volume_value(c.level, c.minimum, c.maximum, c.scale), c.expected);
    }
}

TEST(AacClock, FirstStampIsTheTickThenOneFrameDurationPerFrame) {
    AacClock clock;
    const double frame_ms = 1024 * 1000.0 / 44100;
    EXPECT_EQ(clock.next(5000, frame_ms), 5000u);
    // Later stamps ignore the tick at which they are taken.
    EXPECT_EQ(clock.next(9999, frame_ms), 5023u);
    // 5000 + 2 * 23.22 = 5046.4, truncated.
    EXPECT_EQ(clock.next(1, frame_ms), 5046u);
    EXPECT_EQ(clock.next(1, frame_ms), 5069u);
}

TEST(AacClock, ResynchronisesWhenAStampLandsExactlyTenMinutesAfterTheBase) {
    AacClock clock;
    EXPECT_EQ(clock.next(1000, 100.0), 1000u);
    uint32_t stamp = 0;
    // 6000 frames of 100 ms reach 1000 + 600000 = 601000, exactly ten minutes after the base. The
    // next call takes its own tick, 777777, as the new base.
    for (int i = 0; i < 6000; ++i)
        stamp = clock.next(2, 100.0);
    EXPECT_EQ(stamp, 601000u);
    EXPECT_EQ(clock.next(777777, 100.0), 777777u);
    EXPECT_EQ(clock.next(2, 100.0), 777877u);
}

}  // namespace
