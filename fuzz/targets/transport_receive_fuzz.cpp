// Messages from the media server as they arrive on a session's stream: dispatched to the six
// channel objects by their media header, then read out by the relays with the receive checks
// (stream, payload type, sequence, resets).
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "lumo_media_channel.h"
#include "lumo_media_wire.h"
#include "lumo_udx_session.h"

namespace {

// The receive session with its six channels (video 1..3, audio 1..3), made once: the session's
// kit runs an event thread.
struct receiver {
    receiver() {
        for (int i = 0; i < 6; ++i) {
            channels[i] = std::make_unique<LUMO_MediarudpSession>(i % 3, i < 3 ? 4 : 1, nullptr);
            table[i] = channels[i].get();
        }
        const uint8_t block[lumo_wire::kBlockBytes] = {};
        session = std::make_unique<lumo_udx_session>("127.0.0.1", 9, block, table, false);
    }
    std::unique_ptr<LUMO_MediarudpSession> channels[6];
    LUMO_MediarudpSession* table[6];
    std::unique_ptr<lumo_udx_session> session;
};

// Reads until nothing waits; each read takes at least one waiting packet.
void drain(LUMO_MediarudpSession& channel, std::vector<uint8_t>& buffer) {
    while (channel.waiting_packets() > 0) {
        int length = static_cast<int>(buffer.size());
        uint32_t stamp = 0;
        int payload_type = 0;
        channel.read_media_data(buffer.data(), &length, &stamp, &payload_type);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static receiver r;
    static std::vector<uint8_t> buffer(LUMO_MediarudpSession::kPacketBufferBytes);
    // Inputs hold several messages, each behind a 16-bit length.
    size_t at = 0;
    while (at + 2 <= size) {
        const size_t length = std::min<size_t>(size_t{data[at]} << 8 | data[at + 1], size - at - 2);
        r.session->OnStreamRead(nullptr, data + at + 2, static_cast<int>(length));
        at += 2 + length;
    }
    for (auto& channel : r.channels)
        drain(*channel, buffer);
    return 0;
}
