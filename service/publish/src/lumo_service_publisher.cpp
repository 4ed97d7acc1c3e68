// The service's publisher part: one lumo_publisher per target, fed by the transport's frame tap.
#include <algorithm>
#include <cstring>
#include <memory>
#include <mutex>
#include <vector>

#include "lumo_log.h"
#include "lumo_media_frame.h"
#include "lumo_proc_msg_ctrl.h"
#include "lumo_publisher.h"
#include "lumo_service_parts.h"

namespace {

// on_publish_status casts the state straight into the UI notice, so these keep the two numberings
// equal at compile time.
static_assert(static_cast<int32_t>(lumo_publish_state::connecting) == LUMO_PUBLISH_CONNECTING);
static_assert(static_cast<int32_t>(lumo_publish_state::live) == LUMO_PUBLISH_LIVE);
static_assert(static_cast<int32_t>(lumo_publish_state::retrying) == LUMO_PUBLISH_RETRYING);
static_assert(static_cast<int32_t>(lumo_publish_state::error) == LUMO_PUBLISH_ERROR);
static_assert(static_cast<int32_t>(lumo_publish_state::stopped) == LUMO_PUBLISH_STOPPED);

// Copies at most N - 1 bytes and always terminates; with N = 8, a 10-character text keeps its
// first 7.
template <size_t N>
void copy_text(char (&target)[N], const std::string& text) {
    const size_t length = std::min(text.size(), N - 1);
    std::memcpy(target, text.data(), length);
    target[length] = '\0';
}

// The transport calls put_frame through the private frame tap, and each publisher thread calls
// on_publish_status through the private sink; targets_mutex_ guards the list both sides use.
class publish_part : public lumo_show_publisher,
                     private lumo_frame_tap,
                     private lumo_publish_status_sink {
public:
    publish_part(const lumo_service_context& ctx, lumo_media_transport* transport)
        : ctx_(ctx), transport_(transport) {}

    // The service destroys this part after the controller: no frame arrives any more.
    ~publish_part() override {
        // Taking every target first empties the list the tap reads; then each publisher is
        // stopped.
        for (auto& target : take_targets(std::string()))
            target->stop();
    }

    int on_publish(const tLUMO_UI_PUBLISH& publish, lumo_record_state& state) override {
        // The key is joined for both start and stop, so a stop finds only the target whose joined
        // URL matches exactly; an empty publish.url stops every target.
        const std::string url = lumo_join_publish_url(publish.url, publish.key);
        return publish.publish_stop == 0
                   ? start(url, state)
                   : stop(publish.url[0] == '\0' ? std::string() : url, state);
    }

    bool is_publishing() override {
        std::lock_guard<std::mutex> guard(targets_mutex_);
        return !targets_.empty();
    }

private:
    int start(const std::string& url, lumo_record_state& state) {
        lumo_publish_url parsed;
        std::string error;
        if (!lumo_parse_publish_url(url, parsed, error)) {
            debug_info("publish refused: %s", error.c_str());
            return -1;
        }
        if (ctx_.controller == nullptr || transport_ == nullptr) {
            debug_info("publish %s refused: no controller or transport", parsed.masked.c_str());
            return -1;
        }
        // A second start of the same URL succeeds without creating a second publisher.
        if (has_target(url)) {
            debug_info("publish %s: already publishing", parsed.masked.c_str());
            return 0;
        }
        lumo_publish_status_sink* sink = this;
        // Target numbers only grow, so a status notice never reuses a stopped target's number.
        auto target = std::make_shared<lumo_publisher>(next_target_++, url, parsed, audio_config(),
                                                       sink, lumo_publisher_settings{});
        // The target enters the list only after its thread started, so the tap never feeds a
        // publisher that failed to start.
        if (target->start() != 0)
            return -1;
        {
            std::lock_guard<std::mutex> guard(targets_mutex_);
            targets_.push_back(target);
        }
        transport_->set_frame_tap(this);
        // In a page session voice sending is left as it is; otherwise local sinks are attached,
        // voice sending starts, and state.sending records it for stop.
        if (state.page_session)
            return 0;
        transport_->attach_local_sinks();
        const int rc = ctx_.controller->start_voice_send(ctx_.channels, 0);
        state.sending = true;
        return rc;
    }

    // url empty: every target.
    int stop(const std::string& url, lumo_record_state& state) {
        // Publishers are stopped after targets_mutex_ is released, so frames for the remaining
        // targets keep flowing meanwhile.
        const auto stopped = take_targets(url);
        for (auto& target : stopped)
            target->stop();
        // The tap is removed only when no target is left, and voice sending stops only if it is
        // marked as sending, outside a page session, with no local recording still using it.
        if (!is_publishing() && transport_ != nullptr && ctx_.controller != nullptr) {
            transport_->set_frame_tap(nullptr);
            if (!state.page_session && state.sending && !transport_->is_local_recording()) {
                ctx_.controller->stop_voice_send();
                state.sending = false;
            }
        }
        // Stopping all always succeeds; a specific URL with no matching target returns -1.
        return url.empty() || !stopped.empty() ? 0 : -1;
    }

    // Removes the targets with this URL (empty: all) from the list the tap feeds.
    std::vector<std::shared_ptr<lumo_publisher>> take_targets(const std::string& url) {
        std::vector<std::shared_ptr<lumo_publisher>> taken;
        std::lock_guard<std::mutex> guard(targets_mutex_);
        for (auto it = targets_.begin(); it != targets_.end();) {
            if (url.empty() || (*it)->url() == url) {
                taken.push_back(*it);
                it = targets_.erase(it);
            } else {
                ++it;
            }
        }
        return taken;
    }

    bool has_target(const std::string& url) {
        std::lock_guard<std::mutex> guard(targets_mutex_);
        for (const auto& target : targets_) {
            if (target->url() == url)
                return true;
        }
        return false;
    }

    // The voice encoder's own AudioSpecificConfig; without voice the stream has no audio.
    std::vector<uint8_t> audio_config() {
        unsigned char config[LUMO_AAC_CONFIG_MAX_BYTES];
        int config_len = 0;
        // A failed call or a negative length yields an empty vector rather than an error, so
        // publishing still starts; start has already checked the controller for null.
        if (ctx_.controller->get_aac_encode_info(config, &config_len) != 0 || config_len < 0) {
            debug_info("get_aac_encode_info err: publishing without audio");
            return {};
        }
        return std::vector<uint8_t>(config, config + config_len);
    }

    // Encoder and voice threads: a copy into each target's queue.
    void put_frame(const uint8_t* data, size_t length, uint32_t stamp, int kind) override {
        // The lock is held for the whole fan-out, so once take_targets has returned, no further
        // frame reaches a taken target.
        std::lock_guard<std::mutex> guard(targets_mutex_);
        for (const auto& target : targets_)
            target->put_frame(data, length, stamp, kind);
    }

    // Publisher threads.
    void on_publish_status(const lumo_publish_status& status) override {
        if (ctx_.notices == nullptr)
            return;
        // The notice is zero-filled first, so unused text bytes stay zero, and copy_text cuts long
        // URLs or errors to the field sizes.
        tLUMO_UI_PUBLISH_STATUS notice{};
        notice.target = status.target;
        notice.state = static_cast<int32_t>(status.state);
        notice.bytes_sent = status.bytes_sent;
        notice.dropped_frames = status.dropped_frames;
        copy_text(notice.url, status.masked_url);
        copy_text(notice.error, status.error);
        ctx_.notices->notify(0, LUMO_UI_PUBLISH_STATUS, &notice, sizeof notice);
    }

    const lumo_service_context ctx_;
    lumo_media_transport* const transport_;
    std::mutex targets_mutex_;  // guards targets_; held only to copy a frame or edit the list
    std::vector<std::shared_ptr<lumo_publisher>> targets_;
    int next_target_ = 0;
};

}  // namespace

std::unique_ptr<lumo_show_publisher> lumo_create_show_publisher(const lumo_service_context& ctx,
                                                                lumo_media_transport* transport) {
    return std::make_unique<publish_part>(ctx, transport);
}
