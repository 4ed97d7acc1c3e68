/*
 * Runs the service: the constructor opens the page connector and builds the controller, dispatcher
 * and factory-made parts, but only when a data folder is given, and `stop` tears them down in a
 * fixed order. Every message, whether from the desktop program or from a page, goes through
 * `procMsg`. `procMsg` holds the recursive dispatch lock, checks which side may send the id,
 * routes it, and answers page requests in the reply range. `notify` passes notices to the desktop
 * callback, releasing the dispatch lock for the call only when this thread is inside exactly one
 * `procMsg` of this service.
 */
#include "lumo_assistant_main.h"

#include "lumo_log.h"
#include "lumo_machine_id.h"
#include "lumo_page_codec.h"
#include "lumo_proc_msg_rules.h"

namespace {
// The service whose dispatch lock this thread holds through procMsg, and how deeply.
thread_local const LumoAssistantMain* t_dispatching = nullptr;
// Counts the nested `procMsg` calls on this thread. The count matters because a recursive mutex
// taken twice would stay locked after a single unlock in `notify`.
thread_local int t_dispatch_depth = 0;

// Scope guard that saves the previous `t_dispatching` and restores it on exit, so a nested
// dispatch leaves the outer value correct.
class dispatch_scope {
public:
    explicit dispatch_scope(const LumoAssistantMain* main) : outer_(t_dispatching) {
        t_dispatching = main;
        ++t_dispatch_depth;
    }
    ~dispatch_scope() {
        --t_dispatch_depth;
        t_dispatching = outer_;
    }
    dispatch_scope(const dispatch_scope&) = delete;
    dispatch_scope& operator=(const dispatch_scope&) = delete;

private:
    const LumoAssistantMain* outer_;
};
}  // namespace

// The stamp is dropped; only bytes and length reach the desktop media callback.
int LUMO_Ui::on_media_data(const unsigned char* data, int length, uint32_t) {
    return main_.media_output(data, length);
}

LumoAssistantMain::LumoAssistantMain(const lumo_service_options& options)
    : monitor_(options.launcher_path, options.launcher_port),
      data_dir_(options.data_dir),
      ui_sink_(*this) {
    // Without a data folder `page_` and `dispatcher_` stay null, so `run` returns -1 and `procMsg`
    // returns -1 for every message.
    if (data_dir_.empty()) {
        debug_info("data folder not found: the service runs without page server and dispatcher");
        return;
    }
    // No separator is added, so the log file sits in the folder only when `data_dir_` ends with
    // one.
    vfs_log_init((data_dir_ + "halvorn.log").c_str());
    // Converts to the privately inherited base inside a member, where that conversion is allowed.
    lumo_msg_proc& target = *this;
    page_ = std::make_unique<lumo_flash>(target);
    // The return value is not checked here; `run` later refuses to start when `port()` is still 0.
    page_->open(options.page_port);
    page_->open_ws(options.page_ws_port, options.web_dir, options.page_origins,
                   lumo_load_version_conf(data_dir_).web_host);
    build_parts(options);
}

// Order matters: the controller gets the UI sink, and the dispatcher gets the controller, page and
// channel table. Transport, effects, recorder and publisher come from the option factories, any of
// which may return null. They are attached to the dispatcher only after they exist.
void LumoAssistantMain::build_parts(const lumo_service_options& options) {
    controller_.reset(options.create_controller(&ui_sink_));
    lumo_dispatch_parts parts{controller_.get(), page_.get(), &channels_, this,
                              nullptr,           nullptr,     nullptr};
    dispatcher_ = std::make_unique<lumo_proc_msg_ctrl>(parts, data_dir_);
    const lumo_service_context context{controller_.get(), &channels_, page_.get(),
                                       dispatcher_.get(), data_dir_,  this};
    transport_ = options.create_transport(context);
    effects_ = options.create_effects(context);
    recorder_ = options.create_recorder(context, transport_.get());
    // The machine id goes to the transport only when both parts were built.
    if (transport_ && effects_)
        transport_->set_machine_id(effects_->machine_id());
    dispatcher_->attach_parts(transport_.get(), recorder_.get(), effects_.get());
    publisher_ = options.create_publisher(context, transport_.get());
    dispatcher_->attach_publisher(publisher_.get());
}

// `stop` takes `main_mutex_` and returns early once `stopped_` is set, so an earlier explicit
// `stop` makes this call harmless.
LumoAssistantMain::~LumoAssistantMain() {
    stop();
    monitor_.stop();
}

int LumoAssistantMain::run() {
    // Returns -1 after `stop`, without a data folder, or when the page port failed to open and
    // reads as 0.
    if (stopped_ || !page_ || page_->port() == 0)
        return -1;
    if (page_->start() != 0)
        return -1;
    // This call does not come from a dispatch, so `notify` calls the callback without touching the
    // lock.
    notify(0, LUMO_UI_SERVICE_RUN, nullptr, 0);
    return 0;
}

int LumoAssistantMain::stop() {
    std::lock_guard<std::mutex> main_guard(main_mutex_);
    if (stopped_)
        return 0;
    stopped_ = true;
    // The page thread stops first so no new page messages arrive. `page_durations_` then waits for
    // any measurement in progress.
    if (page_)
        page_->stop();
    page_durations_.stop();
    // Waits for a `procMsg` running on another thread to finish. Any `procMsg` after this point
    // finds `dispatcher_` null and returns -1.
    std::lock_guard<std::recursive_mutex> dispatch_guard(dispatch_lock_);
    // The session ends while every part it uses is there. Then the controller stops its
    // threads before the sinks they call go: the dispatcher's tone and music-step sinks, the
    // transport's channels and recording sinks, the page senders.
    if (dispatcher_)
        dispatcher_->end_show();
    controller_.reset();
    dispatcher_.reset();
    recorder_.reset();
    effects_.reset();
    transport_.reset();
    // Last: the transport handed frames to it until the transport went.
    publisher_.reset();
    // The page connector goes after every part that was handed `page_.get()` or its senders in
    // `build_parts`.
    page_.reset();
    return 0;
}

void LumoAssistantMain::set_msg_callback(lumo_msg_callback callback, void* user_data) {
    std::lock_guard<std::mutex> guard(callback_lock_);
    msg_callback_ = callback;
    msg_user_data_ = user_data;
}

void LumoAssistantMain::set_media_callback(lumo_media_callback callback, void* user_data) {
    std::lock_guard<std::mutex> guard(callback_lock_);
    media_callback_ = callback;
    media_user_data_ = user_data;
}

int LumoAssistantMain::media_output(const unsigned char* data, int length) {
    lumo_media_callback callback;
    void* user_data;
    {
        std::lock_guard<std::mutex> guard(callback_lock_);
        callback = media_callback_;
        user_data = media_user_data_;
    }
    if (callback == nullptr || length < 0)
        return 0;
    return callback(const_cast<unsigned char*>(data), static_cast<unsigned>(length), user_data);
}

int LumoAssistantMain::call_msg_callback(int connection, MsgHead& head, const void* payload,
                                         uint32_t length) {
    lumo_msg_callback callback;
    void* user_data;
    {
        std::lock_guard<std::mutex> guard(callback_lock_);
        callback = msg_callback_;
        user_data = msg_user_data_;
    }
    if (callback == nullptr)
        return 0;
    return callback(connection, &head, const_cast<void*>(payload), length, user_data);
}

int LumoAssistantMain::notify(int connection, uint32_t msg_id, const void* payload,
                              uint32_t length) {
    MsgHead head{0, 0, msg_id, 0, length};
    // A notice raised while this thread dispatches a message is handled by the desktop program
    // before the handler goes on, and that program may send messages of its own meanwhile (a
    // login closes the camera before the page registers its channels; a start of a show opens
    // it before the start goes on). So the dispatch lock is lent out for the call.
    if (t_dispatching != this || t_dispatch_depth != 1)
        return call_msg_callback(connection, head, payload, length);
    // While the lock is released another thread's message may be handled, so dispatcher state can
    // change across the callback.
    dispatch_lock_.unlock();
    const int result = call_msg_callback(connection, head, payload, length);
    dispatch_lock_.lock();
    return result;
}

int LumoAssistantMain::page_message(int connection, MsgHead& head, const uint8_t* payload,
                                    uint32_t length) {
    return procMsg(connection, head, payload, length, true);
}

int LumoAssistantMain::procMsg(int connection, MsgHead& head, const uint8_t* payload,
                               uint32_t length, bool from_page) {
    const uint32_t msg_id = head.msg_id;
    debug_info("msgId:%u", msg_id);
    // The lock is taken before the null check, so `stop` cannot reset `dispatcher_` between the
    // check and its use.
    std::lock_guard<std::recursive_mutex> guard(dispatch_lock_);
    if (!dispatcher_)
        return -1;
    // The scope is opened after the lock, so depth 1 means this thread holds the lock exactly
    // once.
    const dispatch_scope scope(this);
    int result = -1;
    // Both refusals leave `result` at -1. A refused page id inside the reply range is still
    // answered, with a failure status.
    if (from_page && !lumo_page_may_send(msg_id)) {
        debug_info("msg_id:%u refused from a page connection", msg_id);
    } else if (!from_page && lumo_only_page_sends(msg_id)) {
        debug_info("msg_id:%u comes only from a page connection", msg_id);
    } else if (from_page && msg_id == LUMO_UI_MUSIC_DURATION) {
        // The result only says whether the probe accepted the path; the duration itself goes to
        // the log.
        result = page_durations_.request(payload, length);
    } else {
        result = handle(connection, head, payload, length);
    }
    debug_info("complete msg_id:%u", msg_id);
    // Only page messages with ids from `LUMO_WEB_LOGIN` to `LUMO_WEB_LAST_REPLIED` get a reply.
    if (from_page && msg_id >= LUMO_WEB_LOGIN && msg_id <= LUMO_WEB_LAST_REPLIED) {
        answer_page(connection, head, result);
    }
    return result;
}

int LumoAssistantMain::handle(int connection, MsgHead& head, const uint8_t* payload,
                              uint32_t length) {
    switch (head.msg_id) {
        // `lumo_flash` reports a closed connection as an all-zero header, which is handled like a
        // logout.
        case LUMO_WEB_CLOSED:
        case LUMO_WEB_LOGOUT:
            return dispatcher_->logout(connection);
        case LUMO_WEB_LOGIN:
            return dispatcher_->login(connection, payload, length);
        case LUMO_WEB_NOTIFY: {
            // The head is rewritten so the desktop sees a UI notice with no payload. `msg_id` is
            // restored afterwards because `answer_page` reads it from this head.
            head.msg_id = LUMO_UI_WEB_NOTIFY;
            head.data_len = 0;
            const int result = call_msg_callback(connection, head, nullptr, 0);
            head.msg_id = LUMO_WEB_NOTIFY;
            return result;
        }
        case LUMO_WEB_INFO_OPEN:
            // Binds the lyric-line sender to this page connection.
            page_->set_info_receiver(connection);
            return 0;
        default:
            return dispatcher_->dispatch(head.msg_id, payload, length, connection);
    }
}

void LumoAssistantMain::answer_page(int connection, const MsgHead& request, int result) {
    const uint32_t msg_id = request.msg_id;
    // These three ids get no reply at all.
    if (msg_id == LUMO_WEB_LOGOUT || msg_id == LUMO_WEB_GET_PHOTO ||
        msg_id == LUMO_WEB_MEDIA_RESET) {
        return;
    }
    MsgHead reply{request.reserved0, request.reserved1, msg_id, LUMO_STATUS_OK, 0};
    uint8_t param_sets[LUMO_PARAM_SET_MAX_PAYLOAD];
    const bool video_channel = msg_id == LUMO_WEB_VIDEO1_OPEN || msg_id == LUMO_WEB_VIDEO2_OPEN ||
                               msg_id == LUMO_WEB_VIDEO3_OPEN;
    // A video open replies with the dispatcher's parameter sets as payload. If those are
    // unavailable (negative length), no reply is sent.
    if (video_channel) {
        const int length = dispatcher_->video_param_sets(param_sets);
        if (length < 0)
            return;
        reply.data_len = static_cast<uint32_t>(length);
    } else if (result < 0 && msg_id == LUMO_WEB_LOGIN) {
        debug_info("login err");
        reply.status = LUMO_STATUS_LOGIN_REFUSED;
    } else if (result < 0) {
        debug_info("%u err", msg_id);
        reply.status = LUMO_STATUS_FAILED;
    }
    // A reply longer than the page reply limit is dropped without being sent.
    if (reply.data_len > LUMO_PAGE_REPLY_MAX_PAYLOAD)
        return;
    page_->write_message(connection, reply, video_channel ? param_sets : nullptr, reply.data_len);
}

int LumoAssistantMain::get_res(lumo_event_t kind, std::vector<effects_path_t>& out) {
    // Holds the dispatch lock so `stop` cannot reset `effects_` during the call; `effects_` is
    // null in builds with no effect store.
    std::lock_guard<std::recursive_mutex> guard(dispatch_lock_);
    if (!effects_) {
        debug_info("no effect resources: getRes of kind %d refused", kind);
        return -1;
    }
    return effects_->get_res(kind, out);
}

uint16_t LumoAssistantMain::page_port() const {
    return page_ ? page_->port() : 0;
}

uint16_t LumoAssistantMain::page_ws_port() const {
    return page_ ? page_->ws_port() : 0;
}
