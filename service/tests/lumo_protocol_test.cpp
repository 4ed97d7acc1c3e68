// The message protocol end to end: the service with a scripted media controller, the desktop
// side through procMsg and the page side over a real loopback connection.
#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "lumo_assistant.h"
#include "lumo_assistant_main.h"
#include "lumo_effect_res.h"
#include "lumo_network.h"
#include "lumo_page_client.h"
#include "lumo_page_show.h"
#include "lumo_test_support.h"
#include "lumo_text.h"
#include "mock_media_ctrl.h"

using ::testing::_;
using ::testing::DoAll;
using ::testing::Invoke;
using ::testing::NiceMock;
using ::testing::Return;
using ::testing::SaveArg;

namespace {

// Drives the service end to end through three doors: desktop messages go straight into procMsg,
// page messages travel over loopback sockets, and a NiceMock media controller that SetUp builds
// through the controller factory stands in for the device. Every notice the service raises lands
// in the fixture's callback, which copies it under a lock so that tests can compare id sequences
// and payloads later. Subclasses override the transport and effect-store factories, and each must
// be in place before SetUp calls run. Page tests that check for silence wait for a fixed time,
// while tests that check for a later effect poll with wait_until.
const char PHOTO_TEXT[] = "QUJDRA==";

// One notice copied out of the callback; the payload is copied because the buffer the service
// passes is only read during the call.
struct notice {
    int connection;
    MsgHead head;
    std::vector<uint8_t> payload;
};

// Builds one service per test on ephemeral ports and keeps one page connection open from SetUp
// until TearDown; notices, channels and the mock pointer live here.
class ProtocolTest : public ::testing::Test {
protected:
    void SetUp() override {
        lumo_service_options options;
        // Port 0 lets the system pick free ports; page_port() reports the real port afterwards.
        options.page_port = 0;
        options.page_ws_port = 0;
        // A closed port and a launcher path that does not exist keep the service from reaching any
        // launcher during tests.
        options.launcher_port = lumo_test::closed_port();
        options.launcher_path = dir_.file("no-launcher");
        options.data_dir = dir_.path().string() + "/";
        // The factory runs inside the service, so ctrl_ is only valid after run; the service owns
        // the mock, and ctrl_ is a borrowed pointer that is valid while service_ is alive.
        options.create_controller = [this](lumo_media_data*) {
            auto* ctrl = new NiceMock<mock_media_ctrl>();
            install_defaults(*ctrl);
            ctrl_ = ctrl;
            return ctrl;
        };
        // The parts beside the dispatcher stay out: the page channels carry local media only.
        options.create_transport = [this](const lumo_service_context&) { return make_transport(); };
        // Returning nullptr leaves the recorder out, which is why LUMO_UI_RECORD answers -1 in
        // both modes below.
        options.create_recorder = [](const lumo_service_context&, lumo_media_transport*) {
            return nullptr;
        };
        options.create_effects = [this](const lumo_service_context& ctx) {
            return make_effects(ctx);
        };
        options.create_publisher = [](const lumo_service_context&, lumo_media_transport*) {
            return nullptr;
        };
        // A new service is built for each test, so mode, session and notices start empty every
        // time.
        service_ = std::make_unique<LumoAssistantMain>(options);
        // The callback is set before run, so the LUMO_UI_SERVICE_RUN notice raised by run is
        // captured.
        service_->set_msg_callback(&ProtocolTest::on_notice, this);
        ASSERT_EQ(0, service_->run());
        // The main page connection opens only after the service listens; tests that log in use it
        // as the login connection.
        ASSERT_EQ(0, page_.connect(service_->page_port()));
    }
    // The page closes first so its close is handled while the service still runs; stop may already
    // have been called by the test, which is allowed.
    void TearDown() override {
        page_.close();
        service_->stop();
    }

    // The media transport of the service under test; none by default.
    virtual std::unique_ptr<lumo_media_transport> make_transport() { return nullptr; }
    // The effect resources of the service under test; none by default.
    virtual std::unique_ptr<lumo_effect_store> make_effects(const lumo_service_context&) {
        return nullptr;
    }

    // Default photo behaviour: the text is handed over without its terminator (sizeof PHOTO_TEXT -
    // 1 bytes), and lumo_destory_photo frees the buffer with delete[] to match the new[].
    static void install_defaults(mock_media_ctrl& ctrl) {
        report_mock_param_sets(ctrl);
        ON_CALL(ctrl, lumo_take_photo(1, _, _, _))
            .WillByDefault(Invoke([](int, const char*, char** out, int* out_len) {
                *out = new char[sizeof PHOTO_TEXT - 1];
                std::memcpy(*out, PHOTO_TEXT, sizeof PHOTO_TEXT - 1);
                *out_len = sizeof PHOTO_TEXT - 1;
                return 0;
            }));
        // The buffer goes back through the controller, so new[] and delete[] stay paired inside
        // the mock.
        ON_CALL(ctrl, lumo_destory_photo(_)).WillByDefault(Invoke([](void* buffer) {
            delete[] static_cast<char*>(buffer);
        }));
    }

    // Matches the service's C callback signature; user_data carries the fixture pointer given in
    // set_msg_callback.
    static int on_notice(int connection, MsgHead* head, void* payload, unsigned length,
                         void* user_data) {
        auto* self = static_cast<ProtocolTest*>(user_data);
        {
            std::lock_guard<std::mutex> guard(self->notice_lock_);
            const auto* bytes = static_cast<const uint8_t*>(payload);
            // A null payload is stored as an empty vector, whatever length says.
            self->notices_.push_back(
                {connection, *head, std::vector<uint8_t>(bytes, bytes + (bytes ? length : 0))});
        }
        // The handler runs after the lock is released, so it may send desktop messages that raise
        // further notices without blocking on the non-recursive mutex.
        if (self->notice_handler_)
            self->notice_handler_(head->msg_id);
        // The service sees this value as the desktop's answer; the web notify test sets it to -1
        // to turn the page reply's status to 0.
        return self->notice_result_;
    }

    // Returns a copy taken under the lock so callers can iterate while the service keeps
    // appending.
    std::vector<notice> notices() {
        std::lock_guard<std::mutex> guard(notice_lock_);
        return notices_;
    }
    std::vector<uint32_t> notice_ids() {
        std::vector<uint32_t> ids;
        for (const auto& one : notices())
            ids.push_back(one.head.msg_id);
        return ids;
    }
    size_t count_notices(uint32_t msg_id) {
        size_t count = 0;
        for (const auto& one : notices())
            count += one.head.msg_id == msg_id ? 1 : 0;
        return count;
    }
    void clear_notices() {
        std::lock_guard<std::mutex> guard(notice_lock_);
        notices_.clear();
    }

    // Sends as the desktop: connection 0 and a head carrying only the id; the payload is passed as
    // is, so a null or short payload tests the service's length checks.
    int desktop(uint32_t msg_id, const void* payload = nullptr, uint32_t length = 0) {
        MsgHead head{0, 0, msg_id, 0, 0};
        return service_->procMsg(0, head, static_cast<const uint8_t*>(payload), length, false);
    }
    template <typename T>
    int desktop_record(uint32_t msg_id, const T& record) {
        return desktop(msg_id, &record, sizeof record);
    }

    // Media mode needs both camera and voice open; opening the camera alone keeps setup mode.
    void open_media() {
        ASSERT_EQ(0, desktop_record(LUMO_UI_CAMERA_OPEN, tLUMO_UI_CAMERA_OPEN{0, -1}));
        ASSERT_EQ(0, desktop_record(LUMO_UI_VOICE, tLUMO_UI_VOICE{0, 0}));
        ASSERT_EQ(lumo_mode::media, service_->dispatcher()->mode());
    }

    // Every login reply carries id 1; the status shows whether the session was granted or refused.
    void login(lumo_page_client& client, uint32_t force, uint32_t expected_status) {
        lumo_page_reply reply;
        ASSERT_TRUE(client.login(lumo_page_client::make_login("10.0.0.9", force), reply));
        EXPECT_EQ(1u, reply.head.msg_id);
        EXPECT_EQ(expected_status, reply.head.status);
    }

    // Registers channels first_id..last_id, each on its own connection; returns the replies.
    std::vector<lumo_page_reply> register_channels(uint32_t first_id, uint32_t last_id) {
        // Each channel gets its own connection, kept in channels_ so it stays open until the
        // fixture ends, because closing a channel connection is itself a handled event.
        std::vector<lumo_page_reply> replies;
        for (uint32_t msg_id = first_id; msg_id <= last_id; ++msg_id) {
            channels_.push_back(std::make_unique<lumo_page_client>());
            EXPECT_EQ(0, channels_.back()->connect(service_->page_port()));
            lumo_page_reply reply;
            EXPECT_TRUE(channels_.back()->request(msg_id, reply)) << msg_id;
            replies.push_back(reply);
        }
        return replies;
    }

    // Sends on the main page connection and waits for one reply; a failed read is reported with
    // the id and yields an empty reply.
    lumo_page_reply page_request(uint32_t msg_id, const void* payload = nullptr,
                                 size_t length = 0) {
        lumo_page_reply reply;
        EXPECT_TRUE(page_.request(msg_id, reply, payload, length)) << msg_id;
        return reply;
    }

    lumo_test::TempDir dir_;
    // Null until SetUp runs the controller factory; not owned.
    NiceMock<mock_media_ctrl>* ctrl_ = nullptr;
    std::unique_ptr<LumoAssistantMain> service_;
    lumo_page_client page_;
    std::vector<std::unique_ptr<lumo_page_client>> channels_;
    std::mutex notice_lock_;
    std::vector<notice> notices_;
    // Returned by on_notice to the service; 0 unless a test changes it.
    int notice_result_ = 0;
    // Runs in the notice callback after the notice was noted (set before the page connects).
    std::function<void(uint32_t)> notice_handler_;
};

}  // namespace

// Only the run notice arrives before any message is sent.
TEST_F(ProtocolTest, RunNotifiesTheDesktop) {
    EXPECT_EQ(std::vector<uint32_t>{LUMO_UI_SERVICE_RUN}, notice_ids());
}

// Each case carries the expected result in setup mode and in media mode; one table checks both the
// mode gate and the length and terminator checks (short records, "a.mp3" with 5 bytes and no
// terminator) in either mode.
TEST_F(ProtocolTest, DesktopMessagesFollowTheModes) {
    const tLUMO_UI_CAMERA_CTL_THIN thin{0, 5};
    const double_rgb_t rgb{0.5, -0.5, 0};
    const lumo_int_record value{40};
    const tLUMO_UI_CAMERA_OPEN camera{0, -1};
    const uint8_t login_bytes[sizeof(tLUMO_WEB_LOGIN)] = {};
    const char voice_effect[260] = "/effects/echo.wav";
    const struct {
        const char* name;
        uint32_t msg_id;
        const void* payload;
        uint32_t length;
        int setup_result;
        int media_result;
    } cases[] = {
        {"thin", LUMO_UI_CAMERA_CTL_THIN, &thin, sizeof thin, -1, 0},
        {"thin, short record", LUMO_UI_CAMERA_CTL_THIN, &thin, 4, -1, -1},
        {"thin, no record", LUMO_UI_CAMERA_CTL_THIN, nullptr, 0, -1, -1},
        {"rgb", LUMO_UI_CAMERA_CTL_RGB, &rgb, sizeof rgb, -1, 0},
        {"white level", LUMO_UI_WHITE_LEVEL, &value, sizeof value, -1, 0},
        {"dream level", LUMO_UI_SET_DREAM_LEVEL, &value, sizeof value, -1, 0},
        {"music pause", LUMO_UI_MUSIC_PAUSE, nullptr, 0, -1, 0},
        {"mic volume", LUMO_UI_MIC_VOLUME, &value, sizeof value, 0, 0},
        {"noise reduction", LUMO_UI_NOISE_REDUCTION, &value, sizeof value, 0, 0},
        {"pre display", LUMO_UI_PRE_DISPLAY, &value, sizeof value, 0, 0},
        {"camera open twice", LUMO_UI_CAMERA_OPEN, &camera, sizeof camera, 0, -1},
        {"reserved 102", LUMO_UI_RESERVED_102, nullptr, 0, -1, -1},
        {"listed without handler", 17, nullptr, 0, -1, -1},
        {"unknown", 77, nullptr, 0, -1, -1},
        {"page login in-process", LUMO_WEB_LOGIN, login_bytes, sizeof login_bytes, -1, -1},
        {"record without recorder", LUMO_UI_RECORD, nullptr, 0, -1, -1},
        {"music duration, unterminated path", LUMO_UI_MUSIC_DURATION, "a.mp3", 5, -1, -1},
        {"voice effect, no effect resources", LUMO_UI_VOICE_EFFECTS, voice_effect, 260, -1, -1},
    };
    // The setup pass runs first, and the media pass then closes the camera it left open before
    // entering media mode again.
    for (const bool media : {false, true}) {
        if (media) {
            ASSERT_EQ(0, desktop_record(LUMO_UI_CAMERA_CLOSE, 0));
            open_media();
        }
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (media ? " in media mode" : " in setup mode"));
            // In the setup pass the open succeeds and the camera stays open, so the same case in
            // the media pass is a second open and answers -1.
            if (!media && c.msg_id == LUMO_UI_CAMERA_OPEN) {
                // the first open of the camera: accepted in setup mode, stays setup (no voice)
                EXPECT_EQ(0, desktop(c.msg_id, c.payload, c.length));
                EXPECT_EQ(lumo_mode::setup, service_->dispatcher()->mode());
                continue;
            }
            EXPECT_EQ(media ? c.media_result : c.setup_result,
                      desktop(c.msg_id, c.payload, c.length));
        }
    }
}

// Thin is refused with the camera alone, accepted once voice is opened, and refused again after a
// voice record with first field 1, which brings the mode back to setup.
TEST_F(ProtocolTest, CameraAloneDoesNotEnterMediaModeAndClosingFallsBack) {
    const tLUMO_UI_CAMERA_CTL_THIN thin{0, 5};
    ASSERT_EQ(0, desktop_record(LUMO_UI_CAMERA_OPEN, tLUMO_UI_CAMERA_OPEN{0, -1}));
    EXPECT_EQ(-1, desktop_record(LUMO_UI_CAMERA_CTL_THIN, thin));
    ASSERT_EQ(0, desktop_record(LUMO_UI_VOICE, tLUMO_UI_VOICE{0, 2}));
    EXPECT_CALL(*ctrl_, lumo_set_thin(0, 5)).WillOnce(Return(0));
    EXPECT_EQ(0, desktop_record(LUMO_UI_CAMERA_CTL_THIN, thin));
    EXPECT_EQ(0, desktop_record(LUMO_UI_VOICE, tLUMO_UI_VOICE{1, 0}));
    EXPECT_EQ(lumo_mode::setup, service_->dispatcher()->mode());
    EXPECT_EQ(-1, desktop_record(LUMO_UI_CAMERA_CTL_THIN, thin));
}

// Voice opens first, so the failed open of camera 3 is the only step left before media mode; the
// -1 from open_camera comes back unchanged.
TEST_F(ProtocolTest, FailedCameraOpenKeepsSetupMode) {
    EXPECT_CALL(*ctrl_, open_camera(3, -1)).WillOnce(Return(-1));
    ASSERT_EQ(0, desktop_record(LUMO_UI_VOICE, tLUMO_UI_VOICE{0, 0}));
    EXPECT_EQ(-1, desktop_record(LUMO_UI_CAMERA_OPEN, tLUMO_UI_CAMERA_OPEN{3, -1}));
    EXPECT_EQ(lumo_mode::setup, service_->dispatcher()->mode());
}

// A record of 0 reaches the controller as 1 and any nonzero value (7, 1) as 0, i.e. the logical
// negation.
TEST_F(ProtocolTest, RecordFlagsAreNegatedForTheController) {
    open_media();
    const struct {
        uint32_t msg_id;
        int32_t value;
        int expected;
    } cases[] = {
        {LUMO_UI_NOISE_REDUCTION, 0, 1},   {LUMO_UI_NOISE_REDUCTION, 7, 0},
        {LUMO_UI_MIRROR_TURN_ROUND, 0, 1}, {LUMO_UI_MIRROR_TURN_ROUND, 1, 0},
        {LUMO_UI_BEAUTY_RESET, 0, 1},      {LUMO_UI_BEAUTY_RESET, 1, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.msg_id);
        // -5 is a value no case expects, so a handler that was never called shows up as a
        // mismatch.
        int seen = -5;
        ON_CALL(*ctrl_, lumo_noise_reduction(_)).WillByDefault(DoAll(SaveArg<0>(&seen), Return(0)));
        ON_CALL(*ctrl_, lumo_mirror_turn_round(_))
            .WillByDefault(DoAll(SaveArg<0>(&seen), Return(0)));
        ON_CALL(*ctrl_, beauty_reset(_)).WillByDefault(SaveArg<0>(&seen));
        EXPECT_EQ(0, desktop_record(c.msg_id, lumo_int_record{c.value}));
        EXPECT_EQ(c.expected, seen);
    }
}

// Both the whitening id and the smoothing id reach set_white with the record's value, and
// set_dermabrasion is never called.
TEST_F(ProtocolTest, WhiteningAndSmoothingSwitchesBothCallSetWhite) {
    open_media();
    EXPECT_CALL(*ctrl_, set_white(1)).Times(2);
    EXPECT_CALL(*ctrl_, set_dermabrasion(_)).Times(0);
    EXPECT_EQ(0, desktop_record(LUMO_UI_SET_WHITE, lumo_int_record{1}));
    EXPECT_EQ(0, desktop_record(LUMO_UI_SET_DERMABRASION, lumo_int_record{1}));
}

// The tone sink saved on the second call is the one fed; one tone value becomes exactly one
// LUMO_UI_TONE_VAL notice.
TEST_F(ProtocolTest, KtvModeReachesTheControllerAndAnswersMinusOne) {
    // The mode goes to the controller with the tone sink in both modes; the result is -1 even
    // when the controller takes it.
    lumo_tone_val* sink = nullptr;
    EXPECT_CALL(*ctrl_, lumo_voice_effect(2, _))
        .Times(2)
        .WillRepeatedly(DoAll(SaveArg<1>(&sink), Return(0)));
    EXPECT_EQ(-1, desktop_record(LUMO_UI_KTV_MODE, lumo_int_record{2}));
    open_media();
    EXPECT_EQ(-1, desktop_record(LUMO_UI_KTV_MODE, lumo_int_record{2}));
    ASSERT_NE(nullptr, sink);
    sink->on_tone_val(300);
    EXPECT_EQ(1u, count_notices(LUMO_UI_TONE_VAL));
}

// The record is zero-filled, so the 259 'a' bytes keep a terminator in text; only text_len changes
// between the two sends.
TEST_F(ProtocolTest, OsdTextOf259BytesIsAcceptedAnd260Refused) {
    open_media();
    tLUMO_UI_OSD osd{};
    osd.osd_kind = 0;
    std::strcpy(osd.font_name, "SimKai");
    const uint8_t text_rgba[4] = {10, 20, 30, 255};
    std::memcpy(osd.text_rgba, text_rgba, 4);
    osd.osd_top = 300;
    std::memset(osd.text, 'a', 259);
    lumo_osd_t seen{};
    std::string seen_text;
    std::string seen_font;
    EXPECT_CALL(*ctrl_, lumo_set_osd(0, _, _))
        .WillOnce(Invoke([&](int, lumo_osd_t* record, const char* font) {
            seen = *record;
            seen_text.assign(record->text, record->text_len);
            seen_font = font;
            return 0;
        }));
    // At 259 the controller gets the text with its length, the font name as a separate argument,
    // and the colour split from text_rgba (byte 0 red, byte 2 blue).
    osd.text_len = 259;
    EXPECT_EQ(0, desktop_record(LUMO_UI_OSD, osd));
    EXPECT_EQ(std::string(259, 'a'), seen_text);
    EXPECT_EQ("SimKai", seen_font);
    EXPECT_EQ(30, seen.text_color.blue);
    EXPECT_EQ(10, seen.text_color.red);
    EXPECT_EQ(300, seen.top_y);
    // 260 is refused before the controller is reached; WillOnce would fail on a second
    // lumo_set_osd call.
    osd.text_len = 260;
    EXPECT_EQ(-1, desktop_record(LUMO_UI_OSD, osd));
}

// The first login resets the desktop with a logout notice before the login notice; the login
// notice carries a 4-byte payload and a nonzero connection, whereas the desktop uses 0.
TEST_F(ProtocolTest, LoginWithoutForceIsRefusedAndForcedLoginReplacesTheSession) {
    login(page_, 0, LUMO_STATUS_OK);
    EXPECT_EQ((std::vector<uint32_t>{LUMO_UI_SERVICE_RUN, LUMO_UI_LOGOUT, LUMO_UI_LOGIN}),
              notice_ids());
    const auto login_notice = notices().back();
    ASSERT_EQ(4u, login_notice.payload.size());
    EXPECT_NE(0, login_notice.connection);

    lumo_page_client second;
    ASSERT_EQ(0, second.connect(service_->page_port()));
    clear_notices();
    // Without force a second page is refused outright: no notice, and the first session stays
    // active.
    login(second, 0, LUMO_STATUS_LOGIN_REFUSED);
    EXPECT_TRUE(notice_ids().empty());
    EXPECT_TRUE(service_->dispatcher()->session_active());

    // The forced login raises only LUMO_UI_LOGIN, with no logout notice before it.
    login(second, 1, LUMO_STATUS_OK);
    EXPECT_EQ(std::vector<uint32_t>{LUMO_UI_LOGIN}, notice_ids());
    // The first page is no longer the login connection: its logout ends nothing.
    ASSERT_EQ(0, page_.send_message(LUMO_WEB_LOGOUT));
    EXPECT_TRUE(page_.silent_for(200));
    EXPECT_TRUE(service_->dispatcher()->session_active());
    second.close();
    // Closing the connection that now owns the session ends it with exactly one logout notice.
    ASSERT_TRUE(lumo_test::wait_until([&] { return count_notices(LUMO_UI_LOGOUT) == 1; }));
    EXPECT_FALSE(service_->dispatcher()->session_active());
}

// Two channel connections are opened; closing one of them must not end the session, but closing
// the login connection must.
TEST_F(ProtocolTest, MediaConnectionCloseKeepsTheSessionLoginConnectionCloseEndsIt) {
    login(page_, 0, LUMO_STATUS_OK);
    register_channels(LUMO_WEB_VIDEO1_OPEN, LUMO_WEB_AUDIO1_OPEN);
    clear_notices();
    channels_.front()->close();
    lumo_page_reply reply;
    ASSERT_TRUE(page_.request(LUMO_WEB_NOTIFY, reply));  // the close has been handled by now
    EXPECT_TRUE(service_->dispatcher()->session_active());
    EXPECT_EQ(0u, count_notices(LUMO_UI_LOGOUT));
    page_.close();
    ASSERT_TRUE(lumo_test::wait_until([&] { return count_notices(LUMO_UI_LOGOUT) == 1; }));
    EXPECT_FALSE(service_->dispatcher()->session_active());
}

// Five of the six channels register first; a start with role 1 then answers status 0, raises no
// notice and never reaches start_recv.
TEST_F(ProtocolTest, StartBeforeAllSixChannelsFailsWithoutNotice) {
    login(page_, 0, LUMO_STATUS_OK);
    // The role travels in network byte order; the notice below holds it in host order, so 1 reads
    // as 1.
    const uint32_t role = htonl(1);
    EXPECT_CALL(*ctrl_, start_recv(_, 0)).Times(0);
    register_channels(LUMO_WEB_VIDEO1_OPEN, LUMO_WEB_VIDEO3_OPEN);
    clear_notices();
    EXPECT_EQ(0u, page_request(LUMO_WEB_START_PLAY, &role, sizeof role).head.status);
    EXPECT_EQ(0u, count_notices(LUMO_UI_START_PLAY));
    ::testing::Mock::VerifyAndClearExpectations(ctrl_);

    media_channel_table* table = nullptr;
    EXPECT_CALL(*ctrl_, start_recv(_, 0)).WillOnce(DoAll(SaveArg<0>(&table), Return(0)));
    // The sixth registration triggers start_recv once with the channel table and answers status 1;
    // the table then holds the third video and first audio endpoints.
    const auto last = register_channels(LUMO_WEB_AUDIO3_OPEN, LUMO_WEB_AUDIO3_OPEN);
    EXPECT_EQ(1u, last.front().head.status);
    ASSERT_NE(nullptr, table);
    EXPECT_NE(nullptr, table->page_video[2]);
    EXPECT_NE(nullptr, table->page_audio[0]);

    // Channels ready, camera closed: the desktop hears of the start, the page gets status 0.
    EXPECT_EQ(0u, page_request(LUMO_WEB_START_PLAY, &role, sizeof role).head.status);
    ASSERT_EQ(1u, count_notices(LUMO_UI_START_PLAY));
    uint32_t notified_role = 0;
    // The notice payload is the role as a 4-byte host-order value, here 1.
    std::memcpy(&notified_role, notices().back().payload.data(), 4);
    EXPECT_EQ(1u, notified_role);

    open_media();
    EXPECT_CALL(*ctrl_, start_voice_send(table, _)).WillOnce(Return(0));
    // With media open the start reaches start_voice_send with the same table, sets table->role and
    // answers 1; the first stop answers 1 and notifies, and a second stop answers 0 because
    // nothing is sending.
    EXPECT_EQ(1u, page_request(LUMO_WEB_START_PLAY, &role, sizeof role).head.status);
    EXPECT_EQ(1, table->role);
    EXPECT_TRUE(service_->dispatcher()->sending());
    EXPECT_EQ(1u, page_request(LUMO_WEB_STOP_PLAY).head.status);
    EXPECT_EQ(1u, count_notices(LUMO_UI_STOP_PLAY));
    EXPECT_EQ(0u, page_request(LUMO_WEB_STOP_PLAY).head.status);

    // Logout takes the page endpoints back from the controller.
    EXPECT_CALL(*ctrl_, stop_recv()).WillOnce(Return(0));
    // Logout runs asynchronously; after the session ends the table entries are cleared, as
    // page_video[0] shows.
    ASSERT_EQ(0, page_.send_message(LUMO_WEB_LOGOUT));
    ASSERT_TRUE(lumo_test::wait_until([&] { return !service_->dispatcher()->session_active(); }));
    EXPECT_EQ(nullptr, table->page_video[0]);
}

// In media mode the video channel is answered with status 1 and a fixed payload whose size is
// repeated in data_len, while the audio channel gets status 0 and no payload.
TEST_F(ProtocolTest, ChannelRegistrationRepliesInMediaMode) {
    open_media();
    login(page_, 0, LUMO_STATUS_OK);
    const auto replies = register_channels(LUMO_WEB_VIDEO1_OPEN, LUMO_WEB_AUDIO1_OPEN);
    EXPECT_EQ(1u, replies[0].head.status);
    const std::vector<uint8_t> expected = {0, 0, 0, 0, 0, 0, 0, 5, 0x67, 0x42, 0xC0, 0x1E, 0x95,
                                           0, 0, 0, 1, 0, 0, 0, 4, 0x68, 0xCE, 0x3C, 0x80};
    EXPECT_EQ(expected, replies[0].payload);
    EXPECT_EQ(expected.size(), replies[0].head.data_len);
    EXPECT_EQ(0u, replies[1].head.status);
    EXPECT_TRUE(replies[1].payload.empty());
}

// The desktop handles a notice on a thread of its own while the service waits for it, as a
// window does: the login's reset closes camera and microphone before the page gets its answer,
// so the page's registrations are taken; the start of a show opens them again before the start
// goes on.
TEST_F(ProtocolTest, DesktopMaySendWhileItHandlesANoticeOfThePage) {
    open_media();
    // On login the desktop closes camera and voice; on start it opens both again. Each batch runs
    // on its own thread while the callback waits, as a window would.
    notice_handler_ = [this](uint32_t msg_id) {
        std::vector<std::function<int()>> sends;
        if (msg_id == LUMO_UI_LOGIN) {
            sends = {[this] { return desktop(LUMO_UI_CAMERA_CLOSE); },
                     [this] {
                         return desktop_record(LUMO_UI_VOICE, tLUMO_UI_VOICE{1, 0});
                     }};
        } else if (msg_id == LUMO_UI_START_PLAY) {
            sends = {[this] {
                         return desktop_record(LUMO_UI_CAMERA_OPEN, tLUMO_UI_CAMERA_OPEN{0, -1});
                     },
                     [this] {
                         return desktop_record(LUMO_UI_VOICE, tLUMO_UI_VOICE{0, 0});
                     }};
        } else {
            return;
        }
        // The counters are atomics because the desktop thread writes them while the callback
        // thread reads them.
        std::atomic<int> failed{0};
        std::atomic<bool> done{false};
        std::thread desktop_thread([&] {
            for (const auto& send : sends)
                failed += send() != 0;
            done = true;
        });
        // If the service held its dispatch blocked across the callback, the desktop sends would
        // not finish and in_time would be false.
        const bool in_time = lumo_test::wait_until([&] { return done.load(); });
        desktop_thread.join();  // only reached once the desktop thread is through
        EXPECT_TRUE(in_time);
        EXPECT_EQ(0, failed.load()) << msg_id;
    };
    // After the reset on login the mode is setup, so all six registrations answer OK, and the
    // start succeeds once the handler has reopened media.
    login(page_, 0, LUMO_STATUS_OK);
    EXPECT_EQ(lumo_mode::setup, service_->dispatcher()->mode());
    for (const auto& reply : register_channels(LUMO_WEB_VIDEO1_OPEN, LUMO_WEB_AUDIO3_OPEN))
        EXPECT_EQ(LUMO_STATUS_OK, reply.head.status) << reply.head.msg_id;
    const uint32_t role = htonl(1);
    EXPECT_EQ(LUMO_STATUS_OK, page_request(LUMO_WEB_START_PLAY, &role, sizeof role).head.status);
    EXPECT_EQ(lumo_mode::media, service_->dispatcher()->mode());
}

// When the controller cannot report parameter sets, a video channel registration stays unanswered
// for the whole 300 ms.
TEST_F(ProtocolTest, VideoChannelGetsNoReplyWithoutParameterSets) {
    ON_CALL(*ctrl_, get_x264_encode_info(_, _, _, _)).WillByDefault(Return(-1));
    login(page_, 0, LUMO_STATUS_OK);
    lumo_page_client channel;
    ASSERT_EQ(0, channel.connect(service_->page_port()));
    ASSERT_EQ(0, channel.send_message(LUMO_WEB_VIDEO2_OPEN));
    EXPECT_TRUE(channel.silent_for(300));
}

// The page's notify goes to the desktop as id 100 with an empty payload and is answered with id
// 18; both carry the request's reserved fields (7 and 8), and status 1 means the callback returned
// 0, status 0 means it returned -1.
TEST_F(ProtocolTest, WebNotifyIsRelayedAsId100AndAnsweredAs18) {
    for (const int callback_result : {0, -1}) {
        SCOPED_TRACE(callback_result);
        notice_result_ = callback_result;
        clear_notices();
        ASSERT_EQ(0, page_.send_message(LUMO_WEB_NOTIFY, nullptr, 0, 7, 8));
        lumo_page_reply reply;
        ASSERT_TRUE(page_.read_message(reply));
        EXPECT_EQ(18u, reply.head.msg_id);
        EXPECT_EQ(7u, reply.head.reserved0);
        EXPECT_EQ(8u, reply.head.reserved1);
        EXPECT_EQ(callback_result < 0 ? 0u : 1u, reply.head.status);
        ASSERT_EQ(1u, notices().size());
        const notice relayed = notices().front();
        EXPECT_EQ(100u, relayed.head.msg_id);
        EXPECT_EQ(7u, relayed.head.reserved0);
        EXPECT_EQ(8u, relayed.head.reserved1);
        EXPECT_EQ(0u, relayed.head.data_len);
        EXPECT_NE(0, relayed.connection);
    }
}

// Replies echo the request id and reserved fields (0x11, 0x22) with no payload; NO_REPLY cases are
// checked by 200 ms of silence instead.
TEST_F(ProtocolTest, PageRequestsGetTheirRepliesOrNone) {
    const tLUMO_WEB_MEDIA_RESET reset_wire{0, 0};
    const tLUMO_UI_CAMERA_CTL_THIN thin{0, 1};
    const tLUMO_UI_RECORD record{};
    // -1 is never a valid reply status here, so it marks the cases that expect silence.
    constexpr int NO_REPLY = -1;
    const struct {
        const char* name;
        uint32_t msg_id;
        const void* payload;
        size_t length;
        int status;
    } cases[] = {
        {"unknown page id", 3, nullptr, 0, 0},
        {"stop play in setup mode", LUMO_WEB_STOP_PLAY, nullptr, 0, 0},
        {"take photo in setup mode", LUMO_WEB_TAKE_PHOTO, nullptr, 0, 0},
        {"media error", LUMO_WEB_MEDIA_ERROR, &reset_wire, sizeof reset_wire, 0},
        {"start play, short record", LUMO_WEB_START_PLAY, &thin, 2, 0},
        {"get photo in setup mode", LUMO_WEB_GET_PHOTO, nullptr, 0, NO_REPLY},
        {"media reset confirmation", LUMO_WEB_MEDIA_RESET, &reset_wire, sizeof reset_wire,
         NO_REPLY},
        {"logout without session", LUMO_WEB_LOGOUT, nullptr, 0, NO_REPLY},
        {"info open", LUMO_WEB_INFO_OPEN, nullptr, 0, NO_REPLY},
        {"desktop-only thin", LUMO_UI_CAMERA_CTL_THIN, &thin, sizeof thin, NO_REPLY},
        {"desktop-only record", LUMO_UI_RECORD, &record, sizeof record, NO_REPLY},
    };
    // Neither page thin case may reach the controller.
    EXPECT_CALL(*ctrl_, lumo_set_thin(_, _)).Times(0);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(0, page_.send_message(c.msg_id, c.payload, c.length, 0x11, 0x22));
        if (c.status == NO_REPLY) {
            EXPECT_TRUE(page_.silent_for(200));
            continue;
        }
        lumo_page_reply reply;
        ASSERT_TRUE(page_.read_message(reply));
        EXPECT_EQ(c.msg_id, reply.head.msg_id);
        EXPECT_EQ(static_cast<uint32_t>(c.status), reply.head.status);
        EXPECT_EQ(0x11u, reply.head.reserved0);
        EXPECT_EQ(0x22u, reply.head.reserved1);
        EXPECT_EQ(0u, reply.head.data_len);
    }
}

// A FIFO with nobody writing would block a reader in open or in reading; the test checks that this
// page request does not stop another page connection from being answered.
TEST_F(ProtocolTest, MusicDurationAPageAsksForHoldsUpNoPage) {
    // Opening a FIFO for reading waits for a writer; reading the file whole never ends.
    const std::string fifo = dir_.file("song.mp3");
    ASSERT_EQ(0, mkfifo(fifo.c_str(), 0600));
    // The size includes the terminator, unlike the "a.mp3" case above, which is refused for
    // lacking one.
    ASSERT_EQ(0, page_.send_message(LUMO_UI_MUSIC_DURATION, fifo.c_str(), fifo.size() + 1));
    lumo_page_client other;
    ASSERT_EQ(0, other.connect(service_->page_port()));
    lumo_page_reply reply;
    const bool answered = other.request(LUMO_WEB_NOTIFY, reply);
    // Lets a reader that did wait on the FIFO go, so that the service can stop either way.
    const int writer = open(fifo.c_str(), O_RDWR | O_NONBLOCK);
    close(writer);
    EXPECT_TRUE(answered);
    EXPECT_TRUE(page_.silent_for(200));  // ids above 26 get no reply
    // The desktop's own request still returns the duration: 0 for what is not a music file.
    EXPECT_EQ(0, desktop(LUMO_UI_MUSIC_DURATION, fifo.c_str(), fifo.size() + 1));
}

// The page may send a desktop id that both sides share; the open runs on the service's thread, so
// the flag is atomic and the test polls for it.
TEST_F(ProtocolTest, PageMayOpenTheCameraAndSendTheSharedIds) {
    const tLUMO_UI_CAMERA_OPEN camera{0, -1};
    std::atomic<bool> opened{false};
    // open_camera gets the record's two fields (0, -1) unchanged.
    EXPECT_CALL(*ctrl_, open_camera(0, -1)).WillOnce(Invoke([&](int, int) {
        opened = true;
        return 0;
    }));
    ASSERT_EQ(0, page_.send_message(LUMO_UI_CAMERA_OPEN, &camera, sizeof camera));
    ASSERT_TRUE(lumo_test::wait_until([&] { return opened.load(); }));
    EXPECT_TRUE(page_.silent_for(200));  // ids above 26 get no reply
}

// The photo reply is one message with id 0 and status 1 whose payload is the 8 bytes of text; the
// path handed to the controller is the data folder plus "auchor.aec", and the buffer is released
// exactly once.
TEST_F(ProtocolTest, GetPhotoAnswersWithThePictureText) {
    open_media();
    std::string photo_path;
    EXPECT_CALL(*ctrl_, lumo_take_photo(1, _, _, _))
        .WillOnce(Invoke([&](int, const char* path, char** out, int* out_len) {
            photo_path = path;
            *out = new char[8];
            std::memcpy(*out, PHOTO_TEXT, 8);
            *out_len = 8;
            return 0;
        }));
    EXPECT_CALL(*ctrl_, lumo_destory_photo(_)).WillOnce(Invoke([](void* buffer) {
        delete[] static_cast<char*>(buffer);
    }));
    lumo_page_reply answer = page_request(LUMO_WEB_GET_PHOTO);
    EXPECT_EQ(0u, answer.head.msg_id);
    EXPECT_EQ(1u, answer.head.status);
    EXPECT_EQ(std::string(PHOTO_TEXT), std::string(answer.payload.begin(), answer.payload.end()));
    EXPECT_EQ(dir_.file("auchor.aec"), photo_path);
    EXPECT_TRUE(page_.silent_for(200));
}

// With voice being sent as role 0, closing the camera from the desktop stops the send, tells the
// login connection with LUMO_WEB_CAMERA_CLOSED and status 1, and returns to setup mode.
TEST_F(ProtocolTest, CameraCloseWhileSendingTellsTheLoginConnection) {
    login(page_, 0, LUMO_STATUS_OK);
    register_channels(LUMO_WEB_VIDEO1_OPEN, LUMO_WEB_AUDIO3_OPEN);
    open_media();
    const uint32_t role = htonl(0);
    ASSERT_EQ(1u, page_request(LUMO_WEB_START_PLAY, &role, sizeof role).head.status);
    EXPECT_CALL(*ctrl_, stop_voice_send()).WillOnce(Return(0));
    // The page notice is written before desktop returns, so reading it right away is enough.
    EXPECT_EQ(0, desktop(LUMO_UI_CAMERA_CLOSE));
    lumo_page_reply notice;
    ASSERT_TRUE(page_.read_message(notice));
    EXPECT_EQ(static_cast<uint32_t>(LUMO_WEB_CAMERA_CLOSED), notice.head.msg_id);
    EXPECT_EQ(1u, notice.head.status);
    EXPECT_FALSE(service_->dispatcher()->sending());
    EXPECT_EQ(lumo_mode::setup, service_->dispatcher()->mode());
}

// The controller's callbacks arrive on the test thread, and each becomes one notice in order: step
// as 106, end as 105, tone as 108.
TEST_F(ProtocolTest, MusicAndVoiceCallbacksBecomeDesktopNotices) {
    lumo_tone_val* tone = nullptr;
    EXPECT_CALL(*ctrl_, open_voice(0, LUMO_ROLE_NO_NETWORK, _))
        .WillOnce(DoAll(SaveArg<2>(&tone), Return(0)));
    ASSERT_EQ(0, desktop_record(LUMO_UI_CAMERA_OPEN, tLUMO_UI_CAMERA_OPEN{0, -1}));
    ASSERT_EQ(0, desktop_record(LUMO_UI_VOICE, tLUMO_UI_VOICE{0, 0}));
    lumo_music_step* step = nullptr;
    tLUMO_UI_MUSIC_PLAY play{};
    std::strcpy(play.music_path, "/music/song.mp3");
    EXPECT_CALL(*ctrl_, start_voice_send(_, _)).WillOnce(Return(0));
    // With no lyric path set, the second and third arguments are null; the fourth is the step sink
    // the test drives.
    EXPECT_CALL(*ctrl_, musicfile_play(::testing::StrEq("/music/song.mp3"), nullptr, nullptr, _))
        .WillOnce(DoAll(SaveArg<3>(&step), Return(0)));
    EXPECT_EQ(0, desktop_record(LUMO_UI_MUSIC_PLAY, play));
    ASSERT_NE(nullptr, step);
    ASSERT_NE(nullptr, tone);
    clear_notices();
    step->on_music_step(1500, 200000);
    step->on_music_end(1);
    tone->on_tone_val(0xABCD);
    const auto seen = notices();
    ASSERT_EQ(3u, seen.size());
    EXPECT_EQ(106u, seen[0].head.msg_id);
    // The step notice puts the second argument first: on_music_step(1500, 200000) gives {200000,
    // 1500}.
    const int32_t step_payload[2] = {200000, 1500};
    ASSERT_EQ(8u, seen[0].payload.size());
    EXPECT_EQ(0, std::memcmp(step_payload, seen[0].payload.data(), 8));
    EXPECT_EQ(105u, seen[1].head.msg_id);
    EXPECT_EQ(108u, seen[2].head.msg_id);
    uint32_t level = 0;
    std::memcpy(&level, seen[2].payload.data(), 4);
    EXPECT_EQ(0xABCDu, level);
}

// The log must show the login's room type but none of the registration words or ticket bytes.
TEST_F(ProtocolTest, SecretsOfTheLoginNeverReachTheLog) {
    tLUMO_WEB_LOGIN record = lumo_page_client::make_login("10.0.0.9", 0);
    record.reg_word1 = 987654321;
    record.reg_word2 = 123456789;
    std::memcpy(record.ticket, "TICKET-SECRET-16", 16);
    lumo_page_reply reply;
    ASSERT_TRUE(page_.login(record, reply));
    ASSERT_EQ(1u, reply.head.status);
    // Stopping before reading lets the service finish writing the log; TearDown's second stop is
    // harmless, as the next test checks.
    service_->stop();
    std::ifstream log(dir_.file("halvorn.log"));
    // The log file can be opened by an earlier test in the same process, with its own folder, and
    // then this folder holds none.
    if (!log)
        GTEST_SKIP() << "the log file of this process lives in another test's folder";
    std::stringstream text;
    text << log.rdbuf();
    EXPECT_NE(std::string::npos, text.str().find("room_type : 0"));
    EXPECT_EQ(std::string::npos, text.str().find("987654321"));
    EXPECT_EQ(std::string::npos, text.str().find("123456789"));
    EXPECT_EQ(std::string::npos, text.str().find("TICKET-SECRET"));
}

// Stop returns 0 each time, and a stopped service refuses both a new run and further desktop
// messages with -1.
TEST_F(ProtocolTest, StopIsFinalAndHarmlessTwice) {
    EXPECT_EQ(0, service_->stop());
    EXPECT_EQ(0, service_->stop());
    EXPECT_EQ(-1, service_->run());
    EXPECT_EQ(-1, desktop_record(LUMO_UI_MIC_VOLUME, lumo_int_record{50}));
}

// Desktop messages are sent from a thread of their own while page messages arrive on the service's
// thread; the mock flags any moment when two controller calls are inside at once.
TEST_F(ProtocolTest, PageAndDesktopThreadsNeverDispatchAtOnce) {
    // The controller notes any overlap of two calls while desktop and page send at once.
    open_media();
    std::atomic<int> inside{0};
    std::atomic<bool> overlapped{false};
    std::atomic<int> dream_calls{0};
    // fetch_add returning nonzero means another call was already inside; the yield widens the
    // window in which an overlap would show.
    auto enter = [&] {
        if (inside.fetch_add(1) != 0)
            overlapped = true;
        std::this_thread::yield();
        inside.fetch_sub(1);
    };
    ON_CALL(*ctrl_, set_micphone_volume(_)).WillByDefault(Invoke([&](int) {
        enter();
        return 0;
    }));
    ON_CALL(*ctrl_, set_dream(_)).WillByDefault(Invoke([&](int) {
        enter();
        ++dream_calls;
    }));
    // 200 rounds per side; i % 100 keeps the volume within 0..99.
    constexpr int rounds = 200;
    std::thread desktop_thread([&] {
        for (int i = 0; i < rounds; ++i) {
            EXPECT_EQ(0, desktop_record(LUMO_UI_MIC_VOLUME, lumo_int_record{i % 100}));
        }
    });
    const lumo_int_record dream{0};
    for (int i = 0; i < rounds; ++i) {
        ASSERT_EQ(0, page_.send_message(LUMO_UI_SET_DREAM, &dream, sizeof dream));
    }
    desktop_thread.join();
    // Page messages get no reply, so the test waits until every dream call has reached the
    // controller before reading the flag.
    ASSERT_TRUE(lumo_test::wait_until([&] { return dream_calls == rounds; }));
    EXPECT_FALSE(overlapped);
}

// A page peer logs in, registers its channels and writes what it receives into files in the test
// folder; frames pushed through the controller's sinks must arrive byte for byte.
TEST_F(ProtocolTest, PagePeerReceivesAWholeShowIntoFiles) {
    media_channel_table* table = nullptr;
    ON_CALL(*ctrl_, start_recv(_, _)).WillByDefault(DoAll(SaveArg<0>(&table), Return(0)));
    lumo_media_data* lyric_sink = nullptr;
    ON_CALL(*ctrl_, musicfile_play(_, _, _, _))
        .WillByDefault(DoAll(SaveArg<2>(&lyric_sink), Return(0)));

    // open logs in and registers the channels, which starts start_recv, so the table is set once
    // it returns.
    lumo_page_show show(service_->page_port(), dir_.path().string());
    ASSERT_EQ(0, show.open("10.0.0.9")) << show.error();
    ASSERT_NE(nullptr, table);
    open_media();
    EXPECT_EQ(1, show.start(0));
    tLUMO_UI_MUSIC_PLAY play{};
    std::strcpy(play.music_path, "/music/song.mp3");
    std::strcpy(play.lrc_path, "/music/song.lrc");
    // The lyric receiver registers on its own connection without a reply: play until the
    // controller gets it as the lyric sink.
    ASSERT_TRUE(lumo_test::wait_until([&] {
        // Each attempt plays again until the controller has seen a non-null lyric sink as the
        // third argument of musicfile_play.
        EXPECT_EQ(0, desktop_record(LUMO_UI_MUSIC_PLAY, play));
        return lyric_sink != nullptr;
    }));

    const std::vector<uint8_t> key = {0, 0, 0, 1, 0x65, 0x88, 0x84};
    const std::vector<uint8_t> delta = {0, 0, 0, 1, 0x41, 0x9A};
    const std::vector<uint8_t> aac = {0x21, 0x10, 0x04, 0x60};
    // Sink indexes count from 0 and file names from 1: page_video[0] writes video1.h264 and
    // page_audio[1] writes audio2.aac; the timestamps do not appear in those files.
    table->page_video[0]->on_media_data(key.data(), static_cast<int>(key.size()), 0);
    table->page_video[0]->on_media_data(delta.data(), static_cast<int>(delta.size()), 50);
    table->page_audio[1]->on_media_data(aac.data(), static_cast<int>(aac.size()), 23);
    lyric_sink->on_media_data(reinterpret_cast<const unsigned char*>("la la"), 5, 1500);
    ASSERT_TRUE(lumo_test::wait_until([&] {
        return show.video_frames(0) == 2 && show.audio_frames(1) == 1 && show.lyric_lines() == 1;
    }));
    EXPECT_EQ(1, show.stop());
    show.close();

    auto read_file = [&](const std::string& name) {
        std::ifstream in(dir_.file(name), std::ios::binary);
        return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
    };
    std::vector<uint8_t> stream = key;
    stream.insert(stream.end(), delta.begin(), delta.end());
    EXPECT_EQ(stream, read_file("video1.h264"));
    EXPECT_EQ(aac, read_file("audio2.aac"));
    EXPECT_TRUE(read_file("video2.h264").empty());
    const std::vector<uint8_t> lyrics = read_file("lyrics.txt");
    // Each lyric line is the timestamp, a tab and the text, ending in a newline.
    EXPECT_EQ("1500\tla la\n", std::string(lyrics.begin(), lyrics.end()));
}

// Runs the exported wrapper with its real controller, configured by environment: data folder,
// ephemeral page ports, and a closed launcher port and missing launcher path.
TEST(ExportedService, RunsWithTheRealControllerAndAPage) {
    lumo_test::TempDir dir;
    setenv("LUMO_DATA_HOME", dir.path().c_str(), 1);
    setenv("LUMO_PAGE_PORT", "0", 1);
    setenv("LUMO_PAGE_WS_PORT", "0", 1);
    setenv("LUMO_LAUNCHER_PORT", std::to_string(lumo_test::closed_port()).c_str(), 1);
    setenv("LUMO_LAUNCHER_PATH", dir.file("no-launcher").c_str(), 1);
    std::vector<uint32_t> ids;
    std::mutex lock;
    // A captureless lambda converts to the C callback; the mutex and id vector travel through
    // user_data as a pair.
    auto record = [](int, MsgHead* head, void*, unsigned, void* user_data) {
        auto* seen = static_cast<std::pair<std::mutex*, std::vector<uint32_t>*>*>(user_data);
        std::lock_guard<std::mutex> guard(*seen->first);
        seen->second->push_back(head->msg_id);
        return 0;
    };
    std::pair<std::mutex*, std::vector<uint32_t>*> seen{&lock, &ids};
    lumo_assistant service;
    service.setMsgCallback(record, &seen);
    ASSERT_EQ(0, service.run());
    // A nonzero port shows the ephemeral port was bound and reported.
    ASSERT_NE(0, service.page_port());

    lumo_page_client page;
    ASSERT_EQ(0, page.connect(service.page_port()));
    lumo_page_reply reply;
    ASSERT_TRUE(page.login(lumo_page_client::make_login("10.0.0.9", 0), reply));
    EXPECT_EQ(1u, reply.head.status);
    // The microphone volume needs an open voice: refused by the controller, not by the service.
    MsgHead head{0, 0, LUMO_UI_MIC_VOLUME, 0, 0};
    lumo_int_record volume{50};
    // With the full record the call reaches the controller, which refuses it because no voice is
    // open.
    EXPECT_EQ(-1, service.procSyncMsg(0, &head, &volume, sizeof volume));
    // A 2-byte payload is shorter than the record, so this call answers -1 as well.
    EXPECT_EQ(-1, service.procAsyncMsg(0, &head, &volume, 2));
    page.close();
    ASSERT_TRUE(lumo_test::wait_until([&] {
        std::lock_guard<std::mutex> guard(lock);
        return std::count(ids.begin(), ids.end(), LUMO_UI_LOGOUT) == 2;
    }));
    // The sequence after stop is run, the reset logout, login, and the logout on close; stop can
    // be repeated.
    EXPECT_EQ(0, service.stop());
    EXPECT_EQ(0, service.stop());
    std::lock_guard<std::mutex> guard(lock);
    EXPECT_EQ(
        (std::vector<uint32_t>{LUMO_UI_SERVICE_RUN, LUMO_UI_LOGOUT, LUMO_UI_LOGIN, LUMO_UI_LOGOUT}),
        ids);
}

namespace {

// Scripts every method of the media transport so the fixture can check what the session asks of it
// and in what order.
class mock_transport : public lumo_media_transport {
public:
    MOCK_METHOD(void, set_server, (const char*, uint32_t, uint32_t), (override));
    MOCK_METHOD(void, set_registration, (uint32_t, uint32_t, const uint8_t*), (override));
    MOCK_METHOD(void, set_machine_id, (const char*), (override));
    MOCK_METHOD(int, create_channels, (int, int), (override));
    MOCK_METHOD(void, prepare_send, (int), (override));
    MOCK_METHOD(void, stop_send, (int), (override));
    MOCK_METHOD(void, destroy_channels, (), (override));
    MOCK_METHOD(int, page_media_reset, (uint32_t, uint32_t), (override));
    MOCK_METHOD(void, set_frame_tap, (lumo_frame_tap*), (override));
    MOCK_METHOD(void, attach_local_sinks, (), (override));
    MOCK_METHOD(bool, is_local_recording, (), (override));
};

// The dispatcher with a scripted media transport behind it.
class TransportProtocolTest : public ProtocolTest {
protected:
    // Keeps a raw pointer for expectations; the service owns the transport, so transport_ is valid
    // while service_ is alive.
    std::unique_ptr<lumo_media_transport> make_transport() override {
        auto transport = std::make_unique<NiceMock<mock_transport>>();
        transport_ = transport.get();
        return transport;
    }
    NiceMock<mock_transport>* transport_ = nullptr;
};

}  // namespace

// Under InSequence the session must call server, registration, channel creation, send prepare,
// send stop and channel destruction in this order.
TEST_F(TransportProtocolTest, SessionDrivesTheTransportInOrder) {
    ASSERT_NE(nullptr, transport_);
    ON_CALL(*ctrl_, get_h264enc_level()).WillByDefault(Return(3));
    ::testing::InSequence order;
    std::string server;
    // The address is copied into a string because the pointer is only read during the call.
    EXPECT_CALL(*transport_, set_server(_, 9100, 9101))
        .WillOnce(Invoke([&](const char* ip, uint32_t, uint32_t) { server = ip; }));
    EXPECT_CALL(*transport_, set_registration(0x01020304, 0x0A0B0C0D, _))
        .WillOnce(Invoke([](uint32_t, uint32_t, const uint8_t* ticket) {
            EXPECT_EQ(0, std::memcmp(ticket, "0123456789abcdef", 16));
        }));
    // The first argument matches the level 3 the mocked controller reports from get_h264enc_level.
    EXPECT_CALL(*transport_, create_channels(3, _)).WillOnce(Return(0));
    EXPECT_CALL(*transport_, prepare_send(2));
    EXPECT_CALL(*transport_, stop_send(2));
    EXPECT_CALL(*transport_, destroy_channels());

    // The registration words and ticket set here must reach set_registration unchanged; the role
    // htonl(2) below comes back as 2 in prepare_send and stop_send.
    tLUMO_WEB_LOGIN record = lumo_page_client::make_login("10.0.0.9", 0);
    record.reg_word1 = 0x01020304;
    record.reg_word2 = 0x0A0B0C0D;
    std::memcpy(record.ticket, "0123456789abcdef", 16);
    lumo_page_reply reply;
    ASSERT_TRUE(page_.login(record, reply));
    EXPECT_EQ(1u, reply.head.status);
    register_channels(LUMO_WEB_VIDEO1_OPEN, LUMO_WEB_AUDIO3_OPEN);
    EXPECT_TRUE(service_->dispatcher()->channels_created());
    open_media();
    const uint32_t role = htonl(2);
    EXPECT_EQ(1u, page_request(LUMO_WEB_START_PLAY, &role, sizeof role).head.status);
    EXPECT_EQ(1u, page_request(LUMO_WEB_STOP_PLAY).head.status);
    ASSERT_EQ(0, page_.send_message(LUMO_WEB_LOGOUT));
    ASSERT_TRUE(lumo_test::wait_until([&] { return !service_->dispatcher()->session_active(); }));
    EXPECT_EQ("10.0.0.9", server);
}

// When create_channels fails, start_recv is never called, and only the sixth channel's reply shows
// it.
TEST_F(TransportProtocolTest, FailedChannelCreationAnswersTheSixthChannelWithFailure) {
    EXPECT_CALL(*transport_, create_channels(_, _)).WillRepeatedly(Return(-1));
    EXPECT_CALL(*ctrl_, start_recv(_, _)).Times(0);
    login(page_, 0, LUMO_STATUS_OK);
    const auto replies = register_channels(LUMO_WEB_VIDEO1_OPEN, LUMO_WEB_AUDIO3_OPEN);
    EXPECT_EQ(1u, replies[4].head.status);  // video 3: answered with the parameter sets
    EXPECT_EQ(0u, replies[5].head.status);  // audio 3 ran the failing channel check
    EXPECT_FALSE(service_->dispatcher()->channels_created());
}

// The reset record is type and channel in network byte order; only {1, 2} and {0, 0} reach
// page_media_reset, while type 2 and channel 3 stop short.
TEST_F(TransportProtocolTest, PageMediaResetReachesTheNamedChannelOnly) {
    const struct {
        uint32_t type;
        uint32_t channel;
        bool reaches_transport;
    } cases[] = {{1, 2, true}, {0, 0, true}, {2, 0, false}, {0, 3, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.type) + "/" + std::to_string(c.channel));
        std::atomic<int> calls{0};
        ON_CALL(*transport_, page_media_reset(c.type, c.channel))
            .WillByDefault(Invoke([&](uint32_t, uint32_t) {
                ++calls;
                return 0;
            }));
        // No reply comes for a media reset, so a notify round trip on the same connection marks
        // when the reset has been handled.
        const uint32_t wire[2] = {htonl(c.type), htonl(c.channel)};
        ASSERT_EQ(0, page_.send_message(LUMO_WEB_MEDIA_RESET, wire, sizeof wire));
        lumo_page_reply reply;
        ASSERT_TRUE(page_.request(LUMO_WEB_NOTIFY, reply));  // the reset has been handled by now
        // The atomic is needed because page_media_reset runs on the service's thread.
        EXPECT_EQ(c.reaches_transport ? 1 : 0, calls.load());
    }
}

namespace {

// The dispatcher with the real effect resources; prepared files go to the test's folder.
class EffectsProtocolTest : public ProtocolTest {
protected:
    // The environment and version.conf must exist before the base SetUp runs the service, which
    // reads them at start.
    void SetUp() override {
        setenv("TMPDIR", dir_.path().c_str(), 1);
        // The machine identity is asked of a web host that does not answer.
        std::ofstream(dir_.file("version.conf"))
            << "127.0.0.1:" << lumo_test::closed_port() << "\n1\n";
        // Runs the service last, so the effect store is created with TMPDIR pointing to the test
        // folder.
        ProtocolTest::SetUp();
    }
    void TearDown() override {
        ProtocolTest::TearDown();
        unsetenv("TMPDIR");
    }
    std::unique_ptr<lumo_effect_store> make_effects(const lumo_service_context& ctx) override {
        return lumo_create_effect_store(ctx);
    }
};

}  // namespace

// The mode follows the file name's extension, not its folder: ".png" gives 0, any other gives 1,
// and option 1 gives 2 for the same picture.
TEST_F(EffectsProtocolTest, BackgroundModeFollowsTheFileNamesExtension) {
    // The folder named "shots.png" makes the second case a file whose directory name holds ".png".
    std::filesystem::create_directories(dir_.path() / "shots.png");
    const struct {
        const char* file;
        int32_t option;
        int mode;
    } cases[] = {
        {"room.png", 0, 0},            // a picture
        {"shots.png/clip.mp4", 0, 1},  // a video, though its folder's name holds ".png"
        {"beach.jpg", 0, 1},           // any other file is played as a video
        {"room.png", 1, 2},            // the background removed
    };
    open_media();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const std::string path = dir_.file(c.file);
        // Each file is written before its request, so the path exists when the service reads it;
        // VerifyAndClearExpectations then checks each case's mode on its own.
        std::ofstream(path) << "picture or video bytes";
        tLUMO_UI_SPE effect{};
        effect.spe_type = LUMO_EFFECT_AR_BACK;
        std::snprintf(effect.spe_path, sizeof effect.spe_path, "%s", path.c_str());
        effect.spe_opt = c.option;
        EXPECT_CALL(*ctrl_, lumo_set_ar_background(c.mode, _)).WillOnce(Return(0));
        EXPECT_EQ(0, desktop_record(LUMO_UI_SPE, effect));
        ::testing::Mock::VerifyAndClearExpectations(ctrl_);
    }
}
