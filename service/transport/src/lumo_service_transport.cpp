// The service's media transport and show recorder on the reliable-UDP transport.
#include <memory>

#include "lumo_flash.h"
#include "lumo_log.h"
#include "lumo_page_codec.h"
#include "lumo_record.h"
#include "lumo_service_parts.h"
#include "lumo_udx_transport.h"

namespace {

// Writes LUMO_WEB_MEDIA_RESET on the page's login connection.
class page_login_link final : public lumo_login_link {
public:
    page_login_link(lumo_flash* page, int connection) : page_(page), connection_(connection) {}
    void send_media_reset(uint32_t type, uint32_t channel) override {
        // Does nothing without a page; otherwise it sends one message with status 1, whose body is
        // the encoded type and channel, on the login connection.
        if (page_ == nullptr)
            return;
        MsgHead head{};
        head.msg_id = LUMO_WEB_MEDIA_RESET;
        head.status = 1;
        head.data_len = sizeof(tLUMO_WEB_MEDIA_RESET);
        uint8_t payload[sizeof(tLUMO_WEB_MEDIA_RESET)];
        lumo_encode_media_reset(tLUMO_WEB_MEDIA_RESET{type, channel}, payload);
        page_->write_message(connection_, head, payload, sizeof payload);
    }

private:
    lumo_flash* const page_;
    const int connection_;
};

class udx_transport_part : public lumo_media_transport {
public:
    explicit udx_transport_part(const lumo_service_context& ctx)
        : ctx_(ctx), transport_(*ctx.channels) {}

    void set_server(const char* vmt_ip, uint32_t s_port, uint32_t r_port) override {
        transport_.set_server(vmt_ip, s_port, r_port);
    }
    void set_registration(uint32_t reg_word1, uint32_t reg_word2, const uint8_t* ticket) override {
        transport_.set_registration(reg_word1, reg_word2, ticket);
    }
    void set_machine_id(const char* machine_id) override { transport_.set_machine_id(machine_id); }
    int create_channels(int encode_level, int login_connection) override {
        transport_.set_encode_level(encode_level);
        // Each call replaces the previous login link, and the new one is lent to the channels
        // created next; the encode level is set before the transport creates them.
        login_ = std::make_unique<page_login_link>(ctx_.page, login_connection);
        return transport_.create_channels(login_.get());
    }
    void prepare_send(int role) override { transport_.prepare_sending(role); }
    void stop_send(int role) override { transport_.stop_sending(role); }
    void destroy_channels() override { transport_.destroy_channels(); }
    int page_media_reset(uint32_t type, uint32_t channel) override {
        return transport_.page_media_reset(type, channel);
    }
    void set_frame_tap(lumo_frame_tap* tap) override { transport_.set_frame_tap(tap); }
    void attach_local_sinks() override { transport_.attach_offline_sinks(); }
    bool is_local_recording() override { return transport_.is_offline_recording(); }

    lumo_udx_transport& transport() { return transport_; }

private:
    // A copy of the context, through which the page, channel table and controller are reached.
    const lumo_service_context ctx_;
    lumo_udx_transport transport_;
    std::unique_ptr<page_login_link> login_;  // outlives the channel objects that use it
};

class flv_show_recorder : public lumo_show_recorder {
public:
    flv_show_recorder(const lumo_service_context& ctx, udx_transport_part* transport)
        : ctx_(ctx), transport_(transport) {}

    int on_record(const tLUMO_UI_RECORD& record, lumo_record_state& state) override {
        if (transport_ == nullptr || ctx_.controller == nullptr)
            return -1;
        lumo_udx_transport& transport = transport_->transport();
        // record_stop 0 means start; any other value means stop.
        const bool start = record.record_stop == 0;
        // Only a start needs the encoder; a stop goes ahead either way.
        if (start && !encoder_ready())
            return -1;
        // With a page session the recorder taps the send session's queue; without one it taps the
        // transport's own queue, which the offline sinks feed.
        if (state.page_session) {
            if (!start) {
                transport.close_send_queue_recorder();
                return 0;
            }
            // Without a send session nothing is recorded, yet 0 is returned.
            if (transport.send_session() == nullptr) {
                debug_info("has not start paly");
                return 0;
            }
            std::unique_ptr<lumo_record> recorder = make_recorder(record.record_path);
            // A recorder that could not open its file is destroyed here, and nothing is attached.
            if (!recorder->is_running())
                return -1;
            transport.attach_recorder_to_send_queue(std::move(recorder));
            return 0;
        }
        if (!start) {
            // Voice sending is stopped only when this path started it and no publishing uses it.
            if (state.sending && !state.publishing) {
                ctx_.controller->stop_voice_send();
                state.sending = false;
            }
            transport.stop_offline_recording();
            return 0;
        }
        std::unique_ptr<lumo_record> recorder = make_recorder(record.record_path);
        if (!recorder->is_running())
            return -1;
        transport.start_offline_recording(std::move(recorder));
        // The offline recording has already started at this point; with the camera or voice
        // closed, -1 is returned and no voice sending is started.
        if (!state.camera_open || !state.voice_open)
            return -1;
        const int result = ctx_.controller->start_voice_send(ctx_.channels, 0);
        // sending is set whatever start_voice_send returns, so a later stop calls stop_voice_send.
        state.sending = true;
        return result;
    }

private:
    // The recording's video sequence header comes from the stream's first key frame; the
    // encoder must exist to make one.
    bool encoder_ready() {
        void* sps = nullptr;
        void* pps = nullptr;
        int sps_len = 0;
        int pps_len = 0;
        // Only whether the call succeeds matters; the SPS and PPS it returns are not used here.
        if (ctx_.controller->get_x264_encode_info(&sps, &sps_len, &pps, &pps_len) != 0) {
            debug_info("get_x264_encode_info err");
            return false;
        }
        return true;
    }

    // A recorder whose audio sequence header holds the voice encoder's own configuration;
    // without voice the file gets no audio. Not running when its file cannot be written: the
    // recording then fails (the open error is in the log) and nothing is started.
    std::unique_ptr<lumo_record> make_recorder(const char* path) {
        unsigned char config[LUMO_AAC_CONFIG_MAX_BYTES];
        int config_len = 0;
        if (ctx_.controller->get_aac_encode_info(config, &config_len) != 0) {
            debug_info("get_aac_encode_info err: recording without audio");
            // On failure config_len is set to 0, so the recorder gets an empty audio
            // configuration.
            config_len = 0;
        }
        return std::make_unique<lumo_record>(path, config, static_cast<size_t>(config_len));
    }

    const lumo_service_context ctx_;
    udx_transport_part* const transport_;
};

}  // namespace

std::unique_ptr<lumo_media_transport> lumo_create_media_transport(const lumo_service_context& ctx) {
    // No transport is made without a channel table, because the transport fills it.
    if (ctx.channels == nullptr)
        return nullptr;
    return std::make_unique<udx_transport_part>(ctx);
}

std::unique_ptr<lumo_show_recorder> lumo_create_show_recorder(const lumo_service_context& ctx,
                                                              lumo_media_transport* transport) {
    // dynamic_cast gives null for any other kind of transport, and on_record then returns -1.
    return std::make_unique<flv_show_recorder>(ctx, dynamic_cast<udx_transport_part*>(transport));
}
