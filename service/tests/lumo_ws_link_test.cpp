// The WebSocket page link end to end: the service with a scripted media controller and page
// clients on real WebSocket connections; the origin allow-list, the page's files, garbage.
#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include "lumo_assistant_main.h"
#include "lumo_media_framing.h"
#include "lumo_page_client.h"
#include "lumo_test_support.h"
#include "lumo_ws_test_client.h"
#include "mock_media_ctrl.h"

using ::testing::_;
using ::testing::DoAll;
using ::testing::NiceMock;
using ::testing::Return;
using ::testing::SaveArg;

namespace {

// Served at "/" and "/index.html", and compared byte for byte with what the HTTP fetch returns.
const char INDEX_HTML[] = "<!doctype html><title>page</title>";

class WsLinkTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::filesystem::create_directories(dir_.file("web"));
        std::ofstream(dir_.file("web/index.html")) << INDEX_HTML;
        std::ofstream(dir_.file("web/app.js")) << "export const x = 1;\n";
        // Lies outside the web folder, so path traversal requests have a real file to reach if the
        // service let them through.
        std::ofstream(dir_.file("secret.txt")) << "secret";
    }
    void TearDown() override {
        if (service_)
            service_->stop();
    }

    // Port 0 for both page ports lets the service bind free ports. The launcher port is a closed
    // one and the launcher path does not exist. Transport, recorder and effects factories give
    // nullptr. Only the media controller is scripted.
    void start_service(std::vector<std::string> origins = {}) {
        lumo_service_options options;
        options.page_port = 0;
        options.page_ws_port = 0;
        options.web_dir = dir_.file("web");
        options.page_origins = std::move(origins);
        // An empty list keeps the service's default origins, which include the local page origin;
        // a non-empty one replaces them (see OriginSettingReplacesTheDefaults).
        options.launcher_port = lumo_test::closed_port();
        options.launcher_path = dir_.file("no-launcher");
        options.data_dir = dir_.path().string() + "/";
        options.create_controller = [this](lumo_media_data*) {
            ctrl_ = new NiceMock<mock_media_ctrl>();
            report_mock_param_sets(*ctrl_);
            // start_recv is called with the page's channel table. Saving it in table_ lets tests
            // push frames straight into the channel senders.
            ON_CALL(*ctrl_, start_recv(_, _)).WillByDefault(DoAll(SaveArg<0>(&table_), Return(0)));
            return ctrl_;
        };
        options.create_transport = [](const lumo_service_context&) { return nullptr; };
        options.create_recorder = [](const lumo_service_context&, lumo_media_transport*) {
            return nullptr;
        };
        options.create_effects = [](const lumo_service_context&) { return nullptr; };
        service_ = std::make_unique<LumoAssistantMain>(options);
        service_->set_msg_callback(&WsLinkTest::on_notice, this);
        ASSERT_EQ(0, service_->run());
        // A non-zero port shows the WebSocket listener is bound.
        ASSERT_NE(0, service_->page_ws_port());
    }

    // Recorded under a lock because the service may call back from its own threads while the test
    // thread counts.
    static int on_notice(int, MsgHead* head, void*, unsigned, void* user_data) {
        auto* self = static_cast<WsLinkTest*>(user_data);
        std::lock_guard<std::mutex> guard(self->notice_lock_);
        self->notice_ids_.push_back(head->msg_id);
        return 0;
    }
    size_t count_notices(uint32_t msg_id) {
        std::lock_guard<std::mutex> guard(notice_lock_);
        return static_cast<size_t>(std::count(notice_ids_.begin(), notice_ids_.end(), msg_id));
    }

    std::string local_origin() const {
        return "http://127.0.0.1:" + std::to_string(service_->page_ws_port());
    }
    // Feeds a desktop message straight into procMsg, as the desktop would, without any link.
    int desktop(uint32_t msg_id, const void* payload, uint32_t length) {
        MsgHead head{0, 0, msg_id, 0, 0};
        return service_->procMsg(0, head, static_cast<const uint8_t*>(payload), length, false);
    }
    // Empty when the log file was not created in this data folder.
    std::string log_text() {
        std::ifstream log(dir_.file("halvorn.log"));
        std::stringstream text;
        text << log.rdbuf();
        return text.str();
    }

    lumo_test::TempDir dir_;
    NiceMock<mock_media_ctrl>* ctrl_ = nullptr;
    // Null until a page registers its channels and the service calls start_recv.
    media_channel_table* table_ = nullptr;
    std::unique_ptr<LumoAssistantMain> service_;
    std::mutex notice_lock_;
    std::vector<uint32_t> notice_ids_;
};

}  // namespace

TEST_F(WsLinkTest, WholePageSessionRunsOverWebSocket) {
    start_service();
    ws_test_client login;
    ASSERT_TRUE(login.open(service_->page_ws_port(), local_origin()));
    std::vector<uint8_t> policy;
    // The raw "<policy/>" bytes are sent unframed. The answer is one message of LUMO_POLICY_BYTES
    // bytes.
    ASSERT_TRUE(login.send_bytes({'<', 'p', 'o', 'l', 'i', 'c', 'y', '/', '>'}));
    ASSERT_TRUE(login.read(policy));
    EXPECT_EQ(LUMO_POLICY_BYTES, policy.size());

    uint8_t record[sizeof(tLUMO_WEB_LOGIN)];
    lumo_encode_login(lumo_page_client::make_login("10.0.0.9", 0), record);
    MsgHead head{};
    std::vector<uint8_t> payload;
    ASSERT_TRUE(login.request(LUMO_WEB_LOGIN, head, payload, record, sizeof record));
    EXPECT_EQ(LUMO_WEB_LOGIN, head.msg_id);
    EXPECT_EQ(LUMO_STATUS_OK, head.status);

    // Six channel links, each registering one channel; the video replies carry the parameter sets.
    uint8_t param_sets[LUMO_PARAM_SET_MAX_PAYLOAD];
    // The expected video reply payload, built from the same SPS and PPS the mock encoder reports.
    const size_t param_len = lumo_build_param_sets(MOCK_SPS, sizeof MOCK_SPS, MOCK_PPS,
                                                   sizeof MOCK_PPS, param_sets, sizeof param_sets);
    std::vector<std::unique_ptr<ws_test_client>> channels;
    // The open ids alternate video and audio from VIDEO1 to AUDIO3, so links 0..5 are video 1,
    // audio 1, video 2, audio 2, video 3, audio 3. An even offset from LUMO_WEB_VIDEO1_OPEN means
    // video.
    for (uint32_t msg_id = LUMO_WEB_VIDEO1_OPEN; msg_id <= LUMO_WEB_AUDIO3_OPEN; ++msg_id) {
        SCOPED_TRACE(msg_id);
        channels.push_back(std::make_unique<ws_test_client>());
        ASSERT_TRUE(channels.back()->open(service_->page_ws_port(), local_origin()));
        ASSERT_TRUE(channels.back()->request(msg_id, head, payload));
        EXPECT_EQ(msg_id, head.msg_id);
        EXPECT_EQ(LUMO_STATUS_OK, head.status);
        const bool video = (msg_id - LUMO_WEB_VIDEO1_OPEN) % 2 == 0;
        EXPECT_EQ(video ? std::vector<uint8_t>(param_sets, param_sets + param_len)
                        : std::vector<uint8_t>(),
                  payload);
    }
    // Registering the channels must have started receiving, which stored the table.
    ASSERT_NE(nullptr, table_);

    const tLUMO_UI_CAMERA_OPEN camera{0, -1};
    ASSERT_EQ(0, desktop(LUMO_UI_CAMERA_OPEN, &camera, sizeof camera));
    const tLUMO_UI_VOICE voice{0, 0};
    ASSERT_EQ(0, desktop(LUMO_UI_VOICE, &voice, sizeof voice));
    // The role goes on the wire in network byte order.
    const uint32_t role = htonl(0);
    ASSERT_TRUE(login.request(LUMO_WEB_START_PLAY, head, payload, &role, sizeof role));
    EXPECT_EQ(LUMO_STATUS_OK, head.status);

    // Each frame is one binary message: the sender's header, then the frame.
    const std::vector<uint8_t> key = {0, 0, 0, 1, 0x65, 0x88, 0x84};
    const std::vector<uint8_t> aac = {0x21, 0x10, 0x04, 0x60};
    // page_video[0] is video channel 1 on link 0 and page_audio[2] is audio channel 3 on link 5,
    // matching the link indexes in frames below.
    table_->page_video[0]->on_media_data(key.data(), static_cast<int>(key.size()), 40);
    table_->page_audio[2]->on_media_data(aac.data(), static_cast<int>(aac.size()), 23);
    const struct {
        int kind;
        size_t link;
        const std::vector<uint8_t>& frame;
        uint32_t stamp;
    } frames[] = {{LUMO_SENDER_VIDEO, 0, key, 40}, {LUMO_SENDER_AUDIO, 5, aac, 23}};
    for (const auto& f : frames) {
        SCOPED_TRACE(f.kind);
        std::vector<uint8_t> message;
        ASSERT_TRUE(channels[f.link]->read(message));
        std::vector<uint8_t> expected(LUMO_FRAME_HEAD_MAX_BYTES);
        // The buffer holds the largest possible head and is then cut to the length
        // lumo_write_frame_head returns, so the frame bytes follow the head directly.
        expected.resize(lumo_write_frame_head(f.kind, f.frame.data(),
                                              static_cast<uint32_t>(f.frame.size()), f.stamp,
                                              expected.data()));
        expected.insert(expected.end(), f.frame.begin(), f.frame.end());
        EXPECT_EQ(expected, message);
    }

    // Closing the login link ends the session as on TCP.
    login.close();
    // The test waits for at least two LUMO_UI_LOGOUT notices after the login link closes.
    ASSERT_TRUE(lumo_test::wait_until([&] { return count_notices(LUMO_UI_LOGOUT) >= 2; }));
}

TEST_F(WsLinkTest, OriginsOffTheListAreRefusedWith403AndALogLine) {
    start_service();
    const std::string port = std::to_string(service_->page_ws_port());
    const struct {
        std::string origin;
        int status;
    } cases[] = {
        {"http://127.0.0.1:" + port, 101},
        {"http://LOCALHOST:" + port, 101},
        {"https://www.halvorn.tv", 101},  // the web host of the default version.conf
        {"https://evil.example", 403},
        {"http://127.0.0.1:" + port + ".evil.example", 403},
        {"http://127.0.0.1:1", 403},
        {"null", 403},
        {"", 403},  // no Origin header at all
    };
    // Allowed: the exact local origin, the same host in capitals, and the default web host.
    // Refused: a foreign host, an origin that merely begins with the local one, the right host on
    // another port, "null", and no Origin header at all.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.origin);
        EXPECT_EQ(c.status, upgrade_status(service_->page_ws_port(), c.origin));
    }
    ASSERT_TRUE(lumo_test::wait_until([&] { return service_->page_ws_port() != 0; }));
    service_->stop();
    const std::string log = log_text();
    if (log.empty())
        GTEST_SKIP() << "the log file of this process lives in another test's folder";
    // A refused origin is logged with the status and the quoted origin.
    EXPECT_NE(std::string::npos,
              log.find("page WebSocket refused (403): origin \"https://evil.example\""));
}

TEST_F(WsLinkTest, OriginSettingReplacesTheDefaults) {
    start_service({"https://studio.example"});
    EXPECT_EQ(101, upgrade_status(service_->page_ws_port(), "https://studio.example"));
    // With a configured list, the local origin that the defaults allow is refused.
    EXPECT_EQ(403, upgrade_status(service_->page_ws_port(), local_origin()));
    ws_test_client allowed;
    EXPECT_TRUE(allowed.open(service_->page_ws_port(), "https://studio.example"));
}

TEST_F(WsLinkTest, ServesThePageFilesAndNothingElse) {
    start_service();
    const struct {
        const char* target;
        int status;
        const char* body;
    } cases[] = {
        {"/", 200, INDEX_HTML},
        {"/index.html?vmt=127.0.0.1", 200, INDEX_HTML},
        {"/app.js", 200, "export const x = 1;\n"},
        {"/../secret.txt", 404, nullptr},
        {"/%2e%2e/secret.txt", 404, nullptr},
        {"/web/index.html", 404, nullptr},
        {"/missing.js", 404, nullptr},
        {"/link", 404, nullptr},  // the link without an upgrade
    };
    // "/" and a query string both give index.html. Plain and percent-encoded "..", the web
    // folder's own name, a missing file, and "/link" without an upgrade all give 404.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.target);
        std::string body;
        EXPECT_EQ(c.status, http_get(service_->page_ws_port(), c.target, body));
        if (c.body != nullptr) {
            EXPECT_EQ(c.body, body);
        }
    }
    // Upgrades are accepted on "/link" only; other paths give 404 even from an allowed origin.
    EXPECT_EQ(404, upgrade_status(service_->page_ws_port(), local_origin(), "/other"));
}

TEST_F(WsLinkTest, MessageThatIsNotOnePageMessageEndsTheConnection) {
    start_service();
    std::vector<uint8_t> two_messages;
    lumo_append_page_message(MsgHead{0, 0, LUMO_WEB_NOTIFY, 0, 0}, nullptr, 0, two_messages);
    lumo_append_page_message(MsgHead{0, 0, LUMO_WEB_NOTIFY, 0, 0}, nullptr, 0, two_messages);
    std::vector<uint8_t> short_payload;
    const uint8_t four[4] = {1, 2, 3, 4};
    // The head announces an 8-byte payload, but only 4 bytes follow.
    lumo_append_page_message(MsgHead{0, 0, LUMO_WEB_NOTIFY, 0, 8}, four, 4, short_payload);
    std::vector<uint8_t> too_long;
    // One byte more than the largest request payload a page message may carry.
    std::vector<uint8_t> big(LUMO_PAGE_REQUEST_MAX_PAYLOAD + 1);
    lumo_append_page_message(MsgHead{0, 0, LUMO_WEB_NOTIFY, 0, 0}, big.data(), big.size(),
                             too_long);
    const struct {
        const char* what;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {"shorter than a header", {0, 0, 0, 0, 0}},
        {"two messages in one", two_messages},
        {"payload shorter than announced", short_payload},
        {"longer than any page message", too_long},
    };
    // Each bad message is sent on a new connection, and the service must close it without sending
    // anything back.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ws_test_client page;
        ASSERT_TRUE(page.open(service_->page_ws_port(), local_origin()));
        ASSERT_TRUE(page.send_bytes(c.bytes));
        EXPECT_TRUE(page.closed_by_service());
    }
    // The link still serves a well-formed page afterwards.
    ws_test_client page;
    // A fresh connection still gets an answer, so the bad messages ended only their own links.
    ASSERT_TRUE(page.open(service_->page_ws_port(), local_origin()));
    MsgHead head{};
    std::vector<uint8_t> payload;
    ASSERT_TRUE(page.request(LUMO_WEB_NOTIFY, head, payload));
    EXPECT_EQ(LUMO_WEB_NOTIFY, head.msg_id);
}
