/*
 * Tests the two ordering stages in front of the recorder: lumo_ordered_frames sorts inserted
 * frames by stamp, and lumo_assemble queues packets and passes them out through an overridable
 * output on its own thread once start() has run. The frame tests insert frames out of order and
 * pop them all. They check the order, the rejection of duplicates, video before audio at the same
 * stamp, and stamps that wrap past 2^32. The queue tests subclass lumo_assemble to capture or
 * stall output. Because output runs on the queue thread, they poll with lumo_test::wait_until
 * instead of checking straight after enqueue.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <utility>
#include <vector>

#include "lumo_assemble.h"
#include "lumo_media_frame.h"
#include "lumo_test_support.h"

namespace {

// Pops until the queue is empty and returns the stamps in pop order. The queue is left empty,
// which the video_count check after draining relies on.
std::vector<uint32_t> drain(lumo_ordered_frames& frames) {
    std::vector<uint32_t> stamps;
    while (!frames.empty())
        stamps.push_back(frames.pop_front().stamp);
    return stamps;
}

// A one-byte payload: these tests look only at stamps, kinds and counts, never at the bytes.
const uint8_t kByte[] = {0x41};

// The repeats of 100/H264 and 80/audio must be refused (insert returns false). What remains drains
// as 10, 80, 100, 123, 150, and video_count counts only the two H264 frames (100 and 150).
TEST(OrderedFrames, InterleavedStampsLeaveInOrderAndDuplicatesAreDropped) {
    lumo_ordered_frames frames;
    const struct {
        uint32_t stamp;
        int kind;
        bool stored;
    } inserts[] = {{100, LUMO_KIND_H264, true},  {80, LUMO_KIND_AUDIO, true},
                   {150, LUMO_KIND_H264, true},  {123, LUMO_KIND_AUDIO, true},
                   {100, LUMO_KIND_H264, false}, {80, LUMO_KIND_AUDIO, false},
                   {10, LUMO_KIND_AUDIO, true}};
    for (const auto& i : inserts) {
        SCOPED_TRACE(i.stamp);
        EXPECT_EQ(frames.insert(kByte, 1, i.stamp, i.kind), i.stored);
    }
    EXPECT_EQ(frames.video_count(), 2u);
    EXPECT_EQ(drain(frames), (std::vector<uint32_t>{10, 80, 100, 123, 150}));
    EXPECT_EQ(frames.video_count(), 0u);
}

// Each case inserts the 500 ms frames in a different order between neighbours at 450 and 510.
// Whatever the order, exactly one video and one audio frame leave at 500, video first. The second
// audio at 500 in the last case is dropped as a duplicate.
TEST(OrderedFrames, VideoAndAudioOfTheSameMillisecondAreBothKeptVideoFirst) {
    const struct {
        const char* name;
        std::vector<int> kinds;  // inserted in this order, all at stamp 500
    } cases[] = {
        {"audio first", {LUMO_KIND_AUDIO, LUMO_KIND_H264}},
        {"video first", {LUMO_KIND_H264, LUMO_KIND_AUDIO}},
        {"audio, video, audio again", {LUMO_KIND_AUDIO, LUMO_KIND_H264, LUMO_KIND_AUDIO}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        lumo_ordered_frames frames;
        frames.insert(kByte, 1, 450, LUMO_KIND_AUDIO);
        for (const int kind : c.kinds)
            frames.insert(kByte, 1, 500, kind);
        frames.insert(kByte, 1, 510, LUMO_KIND_AUDIO);
        std::vector<std::pair<uint32_t, int>> order;
        while (!frames.empty()) {
            const lumo_media_frame frame = frames.pop_front();
            order.emplace_back(frame.stamp, frame.kind);
        }
        EXPECT_EQ(order, (std::vector<std::pair<uint32_t, int>>{{450, LUMO_KIND_AUDIO},
                                                                {500, LUMO_KIND_H264},
                                                                {500, LUMO_KIND_AUDIO},
                                                                {510, LUMO_KIND_AUDIO}}));
    }
}

TEST(OrderedFrames, WrapAroundSortsJustBeforeZeroFirst) {
    lumo_ordered_frames frames;
    // 4294967295 - 299 = 4294966996. A plain unsigned comparison would sort it last, but the
    // expected order puts it before 50 and 200, as if the stamps had wrapped.
    const uint32_t before_wrap = 0xFFFFFFFFu - 299;  // 300 below 2^32
    frames.insert(kByte, 1, 200, LUMO_KIND_H264);
    frames.insert(kByte, 1, before_wrap, LUMO_KIND_H264);
    frames.insert(kByte, 1, 50, LUMO_KIND_AUDIO);
    EXPECT_EQ(drain(frames), (std::vector<uint32_t>{before_wrap, 50, 200}));
}

// Records what the queue lets out.
class CapturingQueue : public lumo_assemble {
public:
    // The destructor calls stop() while this class's mutex and vector still exist, because output
    // may still run on the queue thread.
    CapturingQueue() : lumo_assemble(0) {}
    ~CapturingQueue() override { stop(); }
    // Called on the queue thread while the test thread reads through out_count, so both take the
    // same mutex.
    int output(const uint8_t*, size_t length) override {
        std::lock_guard<std::mutex> guard(mutex);
        lengths.push_back(length);
        return 0;
    }
    size_t out_count() {
        std::lock_guard<std::mutex> guard(mutex);
        return lengths.size();
    }
    std::mutex mutex;
    std::vector<size_t> lengths;
};

// Four video packets of 10, 11, 12 and 13 bytes go in at 1000, 1050, 1100 and 1150, plus a 3-byte
// audio packet at 1010. Nothing leaves. A fifth video packet (99 bytes at 1200) releases only the
// 10-byte one at 1000. That leaves 1010 audio, three older videos and the new one: five packets.
TEST(OrderedQueue, FifthVideoPacketLetsTheOldestOut) {
    CapturingQueue queue;
    ASSERT_EQ(queue.start(), 0);
    std::vector<uint8_t> packet(10, 0x41);
    for (uint32_t i = 0; i < 4; ++i) {
        packet.resize(10 + i);
        queue.enqueue(packet.data(), packet.size(), 1000 + 50 * i, LUMO_KIND_H264);
    }
    // Sends only the first 3 bytes of the 13-byte buffer, so the audio packet's length differs
    // from every video length.
    queue.enqueue(packet.data(), 3, 1010, LUMO_KIND_AUDIO);
    ASSERT_TRUE(lumo_test::wait_until([&] { return queue.queued_packets() == 5; }));
    EXPECT_EQ(queue.out_count(), 0u);

    packet.resize(99);
    queue.enqueue(packet.data(), packet.size(), 1200, LUMO_KIND_H264);
    ASSERT_TRUE(lumo_test::wait_until([&] { return queue.out_count() == 1; }));
    // Only the oldest video packet left: four video packets and the audio behind it stay.
    EXPECT_EQ(queue.queued_packets(), 5u);
    EXPECT_EQ(queue.lengths, (std::vector<size_t>{10}));
}

// Without start() no thread takes packets out, so all 2001 stay queued. The 2002nd enqueue leaves
// the queue empty, so it is not kept either. The next one is queued normally.
TEST(OrderedQueue, PacketAfter2001QueuedEmptiesTheQueue) {
    lumo_assemble queue(0);  // no thread: nothing leaves
    for (uint32_t i = 0; i < 2001; ++i)
        queue.enqueue(kByte, 1, i, LUMO_KIND_AUDIO);
    EXPECT_EQ(queue.queued_packets(), 2001u);
    queue.enqueue(kByte, 1, 5000, LUMO_KIND_AUDIO);
    EXPECT_EQ(queue.queued_packets(), 0u);
    queue.enqueue(kByte, 1, 5001, LUMO_KIND_AUDIO);
    EXPECT_EQ(queue.queued_packets(), 1u);
}

// Its output stalls, as a slow network would, until released.
class StalledQueue : public lumo_assemble {
public:
    StalledQueue() : lumo_assemble(0) {}
    // Releases first so that a queue thread blocked inside output can return before stop() is
    // called.
    ~StalledQueue() override {
        release();
        stop();
    }
    // Counts the call and wakes any waiter, then blocks until release(). Once released, every
    // later call passes straight through.
    int output(const uint8_t*, size_t) override {
        std::unique_lock<std::mutex> guard(mutex_);
        ++outputs_;
        changed_.notify_all();
        changed_.wait(guard, [&] { return released_; });
        return 0;
    }
    bool output_stalled() {
        std::lock_guard<std::mutex> guard(mutex_);
        return outputs_ > 0 && !released_;
    }
    void release() {
        std::lock_guard<std::mutex> guard(mutex_);
        released_ = true;
        changed_.notify_all();
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    int outputs_ = 0;
    bool released_ = false;
};

// Five video packets get one of them into the stalled output. From another thread, 35 more video
// and 35 audio packets are then enqueued, and all of them must finish within 10 seconds while
// output is still blocked.
TEST(OrderedQueue, AStalledOutputHoldsUpNoEnqueue) {
    StalledQueue queue;
    ASSERT_EQ(queue.start(), 0);
    for (uint32_t i = 0; i < 5; ++i)
        queue.enqueue(kByte, 1, 50 * i, LUMO_KIND_H264);
    ASSERT_TRUE(lumo_test::wait_until([&] { return queue.output_stalled(); }));
    // The encoder threads go on queueing while a packet is on its way out.
    auto more = std::async(std::launch::async, [&] {
        for (uint32_t i = 5; i < 40; ++i) {
            queue.enqueue(kByte, 1, 50 * i, LUMO_KIND_H264);
            queue.enqueue(kByte, 1, 50 * i + 20, LUMO_KIND_AUDIO);
        }
    });
    const bool queued = more.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
    // Released before the second wait, so an enqueue that did block can finish and the test ends
    // instead of hanging.
    queue.release();
    more.wait();
    EXPECT_TRUE(queued) << "enqueue waited for the stalled output";
}

}  // namespace
