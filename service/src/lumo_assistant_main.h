// LumoAssistantMain: owns every part of the service (live monitor, page connector, media
// controller, dispatcher and the transport, recorder and effect parts) and routes every message,
// from the desktop program and from the page, through one dispatch lock (lent out while the
// desktop program handles a notice that a message raised).
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "lumo_assistant.h"
#include "lumo_duration_probe.h"
#include "lumo_flash.h"
#include "lumo_live_monitor.h"
#include "lumo_proc_msg_ctrl.h"
#include "lumo_service_options.h"
#include "lumo_service_parts.h"

class LumoAssistantMain;

// The preview sink handed to the controller: every picture goes to the desktop's media callback.
class LUMO_Ui final : public lumo_media_data {
public:
    explicit LUMO_Ui(LumoAssistantMain& main) : main_(main) {}
    ~LUMO_Ui() = default;
    int on_media_data(const unsigned char* data, int length, uint32_t stamp) override;
    int read_media_data(unsigned char*, int*, uint32_t*, int*) override { return -1; }
    bool is_reset() override { return reset_; }
    void notify_state(int code) override { reset_ = code != 0; }

private:
    LumoAssistantMain& main_;
    std::atomic<bool> reset_{false};
};

class LumoAssistantMain final : private lumo_msg_proc, private lumo_notice_sink {
public:
    // Builds everything; the page server is open (not yet polled) and the monitor runs.
    explicit LumoAssistantMain(const lumo_service_options& options);
    ~LumoAssistantMain();
    LumoAssistantMain(const LumoAssistantMain&) = delete;
    LumoAssistantMain& operator=(const LumoAssistantMain&) = delete;

    // Starts the page-server thread, notifies LUMO_UI_SERVICE_RUN. 0, or -1 after stop or
    // without a page server.
    int run();
    // Ends the session, releases the parts and the controller, closes the page server. Idempotent.
    int stop();
    void set_msg_callback(lumo_msg_callback callback, void* user_data);
    void set_media_callback(lumo_media_callback callback, void* user_data);

    // Routes one message (any thread). from_page: it came from page connection `connection`,
    // which then gets the reply of ids 1 to 26.
    int procMsg(int connection, MsgHead& head, const uint8_t* payload, uint32_t length,
                bool from_page);
    // The preview picture to the media callback (camera thread).
    int media_output(const unsigned char* data, int length);
    int get_res(lumo_event_t kind, std::vector<effects_path_t>& out);

    uint16_t page_port() const;
    // The port of the WebSocket page link and the page's files, 0 when it is not open.
    uint16_t page_ws_port() const;
    // The dispatcher's view, for checks (null after stop or without a data folder).
    const lumo_proc_msg_ctrl* dispatcher() const { return dispatcher_.get(); }

private:
    int page_message(int connection, MsgHead& head, const uint8_t* payload,
                     uint32_t length) override;
    int notify(int connection, uint32_t msg_id, const void* payload, uint32_t length) override;
    int call_msg_callback(int connection, MsgHead& head, const void* payload, uint32_t length);
    int handle(int connection, MsgHead& head, const uint8_t* payload, uint32_t length);
    void answer_page(int connection, const MsgHead& request, int result);
    void build_parts(const lumo_service_options& options);

    std::mutex callback_lock_;  // guards the four callback fields
    lumo_msg_callback msg_callback_ = nullptr;
    void* msg_user_data_ = nullptr;
    lumo_media_callback media_callback_ = nullptr;
    void* media_user_data_ = nullptr;

    lumo_live_monitor monitor_;
    std::mutex main_mutex_;               // guards stop against the destructor
    std::recursive_mutex dispatch_lock_;  // one message at a time, whatever its thread
    std::string data_dir_;
    LUMO_Ui ui_sink_;
    media_channel_table channels_;
    std::unique_ptr<lumo_flash> page_;
    std::unique_ptr<lumo_media_ctrl> controller_;
    std::unique_ptr<lumo_proc_msg_ctrl> dispatcher_;
    std::unique_ptr<lumo_media_transport> transport_;
    std::unique_ptr<lumo_effect_store> effects_;
    std::unique_ptr<lumo_show_recorder> recorder_;
    lumo_duration_probe page_durations_;  // music durations pages ask for, off the page thread
    std::unique_ptr<lumo_show_publisher> publisher_;  // the tap of the controller's sending
    bool stopped_ = false;
};
