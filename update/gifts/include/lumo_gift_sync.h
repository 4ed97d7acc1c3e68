// The gift synchronisation thread of the updater ("gift-sync"). Each cycle:
//   1. a token ("uploads/getToken"), asked for every second until one comes;
//   2. every mission marked "no mission"; the gift list ("uploads/getGiftList", POST) read, each
//      listed gift's mission renewed or inserted, the current flags set to exactly the list;
//   3. the small files, then the big files, each through its steps (lumo_gift_steps.h);
//   4. the copy of the store handed to the assistant ("histroy/res.db");
//   5. finished AR items and special effects registered in the effect folders, every finished
//      mission marked reported;
//   6. a wait on the worker's sync semaphore, at most 20 minutes. Requests that came while the
//      cycle ran are merged into one new cycle.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

#include "lumo_http_client.h"
#include "lumo_mission_store.h"
#include "lumo_thread.h"
#include "lumo_update_task.h"

struct lumo_gift_sync_timing {
    uint32_t token_retry_ms = 1000;
    uint32_t cycle_wait_ms = 1200000;
    uint32_t list_timeout_ms = 3000;
    uint32_t download_connect_ms = 3000;
    uint32_t download_total_ms = 10000;
    uint32_t resume_pause_ms = 500;
};

class lumo_gift_sync : public lumo_update_task, private _lumo_thread_base {
public:
    explicit lumo_gift_sync(const lumo_gift_sync_timing& timing = {});
    ~lumo_gift_sync() override;

    const char* name() const override { return "gift-sync"; }
    // Opens the mission store "<data_dir>res.db".
    int prepare(const lumo_update_context& context) override;
    int start() override;
    void stop() override;

    // Cycles ended so far, whole or cut short (for tests and logs).
    int cycles() const { return cycles_; }

private:
    int run() override;
    // One cycle; 0, or -1 when it ended early (no token, no store, no list).
    int run_cycle();
    bool fetch_token(lumo_http_client& client);
    bool wait_for_token(lumo_http_client& client);
    int read_gift_list(lumo_http_client& client);
    void run_files(lumo_http_client& client, lumo_gift_file file);
    void hand_over();
    void register_finished();

    const lumo_gift_sync_timing timing_;
    lumo_update_context context_;
    MissionStore store_;
    std::string token_query_;
    std::atomic<bool> running_{false};
    std::atomic<int> cycles_{0};
    lumo_event wake_;
    lumo_thread_base thread_;
};
