/*
 * Checks lumo_is_h264_key_frame on frames with and without start codes, and the per-kind frame
 * headers from lumo_write_frame_head, byte for byte.
 */
#include "lumo_media_framing.h"

#include <gtest/gtest.h>

#include <vector>

#include "lumo_media_frame.h"

TEST(MediaFraming, KeyFrameTestSkipsStartCodes) {
    const struct {
        std::vector<uint8_t> frame;
        bool key;
    } cases[] = {
        {{0, 0, 0, 1, 0x65, 0x88}, true},  // IDR after a 4-byte start code
        {{0, 0, 1, 0x41, 0x9A}, false},    // P slice after a 3-byte start code
        {{0, 0, 0, 1, 0x67, 0x42}, true},  // sequence parameter set
        {{0x65, 0x88}, true},              // no start code
        {{0x41}, false},
        {{0, 0, 1}, false},  // start code only
        {{}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.frame));
        // Empty and start-code-only frames give false instead of reading past the end.
        EXPECT_EQ(c.key, lumo_is_h264_key_frame(c.frame.data(), c.frame.size()));
    }
}

TEST(MediaFraming, HeadersOfEachKind) {
    const std::vector<uint8_t> key = {0, 0, 0, 1, 0x65};
    const std::vector<uint8_t> delta = {0, 0, 1, 0x41};
    const struct {
        int kind;
        const std::vector<uint8_t>* payload;
        std::vector<uint8_t> head;
    } cases[] = {
        {LUMO_SENDER_VIDEO, &key, {1, 1, 0x44, 0x33, 0x22, 0x11, 5, 0, 0, 0}},
        {LUMO_SENDER_VIDEO, &delta, {1, 0, 0x44, 0x33, 0x22, 0x11, 4, 0, 0, 0}},
        {LUMO_SENDER_AUDIO, &delta, {4, 0, 0, 0, 0x44, 0x33, 0x22, 0x11}},
        {LUMO_SENDER_LYRIC, &key, {0x11, 0x22, 0x33, 0x44, 0, 0, 0, 5}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind);
        uint8_t out[LUMO_FRAME_HEAD_MAX_BYTES] = {};
        // With stamp 0x11223344 the bytes show the layout. Video is 1, the key flag, the stamp low
        // byte first, then the payload length low byte first (5 or 4), 10 bytes in all. Audio is
        // the length and then the stamp, both low byte first, 8 bytes. Lyric is the stamp and then
        // the length, both high byte first.
        const size_t size = lumo_write_frame_head(
            c.kind, c.payload->data(), static_cast<uint32_t>(c.payload->size()), 0x11223344, out);
        ASSERT_EQ(c.head.size(), size);
        EXPECT_EQ(c.head, std::vector<uint8_t>(out, out + size));
    }
    uint8_t out[LUMO_FRAME_HEAD_MAX_BYTES];
    // Kind 2 gets no header: the size is 0.
    EXPECT_EQ(0u, lumo_write_frame_head(2, key.data(), 5, 0, out));
}
