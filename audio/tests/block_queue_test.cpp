#include <gtest/gtest.h>

#include <thread>

#include "mfx_block_queue.h"
#include "mfx_blocks.h"

namespace {

using MFX::BlockQueue;
using MFX::PcmBlock;

PcmBlock block_of_length(int32_t length) {
    PcmBlock block;
    block.length_bytes = length;
    block.payload[0] = static_cast<uint8_t>(length);
    return block;
}

TEST(BlockQueue, FullQueueDropsTheNewestBlock) {
    BlockQueue<PcmBlock> queue(4);
    for (int i = 1; i <= 4; ++i)
        EXPECT_TRUE(queue.push(block_of_length(i)));
    EXPECT_FALSE(queue.push(block_of_length(5)));
    PcmBlock out;
    for (int i = 1; i <= 4; ++i) {
        SCOPED_TRACE(i);
        ASSERT_TRUE(queue.wait(0));
        ASSERT_TRUE(queue.pop(out));
        EXPECT_EQ(out.length_bytes, i);
        EXPECT_EQ(out.payload[0], i);
    }
    EXPECT_FALSE(queue.wait(1));
    EXPECT_FALSE(queue.pop(out));
}

TEST(BlockQueue, ClearEmptiesTheQueueAndItsCount) {
    BlockQueue<PcmBlock> queue(4);
    queue.push(block_of_length(1));
    queue.push(block_of_length(2));
    queue.clear();
    EXPECT_EQ(queue.size(), 0u);
    EXPECT_FALSE(queue.wait(1));
    EXPECT_TRUE(queue.push(block_of_length(3)));
    PcmBlock out;
    ASSERT_TRUE(queue.wait(1000));
    ASSERT_TRUE(queue.pop(out));
    EXPECT_EQ(out.length_bytes, 3);
}

TEST(BlockQueue, WakeReleasesAWaitingConsumerWithoutABlock) {
    BlockQueue<PcmBlock> queue(4);
    bool woken = false;
    bool popped = true;
    std::thread consumer([&] {
        woken = queue.wait(LUMO_INFINITE);
        PcmBlock out;
        popped = queue.pop(out);
    });
    queue.wake();
    consumer.join();
    EXPECT_TRUE(woken);
    EXPECT_FALSE(popped);
}

TEST(BlockQueue, BlocksKeepTheirOrderAcrossTheRingBoundary) {
    BlockQueue<PcmBlock> queue(3);
    PcmBlock out;
    for (int i = 0; i < 10; ++i) {
        ASSERT_TRUE(queue.push(block_of_length(i)));
        ASSERT_TRUE(queue.push(block_of_length(i + 100)));
        ASSERT_TRUE(queue.pop(out));
        EXPECT_EQ(out.length_bytes, i);
        ASSERT_TRUE(queue.pop(out));
        EXPECT_EQ(out.length_bytes, i + 100);
    }
}

}  // namespace
