// The seams between the dispatcher and the parts of the service built beside it: the media
// transport to the media server, the show recorder and the effect resources. Each part is made
// by its factory; a factory that returns null means the part is not in this build, and the
// messages that need it fail with a log line.
//
// All calls come from the dispatcher under the service's dispatch lock (one at a time).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "lumo_assistant.h"
#include "lumo_media_ctrl.h"
#include "lumo_msg.h"

class lumo_flash;
class lumo_frame_tap;
class lumo_notice_sink;

// What every part may use; all pointers are owned by the service and outlive the parts.
struct lumo_service_context {
    lumo_media_ctrl* controller;          // may be null when the controller could not be made
    media_channel_table* channels;        // the table lent to the controller
    lumo_flash* page;                     // the page connector (writes to the login connection)
    lumo_music_step* music_step;          // the dispatcher's music-step sink
    std::string data_dir;                 // ends with '/'
    lumo_notice_sink* notices = nullptr;  // notices to the desktop (any thread)
};

// The media transport: channel objects in the table's slots, the send and receive sessions.
class lumo_media_transport {
public:
    virtual ~lumo_media_transport() = default;
    // Login: the media server's dotted address and the send and receive ports.
    virtual void set_server(const char* vmt_ip, uint32_t s_port, uint32_t r_port) = 0;
    // Login: the registration words and the 16-byte ticket. Secrets: never logged.
    virtual void set_registration(uint32_t reg_word1, uint32_t reg_word2,
                                  const uint8_t* ticket) = 0;
    // The 32-byte machine identity (NUL-terminated text; empty when unknown).
    virtual void set_machine_id(const char* machine_id) = 0;
    // After the sixth page channel registered: the encoder level, then the channel objects in
    // the table's six slots and both sessions for the login connection. The page endpoints of
    // the table are already filled by the dispatcher. 0, or -1 (log "guid error" and the like).
    virtual int create_channels(int encode_level, int login_connection) = 0;
    // Start of sending for role 0..2: registration blocks, packet prefixes, send session.
    virtual void prepare_send(int role) = 0;
    // Stop of sending for the role: both sessions disconnected.
    virtual void stop_send(int role) = 0;
    // Logout and teardown: slots cleared, channel objects and sessions destroyed.
    virtual void destroy_channels() = 0;
    // The page confirmed a stream restart (type 0 video / 1 audio, channel 0..2, both checked).
    virtual int page_media_reset(uint32_t type, uint32_t channel) = 0;
    // Every frame the controller hands to the channel objects or to the local sinks also goes
    // to tap (null: to none); the tap must outlive the controller's sending.
    virtual void set_frame_tap(lumo_frame_tap* tap) = 0;
    // Without a page session: the controller's role-0 outputs go to the transport's local
    // sinks, which feed the tap and a local recording.
    virtual void attach_local_sinks() = 0;
    // True while a recording without a page session runs.
    virtual bool is_local_recording() = 0;
};

// Dispatcher state the recorder reads and may change (it may start sending).
struct lumo_record_state {
    bool page_session;
    bool camera_open;
    bool voice_open;
    bool sending;
    bool publishing;  // a publish target is active: sending must go on
};

// Local FLV recording.
class lumo_show_recorder {
public:
    virtual ~lumo_show_recorder() = default;
    // LUMO_UI_RECORD: starts (record_stop 0) or stops recording. Returns the message result.
    virtual int on_record(const tLUMO_UI_RECORD& record, lumo_record_state& state) = 0;
};

// Publishing the show to RTMP and SRT servers.
class lumo_show_publisher {
public:
    virtual ~lumo_show_publisher() = default;
    // LUMO_UI_PUBLISH: starts or stops publishing to a target; without a page session it
    // starts or stops sending as needed. Returns the message result.
    virtual int on_publish(const tLUMO_UI_PUBLISH& publish, lumo_record_state& state) = 0;
    virtual bool is_publishing() = 0;
};

// Effect resources and the machine identity.
class lumo_effect_store {
public:
    virtual ~lumo_effect_store() = default;
    // LUMO_UI_SPE and LUMO_UI_SPE_RES: prepares the file and calls the controller.
    virtual int prepare_effect(const tLUMO_UI_SPE& effect) = 0;
    // LUMO_UI_VOICE_EFFECTS: prepares the file and calls lumo_play_effects.
    virtual int play_voice_effect(const char* path) = 0;
    // getRes: the catalogue of a kind. 0, or -1.
    virtual int get_res(lumo_event_t kind, std::vector<effects_path_t>& out) = 0;
    // The machine identity (NUL-terminated, 32 characters; empty when unknown).
    virtual const char* machine_id() const = 0;
};

std::unique_ptr<lumo_media_transport> lumo_create_media_transport(const lumo_service_context& ctx);
std::unique_ptr<lumo_show_recorder> lumo_create_show_recorder(const lumo_service_context& ctx,
                                                              lumo_media_transport* transport);
std::unique_ptr<lumo_effect_store> lumo_create_effect_store(const lumo_service_context& ctx);
std::unique_ptr<lumo_show_publisher> lumo_create_show_publisher(const lumo_service_context& ctx,
                                                                lumo_media_transport* transport);
