/*
 * Connects the service object to the Qt UI thread. create() makes the service, registers the
 * static picture and notice callbacks with this bridge as user data, and calls run() on its own
 * thread. handle_notice filters and throttles notices, and hand_over queues them to the UI thread
 * as notice_arrived; for the waited-for ids the service thread blocks until the UI has handled the
 * notice or stopping_ is set. Pictures pass through the one-slot mailbox. handoff_lock_ and
 * handoff_done_ guard stopping_ and each notice's handled flag.
 */
#include "bridge/service_bridge.h"

#include <pthread.h>

#include <QThread>
#include <cstring>

#include "app/trace.h"
#include "ui/notifier.h"

int32_t CServiceNotice::word(int index) const {
    int32_t value = 0;
    // Reads the index-th 4-byte word of the payload. A negative index, or one past the end, gives
    // 0; for example, index 2 of a 10-byte payload needs 12 bytes.
    const qsizetype offset = static_cast<qsizetype>(index) * 4;
    if (index >= 0 && payload.size() >= offset + 4)
        std::memcpy(&value, payload.constData() + offset, 4);
    return value;
}

bool CNoticeThrottle::pass() {
    // Counts calls and refuses the one that goes past limit_, then starts over. With a limit of 3,
    // calls 1 to 3 pass, call 4 fails and resets the count, and call 5 passes again.
    if (count_.fetch_add(1) + 1 > limit_) {
        count_ = 0;
        return false;
    }
    return true;
}

namespace {
// The notices a service thread waits for until the UI thread has handled them.
bool waited_for(uint32_t msg_id) {
    return msg_id == LUMO_UI_LOGIN || msg_id == LUMO_UI_LOGOUT || msg_id == LUMO_UI_SERVICE_RUN ||
           msg_id == LUMO_UI_START_PLAY || msg_id == LUMO_UI_STOP_PLAY;
}
}  // namespace

CServiceBridge::CServiceBridge(QObject* parent) : QObject(parent) {}

CServiceBridge::~CServiceBridge() {
    stop();
}

int CServiceBridge::create() {
    if (service_)
        return 0;
    // stopping_ is cleared so that a bridge that was stopped and created again lets hand_over wait
    // once more.
    set_handoff_flag(stopping_, false);
    service_ = std::make_unique<lumo_assistant>();
    service_->setMediaCallback(&CServiceBridge::on_picture, this);
    service_->setMsgCallback(&CServiceBridge::on_notice, this);
    lumo_assistant* service = service_.get();
    // The thread holds the raw pointer; stop() joins the thread before service_ is reset.
    run_thread_ = std::thread([service] {
        pthread_setname_np(pthread_self(), "srv-run");
        if (service->run() != 0)
            lumo_trace("service: run failed (page port taken?)\n");
    });
    return 1;
}

void CServiceBridge::stop() {
    if (!service_)
        return;
    // Setting stopping_ first wakes every service thread blocked in hand_over, whose handled flag
    // cannot be set while the UI thread is busy in stop().
    set_handoff_flag(stopping_, true);
    // run() only starts the service's threads, so the run thread has normally ended already.
    if (run_thread_.joinable())
        run_thread_.join();
    service_->stop();
    service_.reset();
}

void CServiceBridge::set_handoff_flag(bool& flag, bool value) {
    {
        std::lock_guard<std::mutex> guard(handoff_lock_);
        // The flag is written under the lock and the waiters are woken afterwards, so no waiter
        // can test its predicate between the write and the wake-up and miss it.
        flag = value;
    }
    handoff_done_.notify_all();
}

int CServiceBridge::send(uint32_t msg_id, const void* payload, unsigned length) {
    if (!service_)
        return 0;
    // The message is sent synchronously on connection 0. The sent signal carries an empty payload
    // when payload is null.
    MsgHead head{0, 0, msg_id, 0, length};
    last_result_ = service_->procSyncMsg(0, &head, const_cast<void*>(payload), length, nullptr);
    emit sent(msg_id, QByteArray(static_cast<const char*>(payload), payload ? length : 0),
              last_result_);
    return last_result_;
}

int CServiceBridge::send_ktv_mode(int mode) {
    // The service's record: 1 for studio mode, 0 for KTV mode.
    return send_record(LUMO_UI_KTV_MODE, lumo_int_record{mode == kStudioMode ? 1 : 0});
}

void CServiceBridge::send_ktv_mode_outside_guest_show(int mode) {
    // The mode is sent only when live_state() is 0 or kNoShow.
    const int live = live_state();
    if (live == 0 || live == kNoShow)
        send_ktv_mode(mode);
}

int CServiceBridge::on_notice(int connection, MsgHead* head, void* payload, unsigned length,
                              void* user_data) {
    auto* bridge = static_cast<CServiceBridge*>(user_data);
    // While attached_ is false, every notice returns -1 before anything is parsed.
    if (bridge == nullptr || head == nullptr || !bridge->attached_)
        return -1;
    return bridge->handle_notice(connection, *head, payload, length);
}

int CServiceBridge::handle_notice(int connection, const MsgHead& head, const void* payload,
                                  unsigned length) {
    const uint32_t id = head.msg_id;
    if (id != LUMO_UI_MUSIC_STEP && id != LUMO_UI_TONE_VAL) {
        lumo_trace("------ lumoser msgid: %d [%d] [pvData is null: %d]\n", static_cast<int>(id),
                   static_cast<int>(length), payload == nullptr ? 1 : 0);
    }
    switch (id) {
        case LUMO_UI_LOGIN:
        case LUMO_UI_START_PLAY:
            // Login and play start need exactly one 4-byte word; any other length is reported on
            // the UI thread and refused with -1.
            if (length != 4 || payload == nullptr) {
                report_bad_notice(id == LUMO_UI_LOGIN ? "登陆参数有误" : "开播参数有误");
                return -1;
            }
            if (id == LUMO_UI_START_PLAY) {
                int32_t role = 0;
                std::memcpy(&role, payload, 4);
                live_state_ = role;
            }
            break;
        case LUMO_UI_MUSIC_STEP:
            // The throttle counts every step notice, also while music_playing_ is false.
            if (!step_throttle_.pass() || !music_playing_)
                return 0;
            break;
        case LUMO_UI_TONE_VAL:
            if (!tone_throttle_.pass())
                return 0;
            break;
        case LUMO_UI_LOGOUT:
        case LUMO_UI_SERVICE_RUN:
        case LUMO_UI_STOP_PLAY:
        case LUMO_UI_MUSIC_OVER:
        case LUMO_UI_PUBLISH_STATUS:
            break;
        default:
            // Ids not listed are answered with 0 but never reach the UI.
            return 0;
    }
    hand_over(connection, id, payload, length);
    return 0;
}

void CServiceBridge::hand_over(int connection, uint32_t msg_id, const void* payload,
                               unsigned length) {
    CServiceNotice notice;
    notice.connection = connection;
    notice.msg_id = msg_id;
    if (payload != nullptr && length > 0)
        notice.payload = QByteArray(static_cast<const char*>(payload), length);
    // A notice raised on the UI thread itself is only queued: waiting there would never end.
    std::shared_ptr<bool> handled;
    // The flag is shared with the queued call so that it stays valid even when this thread stops
    // waiting because of stopping_.
    if (waited_for(msg_id) && QThread::currentThread() != thread())
        handled = std::make_shared<bool>(false);
    QMetaObject::invokeMethod(
        this,
        [this, notice, handled] {
            // The flag is set even when attached_ is false, so a detached bridge still releases
            // the waiting thread.
            if (attached_)
                emit notice_arrived(notice);
            if (handled)
                set_handoff_flag(*handled, true);
        },
        Qt::QueuedConnection);
    if (handled) {
        std::unique_lock<std::mutex> lock(handoff_lock_);
        // Waits until this notice's flag or stopping_ is set; the predicate filters out spurious
        // wake-ups.
        handoff_done_.wait(lock, [&] { return *handled || stopping_; });
    }
}

void CServiceBridge::report_bad_notice(const char* text) {
    const QString message = QString::fromUtf8(text);
    // The text is queued so that lumo_notify runs on the bridge's thread, whichever thread
    // reported the notice.
    QMetaObject::invokeMethod(
        this, [message] { lumo_notify(message); }, Qt::QueuedConnection);
}

int CServiceBridge::on_picture(void* data, unsigned length, void* user_data) {
    auto* bridge = static_cast<CServiceBridge*>(user_data);
    // Only pictures of exactly kPictureBytes are taken; any other size, and any picture while
    // preview_playing_ is false, gets -1.
    if (bridge == nullptr || data == nullptr || length != kPictureBytes)
        return -1;
    if (!bridge->preview_playing_) {
        lumo_trace("\n\n[render failed : no nPlaying]\n\n");
        return -1;
    }
    // frame_ready is queued only when the slot was empty, so a burst of pictures gives one signal
    // and the UI takes the newest.
    if (bridge->frames_.put(data, length)) {
        QMetaObject::invokeMethod(
            bridge, [bridge] { emit bridge->frame_ready(); }, Qt::QueuedConnection);
    }
    return 0;
}
