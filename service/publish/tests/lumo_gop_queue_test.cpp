#include "lumo_gop_queue.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "lumo_media_frame.h"

namespace {

// A video frame: an IDR (with SPS) or a P slice, padded to the size; its first payload byte
// after the NAL header carries the frame number.
std::vector<uint8_t> video_frame(bool key, uint8_t number, size_t size = 64) {
    std::vector<uint8_t> frame(size, 0x55);
    const uint8_t head[] = {0, 0, 0, 1, static_cast<uint8_t>(key ? 0x67 : 0x41), number};
    std::copy(std::begin(head), std::end(head), frame.begin());
    return frame;
}

std::vector<uint8_t> audio_frame(uint8_t number) {
    return std::vector<uint8_t>(20, number);
}

// Pushes a show of gops groups of pictures, each a key frame and (gop_length - 1) P frames,
// 50 ms apart, with one audio frame after each picture.
void push_show(lumo_gop_queue& queue, int gops, int gop_length, uint32_t& stamp, int& number,
               size_t size = 64) {
    for (int g = 0; g < gops; ++g) {
        for (int i = 0; i < gop_length; ++i) {
            const auto video = video_frame(i == 0, static_cast<uint8_t>(number++), size);
            queue.push(video.data(), video.size(), stamp, LUMO_KIND_H264);
            const auto audio = audio_frame(static_cast<uint8_t>(number));
            queue.push(audio.data(), audio.size(), stamp, LUMO_KIND_AUDIO);
            stamp += 50;
        }
    }
}

// Pops everything; returns the video frame numbers with 'K' in front of key frames.
std::string drain_video(lumo_gop_queue& queue) {
    std::string seen;
    std::vector<uint8_t> buffer(4096);
    lumo_queued_frame frame;
    while (queue.pop(buffer.data(), buffer.size(), frame)) {
        if (frame.kind != LUMO_KIND_H264)
            continue;
        seen += (frame.key ? "K" : "") + std::to_string(buffer[5]) + " ";
    }
    return seen;
}

}  // namespace

TEST(GopQueue, FramesComeOutInOrderWithTheirBytes) {
    lumo_gop_queue queue(lumo_gop_queue_limits{});
    uint32_t stamp = 1000;
    int number = 0;
    push_show(queue, 2, 3, stamp, number);
    EXPECT_EQ(12u, queue.size());
    EXPECT_EQ("K0 1 2 K3 4 5 ", drain_video(queue));
    EXPECT_EQ(0u, queue.dropped());
    EXPECT_EQ(0u, queue.bytes());
}

TEST(GopQueue, OverflowDropsEveryUnsentGroup) {
    // Room for two groups of four pictures with their audio (84 bytes a picture).
    lumo_gop_queue queue(lumo_gop_queue_limits{8 * 84 + 10, 1024, 60000});
    uint32_t stamp = 0;
    int number = 0;
    push_show(queue, 4, 4, stamp, number);
    // The first two groups were never begun: the third group's key frame replaces them.
    EXPECT_EQ("K8 9 10 11 K12 13 14 15 ", drain_video(queue));
    EXPECT_EQ(16u, queue.dropped());
}

TEST(GopQueue, OverflowKeepsTheBegunGroupAndWaitsForTheNextKeyFrame) {
    lumo_gop_queue queue(lumo_gop_queue_limits{8 * 84 + 10, 1024, 60000});
    uint32_t stamp = 0;
    int number = 0;
    push_show(queue, 2, 4, stamp, number);
    // The consumer has sent the first key frame and its audio.
    std::vector<uint8_t> buffer(4096);
    lumo_queued_frame frame;
    ASSERT_TRUE(queue.pop(buffer.data(), buffer.size(), frame));
    ASSERT_TRUE(queue.pop(buffer.data(), buffer.size(), frame));
    push_show(queue, 2, 4, stamp, number);
    // The begun group goes on; the unsent group K4 and the frames until K12 are dropped.
    EXPECT_EQ("1 2 3 K12 13 14 15 ", drain_video(queue));
}

TEST(GopQueue, AGroupLongerThanTheQueueIsCutAtItsEndNotAtItsHead) {
    lumo_gop_queue queue(lumo_gop_queue_limits{1024 * 1024, 8, 60000});
    std::vector<uint8_t> buffer(4096);
    lumo_queued_frame frame;
    uint32_t stamp = 0;
    // One group of ten pictures (20 frames with audio) into room for eight frames; the consumer
    // has sent its key frame.
    for (int i = 0; i < 10; ++i) {
        const auto video = video_frame(i == 0, static_cast<uint8_t>(i));
        queue.push(video.data(), video.size(), stamp, LUMO_KIND_H264);
        if (i == 0) {
            ASSERT_TRUE(queue.pop(buffer.data(), buffer.size(), frame));
        }
        const auto audio = audio_frame(0);
        queue.push(audio.data(), audio.size(), stamp, LUMO_KIND_AUDIO);
        stamp += 50;
    }
    // The consumer sends on: audio 0, picture 1, audio 1.
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(queue.pop(buffer.data(), buffer.size(), frame));
    int number = 10;
    push_show(queue, 1, 1, stamp, number);
    // Pictures 5 to 9 never fitted: the group ends at 4 and the next one starts whole.
    EXPECT_EQ("2 3 4 K10 ", drain_video(queue));
}

TEST(GopQueue, SpanLimitKeepsTheDelayBounded) {
    lumo_gop_queue queue(lumo_gop_queue_limits{1024 * 1024, 1024, 1000});
    uint32_t stamp = 0xFFFFF000u;  // across the wrap of the millisecond clock
    int number = 0;
    push_show(queue, 6, 5, stamp, number);
    EXPECT_GT(queue.dropped(), 0u);
    std::vector<uint8_t> buffer(4096);
    lumo_queued_frame first;
    ASSERT_TRUE(queue.pop(buffer.data(), buffer.size(), first));
    EXPECT_TRUE(first.key);
    EXPECT_LE(static_cast<int32_t>(stamp - first.stamp), 1300);
}

TEST(GopQueue, HoldingKeepsOnlyTheNewestGroup) {
    lumo_gop_queue queue(lumo_gop_queue_limits{});
    queue.set_holding(true);
    uint32_t stamp = 0;
    int number = 0;
    push_show(queue, 3, 3, stamp, number);
    EXPECT_EQ("K6 7 8 ", drain_video(queue));
    EXPECT_EQ(12u, queue.dropped());
}

TEST(GopQueue, ConsumerStartsOnAKeyFrame) {
    lumo_gop_queue queue(lumo_gop_queue_limits{});
    uint32_t stamp = 0;
    int number = 0;
    push_show(queue, 2, 3, stamp, number);
    std::vector<uint8_t> buffer(4096);
    lumo_queued_frame frame;
    ASSERT_TRUE(queue.pop(buffer.data(), buffer.size(), frame));  // K0 leaves
    EXPECT_TRUE(queue.drop_until_key_frame());
    ASSERT_TRUE(queue.pop(buffer.data(), buffer.size(), frame));
    EXPECT_TRUE(frame.key);
    EXPECT_EQ(3, buffer[5]);
}

TEST(GopQueue, BytesWrapAroundTheRingIntact) {
    lumo_gop_queue queue(lumo_gop_queue_limits{1000, 1024, 60000});
    std::vector<uint8_t> buffer(4096);
    lumo_queued_frame frame;
    for (int i = 0; i < 50; ++i) {
        const auto video = video_frame(true, static_cast<uint8_t>(i), 300 + i);
        ASSERT_TRUE(queue.push(video.data(), video.size(), i * 50u, LUMO_KIND_H264));
        ASSERT_TRUE(queue.pop(buffer.data(), buffer.size(), frame));
        ASSERT_EQ(video.size(), frame.length);
        EXPECT_TRUE(std::equal(video.begin(), video.end(), buffer.begin())) << i;
    }
}

TEST(GopQueue, FramesTooLargeAreDroppedNotStored) {
    lumo_gop_queue queue(lumo_gop_queue_limits{100, 16, 60000});
    const auto video = video_frame(true, 1, 200);
    EXPECT_FALSE(queue.push(video.data(), video.size(), 0, LUMO_KIND_H264));
    EXPECT_FALSE(queue.push(nullptr, 0, 0, LUMO_KIND_AUDIO));
    EXPECT_EQ(0u, queue.size());
    EXPECT_EQ(2u, queue.dropped());
}
