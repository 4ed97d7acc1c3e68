/*
 * Exercises playback buffers on the null device, ALSA's null PCM and a missing card, checking that
 * a started buffer signals its event as it consumes segments and that bad arguments give a null
 * buffer.
 */
#include <gtest/gtest.h>

#include "lumo_sound_playback.h"
#include "lumo_test_support.h"

namespace {

TEST(PlaybackBuffer, NullDeviceConsumesSegmentsInALoopAndSignalsEach) {
    lumo_event consumed;
    auto buffer = lumo_playback_buffer::create("", {44100, 1}, 8820, 4, &consumed);
    ASSERT_NE(buffer, nullptr);
    EXPECT_TRUE(buffer->is_null_device());
    // 8820 bytes are 4410 samples, 100 ms of 44100 Hz mono; four of them make 35280.
    EXPECT_EQ(buffer->buffer_bytes(), 35280u);
    const std::vector<uint8_t> segment(8820, 1);
    // Every segment is written before start.
    for (uint32_t offset = 0; offset < buffer->buffer_bytes(); offset += 8820) {
        buffer->write(offset, segment.data(), 8820);
    }
    ASSERT_TRUE(buffer->start());
    std::vector<uint32_t> positions;
    for (int i = 0; i < 5; ++i) {
        ASSERT_TRUE(consumed.wait(5000));
        positions.push_back(buffer->play_position());
    }
    buffer->stop();
    EXPECT_FALSE(buffer->is_running());
    // Every position is a segment start inside the buffer; the fifth wake-up has wrapped.
    for (uint32_t p : positions) {
        EXPECT_EQ(p % 8820, 0u);
        EXPECT_LT(p, 35280u);
    }
}

TEST(PlaybackBuffer, MissingAlsaDeviceFailsAndTheDefaultFallsBack) {
    lumo_event consumed;
    // A card number taken to be absent fails outright; create_default must still open something
    // that signals.
    EXPECT_EQ(lumo_playback_buffer::create("hw:97,0", {44100, 1}, 8820, 4, &consumed), nullptr);
    auto fallback = lumo_playback_buffer::create_default({44100, 1}, 8820, 4, &consumed);
    ASSERT_NE(fallback, nullptr);
    ASSERT_TRUE(fallback->start());
    EXPECT_TRUE(consumed.wait(5000));
    fallback->stop();
}

TEST(PlaybackBuffer, AlsaPathPlaysIntoAnAlsaPcmAndStops) {
    lumo_event consumed;
    auto buffer = lumo_playback_buffer::create("null", {44100, 1}, 8820, 4, &consumed);
    ASSERT_NE(buffer, nullptr);
    EXPECT_FALSE(buffer->is_null_device());
    ASSERT_TRUE(buffer->start());
    EXPECT_TRUE(consumed.wait(5000));
    buffer->stop();
    EXPECT_FALSE(buffer->is_running());
}

TEST(PlaybackBuffer, InvalidArgumentsAreRefused) {
    lumo_event consumed;
    EXPECT_EQ(lumo_playback_buffer::create("", {0, 1}, 8820, 4, &consumed), nullptr);
    // 8821 is not a whole number of 2-byte mono frames.
    EXPECT_EQ(lumo_playback_buffer::create("", {44100, 1}, 8821, 4, &consumed), nullptr);
    EXPECT_EQ(lumo_playback_buffer::create("", {44100, 1}, 8820, 0, &consumed), nullptr);
    EXPECT_EQ(lumo_playback_buffer::create("", {44100, 1}, 8820, 4, nullptr), nullptr);
}

}  // namespace
