/*
 * Runs the gift synchronisation thread. start sets running_ and launches the thread. run repeats
 * run_cycle, then waits on the context's sync semaphore. stop clears running_, wakes both the
 * token wait (wake_) and the semaphore, and stops the thread. run_cycle calls its helpers in a
 * fixed order: token, list, small files, big files, hand-over, registration. They share the
 * client, token_query_ and the store that prepare opened.
 */
#include "lumo_gift_sync.h"

#include "lumo_effect_register.h"
#include "lumo_gift_download.h"
#include "lumo_gift_list.h"
#include "lumo_gift_steps.h"
#include "lumo_log.h"
#include "lumo_mission_handover.h"

namespace {

constexpr int kVideo2d = 2;
constexpr int kVideo3d = 3;

}  // namespace

lumo_gift_sync::lumo_gift_sync(const lumo_gift_sync_timing& timing) : timing_(timing) {}

lumo_gift_sync::~lumo_gift_sync() {
    // stop returns at once when the thread is not running, so a never-started object just destroys
    // its members.
    stop();
}

int lumo_gift_sync::prepare(const lumo_update_context& context) {
    context_ = context;
    return store_.open(context_.data_dir + "res.db");
}

int lumo_gift_sync::start() {
    // exchange makes a start while running fail with -1 without a second thread; a failed thread
    // start resets the flag so start can be tried again.
    if (running_.exchange(true))
        return -1;
    if (thread_.start(this, "gift-sync") != 0) {
        running_ = false;
        return -1;
    }
    return 0;
}

void lumo_gift_sync::stop() {
    // Only the first stop after a start wakes the thread and stops it; later calls return at once.
    if (!running_.exchange(false))
        return;
    // Both waits are ended so the thread sees running_ false without sitting out a token retry or
    // the cycle wait.
    wake_.set();
    if (context_.sync_wakeup != nullptr)
        context_.sync_wakeup->unlock();
    thread_.stop();
}

int lumo_gift_sync::run() {
    while (running_) {
        run_cycle();
        if (!running_ || context_.sync_wakeup == nullptr)
            break;
        // Waits for one request or cycle_wait_ms; the result is not used, so a timeout starts a
        // cycle just as a request does.
        context_.sync_wakeup->lock(timing_.cycle_wait_ms);
        while (context_.sync_wakeup->lock(0)) {
            // Requests that came meanwhile: one cycle answers them all.
        }
    }
    return 0;
}

int lumo_gift_sync::run_cycle() {
    lumo_http_client client;
    // Fails only when stopping; such a cycle is not counted in cycles_.
    if (!wait_for_token(client))
        return -1;
    // begin_cycle runs before the list is read, so only gifts the list renews or inserts become
    // missions this cycle.
    if (store_.begin_cycle() != 0 || read_gift_list(client) != 0) {
        ++cycles_;
        return -1;
    }
    store_.sort_by_type();
    // Small files first: every preview is processed before any big file.
    run_files(client, lumo_gift_file::small);
    run_files(client, lumo_gift_file::big);
    hand_over();
    register_finished();
    ++cycles_;
    return 0;
}

bool lumo_gift_sync::fetch_token(lumo_http_client& client) {
    lumo_http_options options;
    const lumo_http_response response = client.get(context_.base_url + "uploads/getToken", options);
    std::string token;
    if (!response.ok() || !lumo_parse_token_answer(response.body, &token))
        return false;
    // token_query_ changes only on success, so a failed fetch keeps the previous token.
    token_query_ = "token=" + token;
    return true;
}

bool lumo_gift_sync::wait_for_token(lumo_http_client& client) {
    while (running_) {
        if (fetch_token(client))
            return true;
        wake_.wait(timing_.token_retry_ms);
    }
    return false;
}

int lumo_gift_sync::read_gift_list(lumo_http_client& client) {
    lumo_http_options options;
    options.connect_timeout_ms = timing_.list_timeout_ms;
    options.total_timeout_ms = timing_.list_timeout_ms;
    // An empty POST, with list_timeout_ms (3 s by default) for both the connect and the total
    // time.
    const lumo_http_response response =
        client.post(context_.base_url + "uploads/getGiftList", "", options);
    if (!response.ok() || response.body.empty()) {
        debug_info("get web gifts list failed");
        return -1;
    }
    std::vector<lumo_gift_entry> gifts;
    if (lumo_parse_gift_list(response.body, &gifts) != 0)
        return -1;
    lumo_gift_keys keys;
    for (const lumo_gift_entry& gift : gifts) {
        keys.emplace(gift.id, gift.version);
        store_.put_gift(gift);
    }
    // The list step's result is mark_current's result.
    return store_.mark_current(keys);
}

void lumo_gift_sync::run_files(lumo_http_client& client, lumo_gift_file file) {
    lumo_gift_steps_env env;
    env.data_dir = context_.data_dir;
    // client is captured by reference; env lives only inside run_files, so the client outlives it.
    // token_query_ is read at each call, so a download after renew_token uses the new token.
    env.download = [this, &client](const std::string& url, const std::string& temp,
                                   std::string* etag) {
        lumo_gift_download_request request;
        request.base_url = context_.base_url;
        request.file_url = url;
        request.target = temp;
        request.token_query = token_query_;
        request.connect_timeout_ms = timing_.download_connect_ms;
        request.total_timeout_ms = timing_.download_total_ms;
        request.retry_pause_ms = timing_.resume_pause_ms;
        // Lets the fetch stop resuming once the thread is stopping.
        request.running = &running_;
        return lumo_download_gift(client, request, etag);
    };
    env.renew_token = [this, &client] { return wait_for_token(client); };
    for (int64_t id : store_.missions(file)) {
        if (!running_)
            return;
        // After each big file that reaches step 5, the assistant's copy is renewed at once rather
        // than only at the cycle's end.
        if (lumo_run_gift_file(store_, id, file, env) == 0 && file == lumo_gift_file::big)
            hand_over();
    }
}

void lumo_gift_sync::hand_over() {
    lumo_hand_over_missions(store_, context_.data_dir + "histroy/res.db");
}

void lumo_gift_sync::register_finished() {
    for (int64_t id : store_.finished()) {
        lumo_mission_item item;
        if (store_.read_item(id, &item) != 0)
            continue;
        // 2D and 3D gifts are marked reported without registration. AR items and effects are
        // marked only when registration returns 0; otherwise both steps stay at 5.
        if (item.type == kVideo2d || item.type == kVideo3d ||
            lumo_register_effect(context_.data_dir, item) == 0)
            store_.mark_reported(id);
    }
}
