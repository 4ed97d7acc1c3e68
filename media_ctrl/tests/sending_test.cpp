// H.264 sending: pictures of the camera pipeline decoded back from what the endpoints got, the
// encoder and page queues with their limits, and the receive relay paused by sending.
#include <gtest/gtest.h>

#include <memory>
#include <thread>

#include "camera_frame_queue.h"
#include "lumoVideo.h"
#include "lumo_camera_264.h"
#include "lumo_media_ctrl.h"
#include "lumo_test_support.h"
#include "lumo_video_send2flash.h"
#include "media_test_support.h"

namespace {

using media_test::decoded_picture;
using media_test::recording_endpoint;

// Collects the payload of every block the endpoint got, in arrival order, as the list of access
// units that decode_h264 takes.
std::vector<std::vector<unsigned char>> units_of(recording_endpoint& endpoint) {
    std::vector<std::vector<unsigned char>> units;
    for (auto& b : endpoint.received())
        units.push_back(std::move(b.bytes));
    return units;
}

// Waits for `more` further access units and returns the last decoded picture.
decoded_picture picture_after(recording_endpoint& endpoint, size_t more) {
    // The target counts from the units already received, so more means further units. Decoding
    // still runs over every unit from the first one. With nothing decodable, a default picture is
    // returned and the size checks of the caller fail.
    const size_t target = endpoint.received_count() + more;
    EXPECT_TRUE(lumo_test::wait_until([&] { return endpoint.received_count() >= target; }));
    const auto pictures = media_test::decode_h264(units_of(endpoint));
    return pictures.empty() ? decoded_picture{} : pictures.back();
}

// Fixture for sending. Each role's network video slot and page video sink are recording endpoints,
// and the controller comes from create_media_ctrl(nullptr).
class SendingTest : public testing::Test {
protected:
    void SetUp() override {
        media_test::capture_log();
        ctrl_.reset(create_media_ctrl(nullptr));
        for (int role = 0; role < 3; ++role) {
            table_.video[role].endpoint = &network_[role];
            table_.page_video[role] = &page_[role];
        }
    }

    void start_sending(int role) {
        // The role is written into the table before start_voice_send, because the tests show that
        // the role decides the picture size and which endpoint receives the units.
        table_.role = role;
        // ASSERT inside a void helper leaves only the helper, so a test calling start_sending
        // keeps running after a failed start.
        ASSERT_EQ(ctrl_->start_voice_send(&table_, 0), 0);
    }

    lumo_test::TempDir dir_;
    media_channel_table table_;
    recording_endpoint network_[3];
    recording_endpoint page_[3];
    // Declared last, so the controller is destroyed first, before the table and endpoints its
    // threads point to.
    std::unique_ptr<lumo_media_ctrl> ctrl_;
};

TEST_F(SendingTest, RoleZeroPicturesShowMirrorThinAndOverlay) {
    // The still picture yields a 480x360 stream, red on the left, blue on the right, with a white
    // band across rows 40..59.
    ASSERT_TRUE(media_test::make_still_camera_file(dir_.path(), media_test::two_colour_picture()));
    ASSERT_EQ(ctrl_->open_camera(media_test::file_camera_id(), -1), 0);
    start_sending(0);
    EXPECT_TRUE(media_test::log_contains("has not open voice"));

    decoded_picture p = picture_after(network_[0], 5);
    ASSERT_EQ(p.width, 480);
    ASSERT_EQ(p.height, 360);
    // In the decoded YUV planes a high V marks red and a high U marks blue. The left and right
    // regions stop short of each other, so the colour edge between them is not averaged in.
    EXPECT_GT(p.mean(p.v, 0, 100, 200, 340), 180) << "left is red";
    EXPECT_GT(p.mean(p.u, 280, 100, 480, 340), 180) << "right is blue";
    EXPECT_GT(p.mean(p.y, 0, 42, 480, 58), 200) << "white band at rows 40..59";

    ASSERT_EQ(ctrl_->lumo_mirror_turn_round(1), 0);
    // Ten further units are awaited so that pictures queued before the change have left the
    // encoder.
    p = picture_after(network_[0], 10);
    EXPECT_GT(p.mean(p.u, 0, 100, 200, 340), 180) << "mirrored: left is blue";
    EXPECT_GT(p.mean(p.v, 280, 100, 480, 340), 180) << "mirrored: right is red";
    ASSERT_EQ(ctrl_->lumo_mirror_turn_round(0), 0);

    // Stretched to 400 rows and cropped 20 rows down, the band moves to rows 24..46.
    ASSERT_EQ(ctrl_->lumo_set_thin(0, 40), 0);
    p = picture_after(network_[0], 10);
    EXPECT_GT(p.mean(p.y, 0, 28, 480, 42), 200) << "band now covers rows 28..41";
    EXPECT_LT(p.mean(p.y, 0, 50, 480, 58), 150) << "rows 50..57 no longer white";
    ASSERT_EQ(ctrl_->lumo_set_thin(2, 0), 0);

    std::vector<unsigned char> green(48 * 36 * 3);
    for (size_t i = 1; i < green.size(); i += 3)
        green[i] = 200;
    const std::string overlay = dir_.file("green.png");
    // Only the second byte of each 3-byte pixel is set to 200, giving a green 48x36 image. The low
    // U and V means over all 480x360 show the overlay is stretched over the whole picture. Effect
    // 0 adds it and effect 1 removes it.
    ASSERT_EQ(lumo_create_picture(overlay.c_str(), green.data(), 48, 36, 0), 0);
    ASSERT_EQ(ctrl_->set_video_effects(0, overlay.c_str()), 0);
    p = picture_after(network_[0], 10);
    EXPECT_LT(p.mean(p.u, 0, 0, 480, 360), 100) << "opaque green overlay everywhere";
    EXPECT_LT(p.mean(p.v, 0, 0, 480, 360), 100);
    ASSERT_EQ(ctrl_->set_video_effects(1, overlay.c_str()), 0);
    p = picture_after(network_[0], 10);
    EXPECT_GT(p.mean(p.v, 0, 100, 200, 340), 180) << "overlay removed";

    // The page gets the same stream, paced, from its first access unit on.
    ASSERT_TRUE(lumo_test::wait_until([&] { return page_[0].received_count() >= 2; }));
    // The page's first unit must equal the first network unit, so the page stream begins with the
    // same unit and skips nothing before it.
    EXPECT_EQ(page_[0].received()[0].bytes, network_[0].received()[0].bytes);

    EXPECT_EQ(ctrl_->stop_voice_send(), 0);
    // Stopping reports states 2 then 3 on the role 0 endpoint only. Role 1's endpoint hears
    // nothing.
    EXPECT_EQ(network_[0].states(), (std::vector<int>{2, 3}));
    EXPECT_TRUE(network_[1].states().empty());
}

// Role 1 encodes 176x144 pictures and sends them only to its own endpoint, so role 0 receives no
// unit.
TEST_F(SendingTest, RoleOneEncodesQcifPictures) {
    ASSERT_EQ(ctrl_->open_camera(media_test::test_pattern_camera_id(), -1), 0);
    start_sending(1);
    const decoded_picture p = picture_after(network_[1], 3);
    EXPECT_EQ(p.width, 176);
    EXPECT_EQ(p.height, 144);
    EXPECT_EQ(network_[0].received_count(), 0u);

    void* sps = nullptr;
    void* pps = nullptr;
    int sps_len = 0;
    int pps_len = 0;
    // After the encoder has run, the parameter query succeeds. The first unit holds a 4-byte start
    // code followed by the SPS, so its bytes from offset 4 must equal the sps_len bytes returned.
    // The size check first makes sure that range lies inside the unit.
    ASSERT_EQ(ctrl_->get_x264_encode_info(&sps, &sps_len, &pps, &pps_len), 0);
    const auto first = network_[1].received()[0].bytes;  // key frame: start code, SPS, ...
    ASSERT_GT(first.size(), static_cast<size_t>(sps_len) + 4);
    EXPECT_TRUE(std::equal(first.begin() + 4, first.begin() + 4 + sps_len,
                           static_cast<unsigned char*>(sps)));
}

TEST_F(SendingTest, RoleFourCreatesNoSender) {
    ASSERT_EQ(ctrl_->open_camera(media_test::test_pattern_camera_id(), -1), 0);
    // Role 4 is outside 0..2. Starting still returns 0, but nothing reaches role 0's endpoints
    // during the whole 500 ms wait, and stop_voice_send returns 0 as well.
    start_sending(4);
    EXPECT_FALSE(lumo_test::wait_until(
        [&] { return network_[0].received_count() + page_[0].received_count() > 0; },
        std::chrono::milliseconds(500)));
    EXPECT_EQ(ctrl_->stop_voice_send(), 0);
}

TEST_F(SendingTest, ClosingTheCameraWhileSendingStopsTheEncoder) {
    ASSERT_EQ(ctrl_->open_camera(media_test::test_pattern_camera_id(), -1), 0);
    start_sending(0);
    ASSERT_TRUE(lumo_test::wait_until([&] { return network_[0].received_count() >= 3; }));
    // Closing the camera ends the encoder at once, with states 2 then 3. stop_voice_send then
    // fails with -1, and the unit count stays where it was at close.
    EXPECT_EQ(ctrl_->close_camera(), 0);
    EXPECT_EQ(network_[0].states(), (std::vector<int>{2, 3}));
    const size_t after_close = network_[0].received_count();
    EXPECT_EQ(ctrl_->stop_voice_send(), -1);  // no camera any more
    EXPECT_EQ(network_[0].received_count(), after_close);
}

TEST_F(SendingTest, StartingRoleTwoPausesOnlyRoleTwoRelays) {
    // These locals replace the fixture's video sources. The relay threads read them, so stop_recv
    // at the end must run before they leave scope. page_ stays the page video sink for every role.
    recording_endpoint sources[3];
    recording_endpoint audio_sources[3];
    recording_endpoint page_audio[3];
    for (int role = 0; role < 3; ++role) {
        table_.video[role].endpoint = &sources[role];
        table_.audio[role].endpoint = &audio_sources[role];
        table_.page_audio[role] = &page_audio[role];
    }
    ASSERT_EQ(ctrl_->start_recv(&table_, 0), 0);
    for (int role = 0; role < 3; ++role)
        ASSERT_TRUE(lumo_test::wait_until([&] { return sources[role].reads() > 0; }));

    start_sending(2);  // no camera: the relay is paused all the same
    // Starting to send as role 2 pauses role 2's relay even with no camera open: state 1 is
    // reported and the read counts of both its video and audio sources stop growing. Role 0 still
    // relays its block and is told no state.
    EXPECT_EQ(sources[2].states(), (std::vector<int>{1}));
    const int reads_when_paused = sources[2].reads();
    const int audio_reads_when_paused = audio_sources[2].reads();
    sources[0].queue_block({1, 2, 3}, 10, 0);
    ASSERT_TRUE(lumo_test::wait_until([&] { return page_[0].received_count() == 1; }));
    EXPECT_EQ(sources[2].reads(), reads_when_paused);
    EXPECT_EQ(audio_sources[2].reads(), audio_reads_when_paused);
    EXPECT_TRUE(sources[0].states().empty());

    ctrl_->stop_voice_send();
    // Stopping the send resumes role 2 with another state 1, and its next block reaches page_[2]
    // with bytes and stamp unchanged.
    EXPECT_EQ(sources[2].states(), (std::vector<int>{1, 1}));
    sources[2].queue_block({4, 5}, 20, 0);
    ASSERT_TRUE(lumo_test::wait_until([&] { return page_[2].received_count() == 1; }));
    EXPECT_EQ(page_[2].received()[0].bytes, (std::vector<unsigned char>{4, 5}));
    EXPECT_EQ(page_[2].received()[0].stamp, 20u);
    EXPECT_EQ(ctrl_->stop_recv(), 0);
}

TEST(EncoderQueue, TheTwentySecondWaitingPictureIsDropped) {
    media_test::capture_log();
    media_endpoint_slot slot;
    recording_endpoint network;
    slot.endpoint = &network;
    // 176 * 144 * 3 / 2 = 38016 bytes: one QCIF picture in a 4:2:0 layout, a full luma plane plus
    // two quarter-size chroma planes, every byte 128.
    std::vector<unsigned char> picture(176 * 144 * 3 / 2, 128);
    // The test thread holds the slot lock, so the encoder thread blocks on its first endpoint call
    // and every push waits in its queue.
    slot.lock.lock();  // the encoder thread waits at its first call into the endpoint
    {
        lumo_camera_264 sender(LUMO_SIZE_QCIF, nullptr, &slot, 2);
        ASSERT_TRUE(sender.ready());
        for (int i = 0; i < 21; ++i)
            sender.push(picture.data(), int(picture.size()), i);
        EXPECT_FALSE(media_test::log_contains("lumo_camera_264 list size="));
        // Twenty-one waiting pictures are accepted silently. The 22nd push finds 21 in the queue,
        // logs that size and is dropped. The later 100-byte push is dropped because its size is
        // not 38016. After unlocking, exactly 21 units arrive and each one decodes to a picture.
        sender.push(picture.data(), int(picture.size()), 21);
        EXPECT_TRUE(media_test::log_contains("lumo_camera_264 list size=21"));
        sender.push(picture.data(), 100, 22);  // wrong size: dropped silently
        slot.lock.unlock();
        ASSERT_TRUE(lumo_test::wait_until([&] { return network.received_count() == 21; }));
    }
    // Destroying the sender at the end of the block reports states 2 then 3 to the endpoint.
    EXPECT_EQ(network.states(), (std::vector<int>{2, 3}));
    const auto pictures = media_test::decode_h264(units_of(network));
    EXPECT_EQ(pictures.size(), 21u);
}

TEST(PageSender, NothingLeavesBeforeTheTwentyFirstUnitThenTheFirst) {
    recording_endpoint page;
    lumo_video_send2flash sender(&page);
    for (unsigned char i = 0; i < 20; ++i)
        sender.push(&i, 1, i);
    EXPECT_FALSE(lumo_test::wait_until([&] { return page.received_count() > 0; },
                                       std::chrono::milliseconds(200)));
    const unsigned char last = 20;
    sender.push(&last, 1, 20);
    ASSERT_TRUE(lumo_test::wait_until([&] { return page.received_count() == 21; }));
    const auto received = page.received();
    for (unsigned char i = 0; i < 21; ++i) {
        EXPECT_EQ(received[i].bytes, std::vector<unsigned char>{i});
        EXPECT_EQ(received[i].stamp, i);
    }
}

TEST(PageSender, QueueBeyondEightyDropsAndDestroyFreesUndelivered) {
    media_test::capture_log();
    recording_endpoint page;
    // The page endpoint blocks each delivery until release, so the sender's thread sticks inside
    // its first delivery and the queue cannot drain.
    page.hold_deliveries();
    auto sender = std::make_unique<lumo_video_send2flash>(&page);
    const unsigned char unit[4] = {0, 0, 0, 1};
    for (int i = 0; i < 21; ++i)
        sender->push(unit, 4, i);
    // The thread took the first unit and is held inside the page endpoint.
    ASSERT_TRUE(lumo_test::wait_until([&] { return sender->queued() == 20; }));
    // After the 21 pushes, 20 units remain queued, and 61 more bring the queue to 81. The next
    // push finds more than 80 waiting, is dropped with a log line, and the queue stays at 81.
    for (int i = 0; i < 61; ++i)
        sender->push(unit, 4, i);
    EXPECT_EQ(sender->queued(), 81u);
    EXPECT_FALSE(media_test::log_contains("data_list.size() > 80"));
    sender->push(unit, 4, 99);
    EXPECT_EQ(sender->queued(), 81u);
    EXPECT_TRUE(media_test::log_contains("data_list.size() > 80"));

    // Destruction runs on another thread because it has to wait for the delivery held in the page.
    // After release, only that one unit counts as received; the 81 queued units are never
    // delivered.
    std::thread destroyer([&] { sender.reset(); });
    page.release();
    destroyer.join();
    EXPECT_EQ(page.received_count(), 1u);
}

TEST(FrameQueue, HoldsThirtyOneRecordsAndDropsTheNext) {
    // The queue takes 31 records and refuses the 32nd, leaving its size at 31. One pop makes room
    // for one more push.
    camera_frame_queue queue;
    for (int i = 0; i < 31; ++i)
        EXPECT_TRUE(queue.push(std::make_unique<lumo_frame_record>()));
    EXPECT_FALSE(queue.push(std::make_unique<lumo_frame_record>()));
    EXPECT_EQ(queue.size(), 31u);
    EXPECT_TRUE(queue.pop());
    EXPECT_TRUE(queue.push(std::make_unique<lumo_frame_record>()));
}

}  // namespace
