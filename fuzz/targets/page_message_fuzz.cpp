// Page connection bytes as they arrive: reassembled into messages in random read sizes, each
// message then checked and decoded the way the dispatcher does before it calls a handler.
#include <cstddef>
#include <cstdint>

#include "lumo_page_codec.h"
#include "lumo_proc_msg_rules.h"

namespace {

void check_message(const MsgHead& head, const uint8_t* payload) {
    if (!lumo_page_may_send(head.msg_id))
        return;
    if (!lumo_record_fits(head.msg_id, payload, head.data_len))
        return;
    tLUMO_WEB_LOGIN login;
    lumo_decode_login(payload, head.data_len, login);
    tLUMO_WEB_MEDIA_RESET reset;
    lumo_decode_media_reset(payload, head.data_len, reset);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0)
        return 0;
    // The first byte picks the read size, as the socket splits the stream.
    const size_t read_size = 1 + data[0] % 64;
    lumo_page_assembler assembler;
    for (size_t at = 1; at < size; at += read_size) {
        const size_t chunk = size - at < read_size ? size - at : read_size;
        if (!assembler.feed(data + at, chunk, check_message))
            break;
    }
    return 0;
}
