/*
 * Turns page messages into media-controller, transport and page-connector calls, and keeps the
 * session, channel, sending and device state that decides which calls are allowed. A static table
 * maps each message id to a member handler and the mode it needs. dispatch looks up the entry,
 * checks the mode and the record size, then calls the handler with the payload bundled in a
 * msg_in. Login and logout start and end the session, and end_session tears down sending, receive,
 * transport channels and page endpoints in a fixed order. The camera and voice flags set the mode,
 * and channel-open messages create the media channels once the page set is complete during a
 * session.
 */
#include "lumo_proc_msg_ctrl.h"

#include <arpa/inet.h>

#include <cstring>
#include <iterator>

#include "lumo_flash.h"
#include "lumo_log.h"
#include "lumo_page_codec.h"
#include "lumo_proc_msg_rules.h"

namespace {

// any: allowed in both modes; setup: only while mode_ is setup; media: only while mode_ is media
// (dispatch compares against mode_).
enum class need { any, setup, media };

// Copies sizeof(T) bytes into a local T, so the payload needs no alignment. The payload must hold
// at least sizeof(T) bytes; dispatch runs lumo_record_fits before any handler reaches this.
template <typename T>
T record_of(const uint8_t* payload) {
    T record;
    std::memcpy(&record, payload, sizeof record);
    return record;
}

// The payload's lumo_int_record value, used by the handlers whose message carries a single
// integer.
int32_t value_of(const uint8_t* payload) {
    return record_of<lumo_int_record>(payload).value;
}

// The records hold 0 to switch a feature on; the controller takes 1 for on.
int negated(int32_t value) {
    return value == 0 ? 1 : 0;
}

// Forces the last element to NUL, so a fixed text field copied from the page is a C string even
// when the page sent no terminator. A char[256] field then holds at most 255 characters.
template <size_t N>
void terminate(char (&text)[N]) {
    text[N - 1] = '\0';
}

// True, with a log line, when there is no controller; handlers then return -1 without touching any
// state.
bool controller_missing(const lumo_media_ctrl* ctrl) {
    if (ctrl != nullptr)
        return false;
    debug_info("media controller missing");
    return true;
}

}  // namespace

// One table row: the message id, the mode it needs and the member handler that serves it.
struct lumo_proc_msg_ctrl::handler_entry {
    uint32_t msg_id;
    need mode;
    int (lumo_proc_msg_ctrl::*handler)(const msg_in&);
};

// Linear search of a function-local static table that is built on first use; unknown ids give
// null. The first matching row wins.
const lumo_proc_msg_ctrl::handler_entry* lumo_proc_msg_ctrl::find_handler(uint32_t msg_id) {
    using c = lumo_proc_msg_ctrl;
    // Rows are grouped by mode: any, then setup, then media. on_simple_call and on_beauty switch
    // on in.msg_id again, so an id routed to them here must also get a case there, or it returns
    // -1.
    static const handler_entry table[] = {
        {LUMO_WEB_START_PLAY, need::any, &c::on_start_play},
        {LUMO_WEB_MEDIA_RESET, need::any, &c::on_media_reset},
        {LUMO_WEB_MEDIA_ERROR, need::any, &c::on_media_error},
        {LUMO_UI_CAMERA_CLOSE, need::any, &c::on_camera_close},
        {LUMO_UI_VOICE, need::any, &c::on_voice},
        {LUMO_UI_MIC_VOLUME, need::any, &c::on_simple_call},
        {LUMO_UI_KTV_MODE, need::any, &c::on_ktv_mode},
        {LUMO_UI_MUSIC_DURATION, need::any, &c::on_music_duration},
        {LUMO_UI_NOISE_REDUCTION, need::any, &c::on_simple_call},
        {LUMO_UI_PRE_DISPLAY, need::any, &c::on_simple_call},
        {LUMO_UI_GET_THUMBNAIL, need::any, &c::on_thumbnail},

        {LUMO_WEB_VIDEO1_OPEN, need::setup, &c::on_channel_open},
        {LUMO_WEB_AUDIO1_OPEN, need::setup, &c::on_channel_open},
        {LUMO_WEB_VIDEO2_OPEN, need::setup, &c::on_channel_open},
        {LUMO_WEB_AUDIO2_OPEN, need::setup, &c::on_channel_open},
        {LUMO_WEB_VIDEO3_OPEN, need::setup, &c::on_channel_open},
        {LUMO_WEB_AUDIO3_OPEN, need::setup, &c::on_channel_open},
        {LUMO_UI_CAMERA_OPEN, need::setup, &c::on_camera_open},

        {LUMO_WEB_STOP_PLAY, need::media, &c::on_stop_play},
        {LUMO_WEB_TAKE_PHOTO, need::media, &c::on_take_photo},
        {LUMO_WEB_GET_PHOTO, need::media, &c::on_get_photo},
        {LUMO_UI_CAMERA_CTL_THIN, need::media, &c::on_thin},
        {LUMO_UI_CAMERA_CTL_RGB, need::media, &c::on_rgb},
        {LUMO_UI_CAMERA_CTL_AR, need::media, &c::on_ar},
        {LUMO_UI_SPE, need::media, &c::on_effect},
        {LUMO_UI_OSD, need::media, &c::on_osd},
        {LUMO_UI_MUSIC_PLAY, need::media, &c::on_music_play},
        {LUMO_UI_MUSIC_PAUSE, need::media, &c::on_simple_call},
        {LUMO_UI_MUSIC_STOP, need::media, &c::on_simple_call},
        {LUMO_UI_SETMUTE, need::media, &c::on_simple_call},
        {LUMO_UI_SET_VOICECHANNEL, need::media, &c::on_simple_call},
        {LUMO_UI_SPE_RES, need::media, &c::on_effect},
        {LUMO_UI_MUSIC_VOLUME, need::media, &c::on_simple_call},
        {LUMO_UI_CAMERA_XCHANGE, need::media, &c::on_simple_call},
        {LUMO_UI_AR_SCALE, need::media, &c::on_ar_scale},
        {LUMO_UI_AR_POSITION, need::media, &c::on_ar_position},
        {LUMO_UI_VOICE_EFFECTS, need::media, &c::on_voice_effect},
        {LUMO_UI_MIRROR_TURN_ROUND, need::media, &c::on_simple_call},
        {LUMO_UI_WHITE_LEVEL, need::media, &c::on_beauty},
        {LUMO_UI_DERMABRASION_LEVEL, need::media, &c::on_beauty},
        {LUMO_UI_SET_WHITE, need::media, &c::on_beauty},
        {LUMO_UI_SET_DERMABRASION, need::media, &c::on_beauty},
        {LUMO_UI_BEAUTY_RESET, need::media, &c::on_beauty},
        {LUMO_UI_RECORD, need::media, &c::on_record},
        {LUMO_UI_SET_DREAM, need::media, &c::on_beauty},
        {LUMO_UI_SET_DREAM_LEVEL, need::media, &c::on_beauty},
        {LUMO_UI_PUBLISH, need::media, &c::on_publish},
    };
    for (const auto& entry : table) {
        if (entry.msg_id == msg_id)
            return &entry;
    }
    return nullptr;
}

// ctrl_ is taken from parts.controller once and stays fixed, while parts_ is a copy that
// attach_parts and attach_publisher can fill in later. parts.notices must be non-null, because
// tone_ binds to *parts.notices.
lumo_proc_msg_ctrl::lumo_proc_msg_ctrl(const lumo_dispatch_parts& parts,
                                       const std::string& data_dir)
    : parts_(parts),
      ctrl_(parts.controller),
      tone_(*parts.notices),
      anchor_path_(data_dir + "auchor.aec") {
    // The shared channel table starts with the no-network role; on_start_play overwrites it with
    // the role the page sends.
    parts_.channels->role = LUMO_ROLE_NO_NETWORK;
}

// Overwrites only these three pointers in the copy; the publisher has its own setter.
void lumo_proc_msg_ctrl::attach_parts(lumo_media_transport* transport, lumo_show_recorder* recorder,
                                      lumo_effect_store* effects) {
    parts_.transport = transport;
    parts_.recorder = recorder;
    parts_.effects = effects;
}

// Does nothing without a session; end_session sends no notice.
void lumo_proc_msg_ctrl::end_show() {
    if (session_)
        end_session();
}

void lumo_proc_msg_ctrl::notify(int connection, uint32_t msg_id, const void* payload,
                                uint32_t length) {
    parts_.notices->notify(connection, msg_id, payload, length);
}

// media only when both the camera and the voice are open. Closing either drops back to setup,
// after which dispatch refuses every media-mode message.
void lumo_proc_msg_ctrl::update_mode() {
    mode_ = camera_open_ && voice_open_ ? lumo_mode::media : lumo_mode::setup;
}

// A snapshot for the recorder and publisher; publishing is false when there is no publisher.
lumo_record_state lumo_proc_msg_ctrl::record_state() const {
    const bool publishing = parts_.publisher != nullptr && parts_.publisher->is_publishing();
    return lumo_record_state{session_, camera_open_, voice_open_, sending_, publishing};
}

int lumo_proc_msg_ctrl::dispatch(uint32_t msg_id, const uint8_t* payload, uint32_t length,
                                 int connection) {
    // Unknown ids are refused with -1 before any check or log line.
    const handler_entry* entry = find_handler(msg_id);
    if (entry == nullptr)
        return -1;
    // For a media row the comparison is false == (mode_ == setup), which holds only in media mode.
    // For a setup row it is true == (mode_ == setup).
    const bool mode_ok =
        entry->mode == need::any || (entry->mode == need::setup) == (mode_ == lumo_mode::setup);
    if (!mode_ok)
        return -1;
    // The size check comes after the mode check, so a record of the wrong size for a message in
    // the wrong mode is refused without this log line.
    if (!lumo_record_fits(msg_id, payload, length)) {
        debug_info("msg_id:%u record of %u bytes refused", msg_id, length);
        return -1;
    }
    // Calls the row's member handler on this object; its result is dispatch's result.
    return (this->*(entry->handler))(msg_in{payload, length, connection, msg_id});
}

// ---- session -------------------------------------------------------------------------------

int lumo_proc_msg_ctrl::login(int connection, const uint8_t* payload, uint32_t length) {
    // The login record is decoded with a length check, unlike the memcpy records that dispatch
    // checks.
    tLUMO_WEB_LOGIN record;
    if (!lumo_decode_login(payload, length, record)) {
        debug_info("login record of %u bytes refused", length);
        return -1;
    }
    // With no session, a logout notice goes to the desktop before the new session is taken.
    if (!session_)
        notify(connection, LUMO_UI_LOGOUT);
    // A running session is replaced only when the record's force field is nonzero; otherwise it
    // stays untouched and the login returns -1.
    if (session_ && record.force == 0) {
        debug_info("not force login");
        debug_info("proc_msg_ctrl->procMsg err");
        return -1;
    }
    // The old session is fully torn down (sending, receive, transport channels, page endpoints)
    // before the new state is set.
    if (session_)
        end_session();
    login_text1_ = record.text1;
    login_text2_ = record.text2;
    session_ = true;
    login_connection_ = connection;

    debug_info("VMT ip:%s, r_port:%u, s_port:%u", record.vmt_ip, record.r_port, record.s_port);
    // Without a transport the server address and registration are only logged.
    if (parts_.transport != nullptr) {
        parts_.transport->set_server(record.vmt_ip, record.s_port, record.r_port);
        parts_.transport->set_registration(record.reg_word1, record.reg_word2, record.ticket);
    }
    parts_.page->attach_timeout_sender(connection);
    room_type_ = record.room_type;
    debug_info("room_type : %d", static_cast<int>(room_type_));
    // The notice payload is room_type_ as 4 bytes in host order.
    notify(connection, LUMO_UI_LOGIN, &room_type_, sizeof room_type_);
    return 0;
}

int lumo_proc_msg_ctrl::logout(int connection) {
    // Logout without a session succeeds with no notice.
    if (!session_)
        return 0;
    // Only the connection that logged in can end the session.
    if (connection != login_connection_)
        return -1;
    end_session();
    notify(connection, LUMO_UI_LOGOUT);
    debug_info("complete logout");
    return 0;
}

// sending_ is cleared even when there is no controller or transport.
void lumo_proc_msg_ctrl::stop_sending() {
    if (ctrl_ != nullptr)
        ctrl_->stop_voice_send();
    if (parts_.transport != nullptr)
        parts_.transport->stop_send(role_);
    sending_ = false;
}

// Order: stop sending, stop receive (only if channels were created), destroy the transport
// channels, drop the page's channel senders, clear the page endpoints in the channel table. The
// camera and voice flags, the mode and role_ are kept.
void lumo_proc_msg_ctrl::end_session() {
    if (sending_)
        stop_sending();
    if (channels_created_) {
        if (ctrl_ != nullptr)
            ctrl_->stop_recv();
        channels_created_ = false;
    }
    if (parts_.transport != nullptr)
        parts_.transport->destroy_channels();
    parts_.page->drop_channel_senders();
    lumo_flash::clear_page_endpoints(*parts_.channels);
    session_ = false;
    login_connection_ = -1;
}

// ---- sending -------------------------------------------------------------------------------

int lumo_proc_msg_ctrl::on_start_play(const msg_in& in) {
    // Sending needs the media channels that check_channels creates.
    if (!channels_created_) {
        debug_info("Video and audio channel has not create complete");
        return -1;
    }
    // The first 4 payload bytes are the role in network order: bytes 00 00 00 02 give role 2.
    uint32_t role = ntohl(record_of<uint32_t>(in.payload));
    role_ = static_cast<int>(role);
    parts_.channels->role = role_;
    debug_info("start_play role : %u", role);
    // The role notice goes out, and the role is stored, before the device check, so the desktop
    // learns the role even when the call then returns -1.
    notify(in.connection, LUMO_UI_START_PLAY, &role, sizeof role);
    if (!camera_open_ || !voice_open_)
        return -1;
    // The transport is prepared before the controller check, so it is prepared even without a
    // controller.
    if (parts_.transport != nullptr)
        parts_.transport->prepare_send(role_);
    if (controller_missing(ctrl_))
        return -1;
    const int rc = ctrl_->start_voice_send(parts_.channels, 0);
    sending_ = true;
    return rc;
}

int lumo_proc_msg_ctrl::on_stop_play(const msg_in& in) {
    // Stopping when not sending is refused with -1 and sends no notice.
    if (!sending_) {
        debug_info("lumo_proc_msg_ctrl::stop_play err");
        return -1;
    }
    // Without a controller the result is -1, but the transport still stops, sending_ clears and
    // the stop notice is still sent.
    const int rc = ctrl_ != nullptr ? ctrl_->stop_voice_send() : -1;
    if (parts_.transport != nullptr)
        parts_.transport->stop_send(role_);
    sending_ = false;
    notify(in.connection, LUMO_UI_STOP_PLAY);
    return rc;
}

// ---- photo ---------------------------------------------------------------------------------

int lumo_proc_msg_ctrl::on_take_photo(const msg_in&) {
    if (controller_missing(ctrl_))
        return -1;
    // Mode 0 with no output pointers: the photo goes only to anchor_path_.
    return ctrl_->lumo_take_photo(0, anchor_path_.c_str(), nullptr, nullptr);
}

int lumo_proc_msg_ctrl::on_get_photo(const msg_in& in) {
    if (controller_missing(ctrl_))
        return -1;
    char* picture = nullptr;
    int picture_len = 0;
    // Mode 1 also returns the picture bytes and their length through the two out pointers.
    const int rc = ctrl_->lumo_take_photo(1, anchor_path_.c_str(), &picture, &picture_len);
    // A nonzero controller result is passed through; a null picture or a negative length with
    // result 0 gives -1.
    if (rc != 0 || picture == nullptr || picture_len < 0)
        return rc != 0 ? rc : -1;
    // The reply carries the picture length as data_len and the picture bytes as its payload.
    const MsgHead answer{0, 0, LUMO_WEB_PHOTO, LUMO_STATUS_OK, static_cast<uint32_t>(picture_len)};
    parts_.page->write_message(in.connection, answer, picture, static_cast<size_t>(picture_len));
    // The picture buffer is given back through the controller's own release call after the write.
    ctrl_->lumo_destory_photo(picture);
    return 0;
}

// ---- page channels -------------------------------------------------------------------------

int lumo_proc_msg_ctrl::on_channel_open(const msg_in& in) {
    // Records which connection serves this channel; the message id tells the channel apart.
    parts_.page->register_channel(in.msg_id, in.connection);
    return check_channels();
}

int lumo_proc_msg_ctrl::check_channels() {
    // Returns 0, not an error, while channels already exist, the page set is incomplete or there
    // is no session. Here it is called from on_channel_open, so channels are created on the
    // channel-open that finds the set complete during a session.
    if (channels_created_ || !parts_.page->channels_complete())
        return 0;
    if (!session_)
        return 0;
    if (controller_missing(ctrl_))
        return -1;
    // The page endpoints go into the channel table before the transport and the controller read
    // it.
    parts_.page->fill_page_endpoints(*parts_.channels);
    if (parts_.transport != nullptr) {
        const int rc =
            parts_.transport->create_channels(ctrl_->get_h264enc_level(), login_connection_);
        // On failure channels_created_ stays false, so the next channel-open tries again.
        if (rc < 0) {
            debug_info("set_media_callback err");
            return rc;
        }
    } else {
        debug_info("no media transport: the page channels carry local media only");
    }
    // channels_created_ is set only when receive starts with 0; any other result leaves it false.
    const int rc = ctrl_->start_recv(parts_.channels, static_cast<int>(room_type_));
    if (rc == 0)
        channels_created_ = true;
    return rc;
}

int lumo_proc_msg_ctrl::video_param_sets(uint8_t* out) {
    void* sps = nullptr;
    void* pps = nullptr;
    int sps_len = 0;
    int pps_len = 0;
    size_t length = 0;
    // Negative lengths from the controller skip the build, as if there were no parameter sets.
    if (ctrl_ != nullptr && ctrl_->get_x264_encode_info(&sps, &sps_len, &pps, &pps_len) == 0 &&
        sps_len >= 0 && pps_len >= 0) {
        length = lumo_build_param_sets(static_cast<const uint8_t*>(sps), sps_len,
                                       static_cast<const uint8_t*>(pps), pps_len, out,
                                       LUMO_PARAM_SET_MAX_PAYLOAD);
    }
    // Length 0 covers no controller, a failed query, a negative length, or a builder that wrote
    // nothing into the LUMO_PARAM_SET_MAX_PAYLOAD bytes.
    if (length == 0) {
        debug_info("get_video_info err");
        return -1;
    }
    return static_cast<int>(length);
}

int lumo_proc_msg_ctrl::on_media_reset(const msg_in& in) {
    tLUMO_WEB_MEDIA_RESET reset;
    lumo_decode_media_reset(in.payload, in.length, reset);
    // Only types 0 and 1 are accepted; type 1 is logged as audio and 0 as video.
    if (reset.type > 1) {
        debug_info("flash reset error,type:%u,channel:%u", reset.type, reset.channel);
        return -1;
    }
    // Channels 0 to 2 are accepted: type 1 with channel 3 logs "Audio channel 3 err" and gives -1.
    if (reset.channel > 2) {
        debug_info(reset.type == 1 ? "Audio channel %u err" : "Video channel %u err",
                   reset.channel);
        return -1;
    }
    if (parts_.transport == nullptr) {
        debug_info("no media transport: media reset of type %u channel %u ignored", reset.type,
                   reset.channel);
        return -1;
    }
    return parts_.transport->page_media_reset(reset.type, reset.channel);
}

int lumo_proc_msg_ctrl::on_media_error(const msg_in& in) {
    tLUMO_WEB_MEDIA_ERROR error;
    // Read with the media-reset decoder; the error is only logged, and the result is always -1.
    lumo_decode_media_reset(in.payload, in.length, error);
    debug_info("page media error, type:%u channel:%u", error.type, error.channel);
    return -1;
}

// ---- camera and voice ----------------------------------------------------------------------

int lumo_proc_msg_ctrl::on_camera_open(const msg_in& in) {
    if (controller_missing(ctrl_))
        return -1;
    const auto record = record_of<tLUMO_UI_CAMERA_OPEN>(in.payload);
    // The flags and mode change only on success. With the voice already open, the mode becomes
    // media and further camera-open messages are refused.
    const int rc = ctrl_->open_camera(record.dev_id0, record.dev_id1);
    if (rc == 0) {
        camera_open_ = true;
        update_mode();
    }
    return rc;
}

int lumo_proc_msg_ctrl::on_camera_close(const msg_in&) {
    // An already closed camera gives 0 without needing the controller.
    if (!camera_open_)
        return 0;
    if (controller_missing(ctrl_))
        return -1;
    const int rc = ctrl_->close_camera();
    if (rc == 0) {
        camera_open_ = false;
        update_mode();
    }
    // An active send is stopped whatever close_camera returned, and the login page, if any, gets
    // an empty LUMO_WEB_CAMERA_CLOSED message.
    if (sending_) {
        ctrl_->stop_voice_send();
        sending_ = false;
        if (login_connection_ >= 0) {
            debug_info("will send msg 2 flash id : %d", LUMO_WEB_CAMERA_CLOSED);
            const MsgHead notice{0, 0, LUMO_WEB_CAMERA_CLOSED, LUMO_STATUS_OK, 0};
            parts_.page->write_message(login_connection_, notice, nullptr, 0);
        }
    }
    return rc;
}

int lumo_proc_msg_ctrl::on_voice(const msg_in& in) {
    const auto record = record_of<tLUMO_UI_VOICE>(in.payload);
    // A nonzero voice_off closes; any repeated request for the current state gives 0 with no
    // controller call.
    if (record.voice_off != 0) {
        if (!voice_open_)
            return 0;
        if (controller_missing(ctrl_))
            return -1;
        const int rc = ctrl_->close_voice();
        if (rc == 0) {
            voice_open_ = false;
            update_mode();
        }
        return rc;
    }
    if (voice_open_)
        return 0;
    if (controller_missing(ctrl_))
        return -1;
    // The voice opens with the role now in the channel table and the tone sink, which turns levels
    // into notices.
    const int rc = ctrl_->open_voice(record.device_index, parts_.channels->role, &tone_);
    if (rc == 0) {
        voice_open_ = true;
        update_mode();
    }
    return rc;
}

// ---- controller calls ----------------------------------------------------------------------

int lumo_proc_msg_ctrl::on_thin(const msg_in& in) {
    if (controller_missing(ctrl_))
        return -1;
    const auto record = record_of<tLUMO_UI_CAMERA_CTL_THIN>(in.payload);
    return ctrl_->lumo_set_thin(record.thin_kind, record.thin_level);
}

int lumo_proc_msg_ctrl::on_rgb(const msg_in& in) {
    if (controller_missing(ctrl_))
        return -1;
    const auto rgb = record_of<double_rgb_t>(in.payload);
    return ctrl_->set_rgb(0, rgb.r, rgb.g, rgb.b);
}

int lumo_proc_msg_ctrl::on_ar(const msg_in& in) {
    if (controller_missing(ctrl_))
        return -1;
    // ar_off 1 stops AR; every other value starts it.
    return record_of<tLUMO_UI_CAMERA_CTL_AR>(in.payload).ar_off == 1 ? ctrl_->stop_ar()
                                                                     : ctrl_->start_ar();
}

int lumo_proc_msg_ctrl::on_effect(const msg_in& in) {
    if (parts_.effects == nullptr) {
        debug_info("no effect resources: effect message %u refused", in.msg_id);
        return -1;
    }
    auto effect = record_of<tLUMO_UI_SPE>(in.payload);
    // The path is cut to its field size before it reaches the effect store.
    terminate(effect.spe_path);
    return parts_.effects->prepare_effect(effect);
}

int lumo_proc_msg_ctrl::on_voice_effect(const msg_in& in) {
    if (parts_.effects == nullptr) {
        debug_info("no effect resources: voice effect refused");
        return -1;
    }
    auto effect = record_of<tLUMO_UI_VOICE_EFFECTS>(in.payload);
    terminate(effect.path);
    return parts_.effects->play_voice_effect(effect.path);
}

int lumo_proc_msg_ctrl::on_music_play(const msg_in& in) {
    if (controller_missing(ctrl_))
        return -1;
    auto record = record_of<tLUMO_UI_MUSIC_PLAY>(in.payload);
    terminate(record.music_path);
    terminate(record.lrc_path);
    // Playing music starts sending when both devices are open and nothing is sent yet; the result
    // of that start is not checked.
    if (!sending_ && camera_open_ && voice_open_) {
        ctrl_->start_voice_send(parts_.channels, 0);
        sending_ = true;
    }
    lumo_media_data* lyric_sink = parts_.page->info_sender();
    // An empty lyric path plays the music without lyrics; the controller reports progress through
    // this object's on_music_step.
    if (record.lrc_path[0] != '\0') {
        debug_info("muslic file %s, lrc file %s", record.music_path, record.lrc_path);
        return ctrl_->musicfile_play(record.music_path, record.lrc_path, lyric_sink, this);
    }
    return ctrl_->musicfile_play(record.music_path, nullptr, lyric_sink, this);
}

int lumo_proc_msg_ctrl::on_simple_call(const msg_in& in) {
    if (controller_missing(ctrl_))
        return -1;
    switch (in.msg_id) {
        case LUMO_UI_MUSIC_PAUSE:
            return ctrl_->musicfile_pause();
        case LUMO_UI_MUSIC_STOP:
            return ctrl_->musicfile_stop();
        case LUMO_UI_SETMUTE:
            return ctrl_->set_mute(value_of(in.payload));
        case LUMO_UI_SET_VOICECHANNEL:
            return ctrl_->set_voice_channel(value_of(in.payload));
        case LUMO_UI_MUSIC_VOLUME:
            return ctrl_->set_voice_volume(value_of(in.payload));
        case LUMO_UI_MIC_VOLUME:
            return ctrl_->set_micphone_volume(value_of(in.payload));
        case LUMO_UI_CAMERA_XCHANGE:
            return ctrl_->three_dimensions_camera_xchange();
        case LUMO_UI_NOISE_REDUCTION:
            // The page sends 0 for on, and negated turns it into the controller's 1.
            return ctrl_->lumo_noise_reduction(negated(value_of(in.payload)));
        case LUMO_UI_MIRROR_TURN_ROUND:
            return ctrl_->lumo_mirror_turn_round(negated(value_of(in.payload)));
        case LUMO_UI_PRE_DISPLAY:
            return ctrl_->set_pre_display(value_of(in.payload));
        default:
            return -1;
    }
}

int lumo_proc_msg_ctrl::on_beauty(const msg_in& in) {
    if (controller_missing(ctrl_))
        return -1;
    const int32_t value = value_of(in.payload);
    // Each known id gives 0 whatever the setter does; only an id without a case gives -1.
    switch (in.msg_id) {
        case LUMO_UI_WHITE_LEVEL:
            ctrl_->set_white_level(value);
            return 0;
        case LUMO_UI_DERMABRASION_LEVEL:
            ctrl_->set_dermabrasion_level(value);
            return 0;
        case LUMO_UI_SET_WHITE:
        case LUMO_UI_SET_DERMABRASION:
            ctrl_->set_white(value);
            return 0;
        case LUMO_UI_BEAUTY_RESET:
            // As with noise reduction, the page's 0 becomes the controller's 1.
            ctrl_->beauty_reset(negated(value));
            return 0;
        case LUMO_UI_SET_DREAM:
            ctrl_->set_dream(value);
            return 0;
        case LUMO_UI_SET_DREAM_LEVEL:
            ctrl_->set_dream_level(value);
            return 0;
        default:
            return -1;
    }
}

// The mode is remembered by the controller whether or not the voice is open; the message's
// result is -1 in every case.
int lumo_proc_msg_ctrl::on_ktv_mode(const msg_in& in) {
    if (!controller_missing(ctrl_))
        ctrl_->lumo_voice_effect(value_of(in.payload), &tone_);
    return -1;
}

int lumo_proc_msg_ctrl::on_music_duration(const msg_in& in) {
    return lumo_get_music_file_duration(reinterpret_cast<const char*>(in.payload));
}

int lumo_proc_msg_ctrl::on_ar_scale(const msg_in& in) {
    if (ctrl_ == nullptr) {
        debug_info("proc_set_ar_scale err");
        return -1;
    }
    // Same null check as controller_missing, with a handler-specific log line.
    return ctrl_->lumo_set_ar_scale(record_of<tLUMO_UI_AR_SCALE>(in.payload).scale);
}

int lumo_proc_msg_ctrl::on_ar_position(const msg_in& in) {
    if (ctrl_ == nullptr) {
        debug_info("proc_set_ar_position err");
        return -1;
    }
    const auto position = record_of<tLUMO_UI_AR_POSITION>(in.payload);
    return ctrl_->lumo_set_ar_position(position.x, position.y);
}

int lumo_proc_msg_ctrl::on_record(const msg_in& in) {
    if (parts_.recorder == nullptr) {
        debug_info("no show recorder: recording refused");
        return -1;
    }
    auto record = record_of<tLUMO_UI_RECORD>(in.payload);
    terminate(record.record_path);
    // The recorder gets the state by reference and may change its sending flag, which is copied
    // back so that sending_ follows what the recorder did.
    lumo_record_state state = record_state();
    const int rc = parts_.recorder->on_record(record, state);
    sending_ = state.sending;
    return rc;
}

int lumo_proc_msg_ctrl::on_publish(const msg_in& in) {
    if (parts_.publisher == nullptr) {
        debug_info("no publisher: publishing refused");
        return -1;
    }
    auto record = record_of<tLUMO_UI_PUBLISH>(in.payload);
    terminate(record.url);
    terminate(record.key);
    lumo_record_state state = record_state();
    // As with recording, the publisher's change to state.sending is taken back into sending_.
    const int rc = parts_.publisher->on_publish(record, state);
    sending_ = state.sending;
    return rc;
}

int lumo_proc_msg_ctrl::on_thumbnail(const msg_in& in) {
    if (controller_missing(ctrl_))
        return -1;
    auto record = record_of<tLUMO_UI_GET_THUMBNAIL>(in.payload);
    // Both paths are cut to their field sizes before the controller sees them.
    terminate(record.src_path);
    terminate(record.dst_path);
    return ctrl_->get_thumbnail(record.src_path, record.dst_path, record.width, record.height);
}

// ---- controller callbacks ------------------------------------------------------------------

void lumo_proc_msg_ctrl::on_music_step(int position_ms, int duration_ms) {
    // Duration goes first: position 1500 and duration 240000 give the 8-byte payload {240000,
    // 1500}, sent with connection 0.
    const int32_t step[2] = {duration_ms, position_ms};
    notify(0, LUMO_UI_MUSIC_STEP, step, sizeof step);
}

// The end code is not forwarded; the notice has no payload.
void lumo_proc_msg_ctrl::on_music_end(int) {
    notify(0, LUMO_UI_MUSIC_OVER);
}

void lumo_proc_msg_ctrl::tone_sink::on_tone_val(uint16_t level) {
    // The 16-bit level is widened so the notice payload is always 4 bytes: level 300 is sent as
    // the 32-bit value 300.
    const uint32_t value = level;
    notices_.notify(0, LUMO_UI_TONE_VAL, &value, sizeof value);
}
