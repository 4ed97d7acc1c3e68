// The receive relay on its own: what reaches the page, what is dropped, reset sources, the
// audio clock and the order of pausing and resuming.
#include <gtest/gtest.h>

#include "lumo_mts_proc.h"
#include "lumo_test_support.h"
#include "media_test_support.h"

namespace {

using media_test::recording_endpoint;

// Fixture that wires each of the three roles to its own recording endpoints: a video source, an
// audio source, a page video sink and a page audio sink. A test queues blocks on a source and
// reads back what the relay handed to the page of the same role.
class RelayTest : public testing::Test {
protected:
    void SetUp() override {
        media_test::capture_log();
        // Every one of the three roles gets all four slots filled, so no relay thread meets a null
        // endpoint unless a test clears one first, as the missing-source test does.
        for (int role = 0; role < 3; ++role) {
            table_.video[role].endpoint = &video_source_[role];
            table_.audio[role].endpoint = &audio_source_[role];
            table_.page_video[role] = &page_video_[role];
            table_.page_audio[role] = &page_audio_[role];
        }
    }

    // table_ holds pointers into the four arrays below. Each lumo_mts_proc is a local of its test
    // and is destroyed before the fixture, so no relay thread outlives these endpoints.
    media_channel_table table_;
    recording_endpoint video_source_[3], audio_source_[3], page_video_[3], page_audio_[3];
};

TEST_F(RelayTest, VideoBlocksReachThePageOfTheirRoleWithTheirStamps) {
    lumo_mts_proc relay(&table_, 0);
    for (int role = 0; role < 3; ++role)
        video_source_[role].queue_block({static_cast<unsigned char>(role), 9}, 100 + role, 0);
    for (int role = 0; role < 3; ++role) {
        SCOPED_TRACE(role);
        // Delivery happens on relay threads, so the test polls. ASSERT ends this role's check
        // before received()[0] is indexed on an empty list.
        ASSERT_TRUE(lumo_test::wait_until([&] { return page_video_[role].received_count() == 1; }));
        const auto block = page_video_[role].received()[0];
        EXPECT_EQ(block.bytes, (std::vector<unsigned char>{static_cast<unsigned char>(role), 9}));
        EXPECT_EQ(block.stamp, 100u + role);
    }
}

TEST_F(RelayTest, AudioOfAnotherMediaTypeIsDropped) {
    lumo_mts_proc relay(&table_, 0);
    // The third argument is the media type. The block typed 122 must be logged and skipped, while
    // the LUMO_MEDIA_TYPE_AUDIO block behind it still arrives, so one bad block does not stall the
    // audio thread.
    audio_source_[1].queue_block({1}, 1000, 122);
    audio_source_[1].queue_block({2}, 1000, LUMO_MEDIA_TYPE_AUDIO);
    ASSERT_TRUE(lumo_test::wait_until([&] { return page_audio_[1].received_count() == 1; }));
    EXPECT_EQ(page_audio_[1].received()[0].bytes, std::vector<unsigned char>{2});
    EXPECT_TRUE(media_test::log_contains("lumo_audio_proc media type error : 122"));
}

TEST_F(RelayTest, AudioWaitsForItsTimeAfterTheFirstBlock) {
    lumo_mts_proc relay(&table_, 0);
    // The first block sets the clock; the next one 300 ms later is held back that long.
    audio_source_[0].queue_block({1}, 5000000, LUMO_MEDIA_TYPE_AUDIO);
    // Stamps 5000000 and 5000300 are 300 apart, inside the 500000 window that audio_wait_ms
    // accepts, so the second block is delayed rather than passed on at once.
    audio_source_[0].queue_block({2}, 5000300, LUMO_MEDIA_TYPE_AUDIO);
    ASSERT_TRUE(lumo_test::wait_until([&] { return page_audio_[0].received_count() == 1; }));
    // The clock starts only once the first block is seen, and the check demands 250 rather than
    // 300 ms to leave room for polling and scheduling delay.
    const auto first_seen = std::chrono::steady_clock::now();
    ASSERT_TRUE(lumo_test::wait_until([&] { return page_audio_[0].received_count() == 2; }));
    EXPECT_GE(std::chrono::steady_clock::now() - first_seen, std::chrono::milliseconds(250));
}

TEST_F(RelayTest, ResetSourcesAreToldAndNotRead) {
    // Both flags are set before the relay starts, so its threads find the sources already reset at
    // their first look. Each source must be told state 4, and the video source must never be read.
    video_source_[0].reset_ = true;
    audio_source_[0].reset_ = true;
    lumo_mts_proc relay(&table_, 0);
    ASSERT_TRUE(lumo_test::wait_until(
        [&] { return !video_source_[0].states().empty() && !audio_source_[0].states().empty(); }));
    EXPECT_EQ(video_source_[0].states()[0], 4);
    EXPECT_EQ(audio_source_[0].states()[0], 4);
    EXPECT_EQ(video_source_[0].reads(), 0);
    EXPECT_TRUE(media_test::log_contains("audio is_reset"));
}

TEST_F(RelayTest, MissingSourceIsSkippedUntilOneIsPlugged) {
    // Role 2 starts with no video source. The endpoint is then plugged in under the slot's lock,
    // the same lock the relay takes to read the slot, and the block queued beforehand must still
    // get through.
    table_.video[2].endpoint = nullptr;
    lumo_mts_proc relay(&table_, 0);
    video_source_[2].queue_block({7}, 1, 0);
    {
        lumo_mutex guard(table_.video[2].lock);
        table_.video[2].endpoint = &video_source_[2];
    }
    ASSERT_TRUE(lumo_test::wait_until([&] { return page_video_[2].received_count() == 1; }));
}

TEST_F(RelayTest, PausingARoleOutsideTheRelayIsRefusedButRemembered) {
    lumo_mts_proc relay(&table_, 0);
    // Role 4 is outside 0..2, so pause_role returns -1, yet paused_role still reports 4. resume
    // then resets it to kNoPausedRole, and all six threads are expected to be running.
    EXPECT_EQ(relay.pause_role(4), -1);
    EXPECT_TRUE(media_test::log_contains("set_role err : 4"));
    EXPECT_EQ(relay.paused_role(), 4);
    relay.resume();
    EXPECT_EQ(relay.paused_role(), lumo_mts_proc::kNoPausedRole);
    for (int role = 0; role < 3; ++role) {
        EXPECT_TRUE(relay.video_running(role));
        EXPECT_TRUE(relay.audio_running(role));
    }
}

TEST_F(RelayTest, PauseStopsBothThreadsOfTheRoleAndResumeStartsThem) {
    lumo_mts_proc relay(&table_, 0);
    // Only role 1's two threads stop. Its video source is told state 1 on pause and state 1 again
    // on resume, so its state list grows from {1} to {1, 1}.
    ASSERT_EQ(relay.pause_role(1), 0);
    EXPECT_FALSE(relay.video_running(1));
    EXPECT_FALSE(relay.audio_running(1));
    EXPECT_TRUE(relay.video_running(0));
    EXPECT_TRUE(relay.audio_running(2));
    EXPECT_EQ(video_source_[1].states(), std::vector<int>{1});
    relay.resume();
    EXPECT_TRUE(relay.video_running(1));
    EXPECT_TRUE(relay.audio_running(1));
    EXPECT_EQ(video_source_[1].states(), (std::vector<int>{1, 1}));
}

}  // namespace
