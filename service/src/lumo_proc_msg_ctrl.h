// The message dispatcher: session, channel and sending state, the setup and media modes, and
// one handler per message id that drives the media controller, the page connector and the
// parts of lumo_service_parts.h.
//
// Not thread-safe by itself: the service runs every call (messages, login, logout, teardown) under
// its dispatch lock. The music-step and tone callbacks come from controller threads and only send
// notices.
#pragma once

#include <cstdint>
#include <string>

#include "lumo_media_ctrl.h"
#include "lumo_msg.h"
#include "lumo_service_parts.h"

class lumo_flash;

// Where notices to the desktop program go (the message callback). Any thread.
class lumo_notice_sink {
public:
    // Sends one notice; returns the callback's result (0 without a callback).
    virtual int notify(int connection, uint32_t msg_id, const void* payload, uint32_t length) = 0;

protected:
    ~lumo_notice_sink() = default;
};

// The parts the dispatcher works with; all owned by the service and outliving the dispatcher.
struct lumo_dispatch_parts {
    lumo_media_ctrl* controller;  // null: every controller operation fails
    lumo_flash* page;
    media_channel_table* channels;
    lumo_notice_sink* notices;
    lumo_media_transport* transport;           // null: page channels only, no media server
    lumo_show_recorder* recorder;              // null: recording fails
    lumo_effect_store* effects;                // null: effect messages fail
    lumo_show_publisher* publisher = nullptr;  // null: publishing fails
};

enum class lumo_mode { setup, media };

class lumo_proc_msg_ctrl final : public lumo_music_step {
public:
    // data_dir ends with '/'; the photo file is data_dir + "auchor.aec".
    lumo_proc_msg_ctrl(const lumo_dispatch_parts& parts, const std::string& data_dir);
    ~lumo_proc_msg_ctrl() = default;
    lumo_proc_msg_ctrl(const lumo_proc_msg_ctrl&) = delete;
    lumo_proc_msg_ctrl& operator=(const lumo_proc_msg_ctrl&) = delete;

    // The parts built after the dispatcher (they take it as their music-step sink).
    void attach_parts(lumo_media_transport* transport, lumo_show_recorder* recorder,
                      lumo_effect_store* effects);
    void attach_publisher(lumo_show_publisher* publisher) { parts_.publisher = publisher; }

    // Teardown: ends a running session (sending, relay, channels) without notices. Called
    // while the controller and the transport still exist, before the controller goes.
    void end_show();

    // LUMO_WEB_LOGIN from a page connection. 0, or -1 (refused or malformed).
    int login(int connection, const uint8_t* payload, uint32_t length);
    // LUMO_WEB_LOGOUT or LUMO_WEB_CLOSED from a page connection. 0, or -1 when the connection
    // is not the login connection of the active session.
    int logout(int connection);
    // Every other message: mode and record checks, then its handler. The handler's result.
    int dispatch(uint32_t msg_id, const uint8_t* payload, uint32_t length, int connection);
    // The parameter-set payload of a video channel reply into out (LUMO_PARAM_SET_MAX_PAYLOAD
    // bytes). Its length, or -1 ("get_video_info err") when the controller has none.
    int video_param_sets(uint8_t* out);

    lumo_mode mode() const { return mode_; }
    bool session_active() const { return session_; }
    bool sending() const { return sending_; }
    bool channels_created() const { return channels_created_; }

    // Controller callbacks (controller threads): LUMO_UI_MUSIC_STEP and LUMO_UI_MUSIC_OVER.
    void on_music_step(int position_ms, int duration_ms) override;
    void on_music_end(int code) override;

    struct handler_entry;

private:
    struct msg_in {
        const uint8_t* payload;
        uint32_t length;
        int connection;
        uint32_t msg_id;
    };
    class tone_sink final : public lumo_tone_val {
    public:
        explicit tone_sink(lumo_notice_sink& notices) : notices_(notices) {}
        void on_tone_val(uint16_t level) override;

    private:
        lumo_notice_sink& notices_;
    };

    friend struct handler_entry;
    static const handler_entry* find_handler(uint32_t msg_id);

    void update_mode();
    void end_session();
    void stop_sending();
    int check_channels();
    // A notice to the desktop; connection is the page connection that caused it, or 0.
    void notify(int connection, uint32_t msg_id, const void* payload = nullptr,
                uint32_t length = 0);
    lumo_record_state record_state() const;

    int on_start_play(const msg_in& in);
    int on_stop_play(const msg_in& in);
    int on_take_photo(const msg_in& in);
    int on_get_photo(const msg_in& in);
    int on_channel_open(const msg_in& in);
    int on_media_reset(const msg_in& in);
    int on_media_error(const msg_in& in);
    int on_camera_open(const msg_in& in);
    int on_camera_close(const msg_in& in);
    int on_thin(const msg_in& in);
    int on_rgb(const msg_in& in);
    int on_ar(const msg_in& in);
    int on_effect(const msg_in& in);
    int on_osd(const msg_in& in);
    int on_music_play(const msg_in& in);
    int on_simple_call(const msg_in& in);
    int on_voice(const msg_in& in);
    int on_ktv_mode(const msg_in& in);
    int on_music_duration(const msg_in& in);
    int on_ar_scale(const msg_in& in);
    int on_ar_position(const msg_in& in);
    int on_voice_effect(const msg_in& in);
    int on_beauty(const msg_in& in);
    int on_record(const msg_in& in);
    int on_thumbnail(const msg_in& in);
    int on_publish(const msg_in& in);

    lumo_dispatch_parts parts_;
    lumo_media_ctrl* const ctrl_;
    tone_sink tone_;
    const std::string anchor_path_;

    lumo_mode mode_ = lumo_mode::setup;
    bool session_ = false;
    int login_connection_ = -1;
    bool channels_created_ = false;
    bool sending_ = false;
    bool camera_open_ = false;
    bool voice_open_ = false;
    int role_ = LUMO_ROLE_NO_NETWORK;
    uint32_t room_type_ = 0;
    std::string login_text1_;
    std::string login_text2_;
};
