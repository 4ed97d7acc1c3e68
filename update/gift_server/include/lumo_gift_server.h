// The local gift server of the updater (task "gift-server"): HTTP on 127.0.0.1, port 8562 by
// default ("gift_server_port" in serverip.ini), for the live-room page that plays gift
// animations from this computer. Answers are those of lumo_gift_request.h; gift files go out
// unscrambled and streamed in pieces, connections stay open for further requests (keep-alive).
// A request for a missing gift unlocks the worker's sync semaphore, so that a synchronisation
// cycle fetches it.
#pragma once

#include <cstdint>
#include <string>

#include "lumo_update_task.h"

struct MHD_Daemon;

class lumo_gift_server : public lumo_update_task {
public:
    lumo_gift_server() = default;
    ~lumo_gift_server() override;

    const char* name() const override { return "gift-server"; }
    int prepare(const lumo_update_context& context) override;
    // Listens on 127.0.0.1 at the context's port (0: any free port). -1 when it cannot.
    int start() override;
    void stop() override;

    // The port listened on, -1 when not running.
    int port() const { return port_; }

    // For the HTTP library's callbacks.
    const lumo_update_context& context() const { return context_; }

private:
    lumo_update_context context_;
    MHD_Daemon* daemon_ = nullptr;
    int port_ = -1;
};
