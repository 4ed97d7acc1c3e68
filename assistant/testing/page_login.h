// The live-room page of the desktop tests: lumo_page_show logging in to the window's service
// through lumo_media_server.
#pragma once

#include <cstdint>

#include "assistant_test_util.h"
#include "lumo_media_server.h"
#include "lumo_page_show.h"

namespace lumo_test {

// Logs the page in with the media server's address and ports and registers its channels, from
// a thread of its own while the UI thread runs its events (the service waits while the window
// handles the login). 0, or -1 with the failing step in page.error().
inline int log_page_in(lumo_page_show& page, const lumo_media_server& server) {
    return call_beside_ui([&] {
        return page.open("127.0.0.1", static_cast<uint32_t>(server.send_port()),
                         static_cast<uint32_t>(server.receive_port()));
    });
}

}  // namespace lumo_test
