// Test and benchmark helper: one presenter's transport, logged in to the reference media server.
#pragma once

#include <cstdint>
#include <cstring>

#include "lumo_media_server.h"
#include "lumo_udx_transport.h"

namespace lumo_test {

// A login connection that nobody reads.
class NullLoginLink : public lumo_login_link {
public:
    void send_media_reset(uint32_t, uint32_t) override {}
};

struct Presenter {
    // The presenter's identity and ticket are made of id_letter.
    Presenter(const lumo_media_server& server, char id_letter) {
        std::memset(machine_id, id_letter, 32);
        machine_id[32] = '\0';
        const uint8_t ticket[16] = {static_cast<uint8_t>(id_letter)};
        transport.set_machine_id(machine_id);
        transport.set_server("127.0.0.1", static_cast<uint32_t>(server.send_port()),
                             static_cast<uint32_t>(server.receive_port()));
        transport.set_registration(0x01020304, 0x05060708, ticket);
    }
    char machine_id[33];
    NullLoginLink login;
    media_channel_table table;
    lumo_udx_transport transport{table};
};

}  // namespace lumo_test
