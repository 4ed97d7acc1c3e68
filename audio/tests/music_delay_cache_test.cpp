/*
 * Tests MusicDelayCache::apply, which takes each frame's music block in place and hands back the
 * block stored cache + 1 frames earlier, or an empty block (flag 0, length 0) while that many are
 * still held. Queued blocks keep coming out one per call when fed empty blocks after the music
 * stops, and a cache of 0 passes each block straight through.
 */
#include "music_delay_cache.h"

#include <gtest/gtest.h>

namespace {

using MFX::StampedBlock;
using MFX::Audio::MusicDelayCache;

// position_ms carries the frame number so each test can tell which block came out.
StampedBlock music_block(uint32_t number) {
    StampedBlock block;
    block.length_bytes = 4;
    block.flag = 1;
    block.position_ms = number;
    return block;
}

TEST(MusicDelayCache, MusicReachesTheMixCachePlusOneFramesLate) {
    for (const uint16_t cache : {uint16_t{1}, uint16_t{3}, uint16_t{25}}) {
        SCOPED_TRACE(cache);
        MusicDelayCache delay;
        // Continuous music: the first block comes out with frame cache + 2 (1-based).
        for (uint32_t frame = 1; frame <= cache + 10u; ++frame) {
            StampedBlock music = music_block(frame);
            delay.apply(music, cache);
            if (frame < cache + 2u) {
                EXPECT_EQ(music.flag, 0u) << "frame " << frame;
                EXPECT_EQ(music.length_bytes, 0);
            } else {
                EXPECT_EQ(music.flag, 1u) << "frame " << frame;
                // With cache 3, block 1 leaves at frame 5, and frame 10 returns block 10 − 3 − 1 =
                // 6.
                EXPECT_EQ(music.position_ms, frame - cache - 1) << "frame " << frame;
            }
        }
    }
}

TEST(MusicDelayCache, HeldBlocksDrainOnePerFrameAfterTheMusicStops) {
    MusicDelayCache delay;
    const uint16_t cache = 2;
    for (uint32_t frame = 1; frame <= 5; ++frame) {
        StampedBlock music = music_block(frame);
        delay.apply(music, cache);
    }
    // Blocks 1 and 2 came out with frames 4 and 5; 3, 4 and 5 are still held.
    for (uint32_t expected = 3; expected <= 5; ++expected) {
        StampedBlock silent;
        delay.apply(silent, cache);
        EXPECT_EQ(silent.flag, 1u);
        EXPECT_EQ(silent.position_ms, expected);
    }
    StampedBlock after;
    delay.apply(after, cache);
    EXPECT_EQ(after.flag, 0u);
}

TEST(MusicDelayCache, CacheZeroPassesMusicWithoutDelay) {
    MusicDelayCache delay;
    for (uint32_t frame = 1; frame <= 3; ++frame) {
        StampedBlock music = music_block(frame);
        delay.apply(music, 0);
        EXPECT_EQ(music.flag, 1u);
        EXPECT_EQ(music.position_ms, frame);
    }
}

}  // namespace
