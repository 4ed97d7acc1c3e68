// CServiceBridge: the one path between the windows and the assistant service.
//
// It owns the service object, runs its `run` on a thread of its own and stops it at the end.
// Every message to the service goes through send() on the UI thread. The service's two
// callbacks arrive on service threads. A notice is copied and handed to the UI thread through a
// queued call (notice_arrived). The notices that change the show (login, logout, service run,
// start and end of a show) are waited for: the service goes on only after the window handled
// them, so that a page logging in finds the camera closed by the window's reset. The service
// lends its dispatch lock out while it waits, so the window may call send() meanwhile. The other
// notices are not waited for. A preview picture goes into a one-slot mailbox and frame_ready
// tells the UI thread once per batch.
#pragma once

#include <QByteArray>
#include <QObject>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "bridge/frame_mailbox.h"
#include "lumo_assistant.h"

// One notice of the service, copied for the UI thread.
struct CServiceNotice {
    int connection = 0;
    uint32_t msg_id = 0;
    QByteArray payload;

    // The index-th 32-bit word of the payload (host order), 0 when the payload is shorter.
    int32_t word(int index) const;
};

// Passes `limit` notices, then drops one, and so on (four of every five for limit 4).
class CNoticeThrottle {
public:
    explicit CNoticeThrottle(int limit) : limit_(limit) {}
    // Called on the one service thread that raises this notice.
    bool pass();

private:
    const int limit_;
    std::atomic<int> count_{0};
};

class CServiceBridge : public QObject {
    Q_OBJECT
public:
    // Live state before any show and after one ended.
    static constexpr int kNoShow = 3;
    // KTV modes as stored.
    static constexpr int kStudioMode = 1;
    static constexpr int kKtvMode = 2;
    // The preview picture: 480 x 360 BGR24, rows top-down.
    static constexpr int kPictureWidth = 480;
    static constexpr int kPictureHeight = 360;
    static constexpr unsigned kPictureBytes = kPictureWidth * kPictureHeight * 3;

    explicit CServiceBridge(QObject* parent = nullptr);
    // Stops the service when it still runs.
    ~CServiceBridge() override;

    // Creates the service, sets both callbacks and starts `run` on the run thread. 0 when a
    // service already exists, else 1. UI thread.
    int create();
    // Stops the service, waits for the run thread and frees the service. From its start on no
    // notice is waited for, and a service thread that waits stops waiting. UI thread.
    void stop();
    bool exists() const { return service_ != nullptr; }

    // procSyncMsg for the desktop program (connection 0); the result is kept as last_result.
    // 0 without calling when no service exists. UI thread.
    int send(uint32_t msg_id, const void* payload = nullptr, unsigned length = 0);
    template <typename T>
    int send_record(uint32_t msg_id, const T& record) {
        return send(msg_id, &record, sizeof record);
    }
    int last_result() const { return last_result_; }
    // The KTV mode (kStudioMode or kKtvMode) to the service; the send's result.
    int send_ktv_mode(int mode);
    // The same outside a show and in a show of role 0 only: a show of role 1 or 2 keeps the KTV
    // mode its start set.
    void send_ktv_mode_outside_guest_show(int mode);
    // The service itself, for its non-message calls (device names, effect lists); null before
    // create(). UI thread.
    lumo_assistant* service() { return service_.get(); }

    // While the UI is attached (the main window exists) notices are handed over; otherwise the
    // notice callback drops them and answers -1.
    void set_attached(bool attached) { attached_ = attached; }
    // While clear, preview pictures are dropped in the callback.
    void set_preview_playing(bool playing) { preview_playing_ = playing; }
    bool preview_playing() const { return preview_playing_; }
    // While clear, music progress notices are not handed over.
    void set_music_playing(bool playing) { music_playing_ = playing; }
    bool music_playing() const { return music_playing_; }
    // The live state: kNoShow, or the role of the last start-of-show notice.
    int live_state() const { return live_state_; }
    void set_live_state(int state) { live_state_ = state; }

    // Takes the newest preview picture (kPictureBytes); false when none is new. UI thread.
    bool take_frame(std::vector<uint8_t>& picture) { return frames_.take(picture); }
    uint64_t dropped_frames() const { return frames_.dropped(); }

    // The service callbacks (public so that tests can raise notices as the service does).
    static int on_notice(int connection, MsgHead* head, void* payload, unsigned length,
                         void* user_data);
    static int on_picture(void* data, unsigned length, void* user_data);

signals:
    // A notice on the UI thread.
    void notice_arrived(const CServiceNotice& notice);
    // New preview pictures wait in the mailbox (take_frame).
    void frame_ready();
    // A message went to the service (emitted by send() after the call, with its result).
    void sent(uint32_t msg_id, const QByteArray& payload, int result);

private:
    int handle_notice(int connection, const MsgHead& head, const void* payload, unsigned length);
    void hand_over(int connection, uint32_t msg_id, const void* payload, unsigned length);
    // Sets stopping_ or a waited-for notice's handled flag and wakes the service threads that
    // wait.
    void set_handoff_flag(bool& flag, bool value);
    void report_bad_notice(const char* text);

    std::unique_ptr<lumo_assistant> service_;
    std::thread run_thread_;
    std::atomic<bool> attached_{false};
    std::atomic<bool> preview_playing_{false};
    std::atomic<bool> music_playing_{false};
    std::atomic<int> live_state_{kNoShow};
    int last_result_ = 0;
    CNoticeThrottle step_throttle_{4};
    CNoticeThrottle tone_throttle_{5};
    CFrameMailbox frames_;
    std::mutex handoff_lock_;  // guards stopping_ and the handled flags of waited-for notices
    std::condition_variable handoff_done_;
    bool stopping_ = false;
};
