/*
 * Tests BlockQueue, the bounded ring between pipeline threads, and the Stream hand-over through
 * push_in_order. A plain push drops the newest block when the queue is full. wait and pop are
 * separate steps, so a wake can end a wait with nothing to pop. wait_for_room blocks a producer
 * until a pop or wake_producer. NumberStream is the producer side of the hand-over tests.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>

#include "lumo_test_support.h"
#include "mfx_block_queue.h"
#include "mfx_blocks.h"
#include "mfx_frame.h"

namespace {

using MFX::BlockQueue;
using MFX::PcmBlock;

// The length doubles as a sequence mark, kept in length_bytes and in the low byte of payload[0],
// so the order checks can tell blocks apart.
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
    // The fifth push is refused, and the four earlier blocks stay in their order.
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
    // The test expects wait to return true whichever comes first, this wake or the consumer's
    // wait, and pop to find nothing.
    queue.wake();
    consumer.join();
    EXPECT_TRUE(woken);
    EXPECT_FALSE(popped);
}

TEST(BlockQueue, BlocksKeepTheirOrderAcrossTheRingBoundary) {
    // With room for three, two pushes and two pops per round carry the read and write positions
    // past the ring's end many times over ten rounds.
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

TEST(BlockQueue, ProducerWaitingForRoomGoesOnAfterAPopAndAfterAWake) {
    BlockQueue<PcmBlock> queue(2);
    ASSERT_TRUE(queue.push(block_of_length(1)));
    ASSERT_TRUE(queue.push(block_of_length(2)));
    EXPECT_FALSE(queue.has_room());
    bool room = false;
    // The producer blocks while both slots are full; the pop below gives it room, so it returns
    // true.
    std::thread producer([&] { room = queue.wait_for_room(LUMO_INFINITE); });
    PcmBlock out;
    ASSERT_TRUE(queue.pop(out));
    producer.join();
    EXPECT_TRUE(room);

    ASSERT_TRUE(queue.push(block_of_length(3)));
    room = true;
    std::thread stopped_producer([&] { room = queue.wait_for_room(LUMO_INFINITE); });
    // wake_producer ends the wait with false although no room was made.
    queue.wake_producer();
    stopped_producer.join();
    EXPECT_FALSE(room);
}

// A block through the queue keeps its length, every used payload byte and its stamp; a length
// outside the payload is cut to the payload on the way.
TEST(BlockQueue, StampedBlocksCarryTheirUsedBytesAndStamp) {
    using MFX::StampedBlock;
    struct Case {
        int32_t length;
        int32_t expected_length;
    };
    // -8 is cut to 0 and a length 100 past the payload is cut to kBlockPayloadBytes; memcmp then
    // checks only the expected bytes.
    const Case cases[] = {{0, 0},
                          {1764, 1764},
                          {MFX::kBlockPayloadBytes, MFX::kBlockPayloadBytes},
                          {-8, 0},
                          {MFX::kBlockPayloadBytes + 100, MFX::kBlockPayloadBytes}};
    BlockQueue<StampedBlock> queue(2);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.length);
        StampedBlock in;
        for (int i = 0; i < MFX::kBlockPayloadBytes; ++i)
            in.payload[i] = static_cast<uint8_t>(i * 7 + c.length);
        in.length_bytes = c.length;
        in.flag = 1;
        in.position_ms = static_cast<uint32_t>(c.length + 40);
        ASSERT_TRUE(queue.push(in));
        StampedBlock out;
        ASSERT_TRUE(queue.wait(1000));
        ASSERT_TRUE(queue.pop(out));
        EXPECT_EQ(out.length_bytes, c.expected_length);
        EXPECT_EQ(out.flag, 1u);
        EXPECT_EQ(out.position_ms, in.position_ms);
        EXPECT_EQ(std::memcmp(out.payload, in.payload, c.expected_length), 0);
    }
}

// A pipeline thread that hands the numbers 1 .. count on to `output`.
class NumberStream : public MFX::Stream {
public:
    NumberStream(BlockQueue<PcmBlock>& output, int count)
        : MFX::Stream("number-stream"), output_(output), count_(count) {}
    ~NumberStream() override { stop(); }
    void stop() override {
        set_stopped();
        // Waking the producer side releases a push_in_order blocked on a full queue, so join can
        // return.
        output_.wake_producer();
        join();
    }
    int run() override {
        for (int n = 1; n <= count_ && !is_stopped(); ++n) {
            // push_in_order waits for room instead of dropping; a false result is counted as a
            // drop.
            if (!push_in_order(output_, block_of_length(n)))
                ++dropped;
        }
        finished = true;
        return 0;
    }
    std::atomic<int> dropped{0};
    std::atomic<bool> finished{false};

private:
    BlockQueue<PcmBlock>& output_;
    const int count_;
};

TEST(StreamHandOver, ALateConsumerGetsEveryBlockInOrder) {
    BlockQueue<PcmBlock> queue(2);
    NumberStream stream(queue, 20);
    ASSERT_EQ(stream.start(), 0);
    // The consumer starts only when the producer already waits on a full queue.
    ASSERT_TRUE(lumo_test::wait_until([&] { return !queue.has_room(); }));
    PcmBlock out;
    for (int n = 1; n <= 20; ++n) {
        SCOPED_TRACE(n);
        ASSERT_TRUE(queue.wait(5000));
        ASSERT_TRUE(queue.pop(out));
        EXPECT_EQ(out.length_bytes, n);
    }
    ASSERT_TRUE(lumo_test::wait_until([&] { return stream.finished.load(); }));
    // With capacity 2 and 20 numbers the producer blocks again and again; dropped staying 0 shows
    // each block waited for room.
    EXPECT_EQ(stream.dropped, 0);
}

TEST(StreamHandOver, StopEndsAWaitForAConsumerThatNeverComes) {
    BlockQueue<PcmBlock> queue(2);
    NumberStream stream(queue, 1000000);
    ASSERT_EQ(stream.start(), 0);
    ASSERT_TRUE(lumo_test::wait_until([&] { return !queue.has_room(); }));
    // The producer is stuck on a full queue; stop must end that wait, and the run loop then sees
    // the stop flag and finishes, leaving the two queued blocks.
    stream.stop();
    EXPECT_TRUE(stream.finished);
    EXPECT_EQ(queue.size(), 2u);
}

}  // namespace
