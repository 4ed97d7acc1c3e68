/*
 * Converts the page protocol between bytes and structs. Every message starts with a header of five
 * big-endian 32-bit words, and the login, media-reset and parameter-set payloads use big-endian
 * words too. lumo_page_assembler collects stream bytes in a fixed buffer large enough for one
 * header plus the largest allowed payload. It hands each complete message to a callback and keeps
 * any partial tail for the next feed.
 */
#include "lumo_page_codec.h"

#include <arpa/inet.h>

#include <algorithm>
#include <cstring>

const char LUMO_POLICY_TEXT[] =
    "<?xml version='1.0'?>  <cross-domain-policy><site-control "
    "permitted-cross-domain-policies=\"all\"/>  <allow-access-from domain=\"*\" to-ports=\"*\" "
    "/></cross-domain-policy>";
// The size counts the terminating zero, so LUMO_POLICY_BYTES includes that byte.
static_assert(sizeof(LUMO_POLICY_TEXT) == LUMO_POLICY_BYTES);

namespace {

void put_be32(uint8_t* out, uint32_t value) {
    const uint32_t be = htonl(value);
    std::memcpy(out, &be, 4);
}

uint32_t get_be32(const uint8_t* in) {
    uint32_t be;
    std::memcpy(&be, in, 4);
    return ntohl(be);
}

// Maps the page's room type to the service's: 1 becomes 0, 3 becomes 2, and every other value
// passes through unchanged.
uint32_t room_type_of(uint32_t page_room_type) {
    if (page_room_type == 1)
        return 0;
    if (page_room_type == 3)
        return 2;
    return page_room_type;
}

template <size_t N>
void terminate(char (&text)[N]) {
    // Forces the last byte to zero, so a received text field read as a C string always ends inside
    // its array.
    text[N - 1] = '\0';
}

// The login's integer words, in record order, for the conversions in both directions.
template <typename Login, typename Fn>
void for_each_login_word(Login& login, Fn fn) {
    // Both directions swap exactly this list of words, so a word added to the record must be added
    // here or it stays in network order.
    fn(login.s_port);
    fn(login.r_port);
    for (auto& word : login.unused)
        fn(word);
    fn(login.room_type);
    fn(login.reg_word1);
    fn(login.reg_word2);
    fn(login.force);
}

}  // namespace

void lumo_encode_head(const MsgHead& head, uint8_t* out) {
    put_be32(out, head.reserved0);
    put_be32(out + 4, head.reserved1);
    put_be32(out + 8, head.msg_id);
    put_be32(out + 12, head.status);
    // Writes 20 bytes, offsets 0 to 16; the decoder below reads the same five words in the same
    // order.
    put_be32(out + 16, head.data_len);
}

MsgHead lumo_decode_head(const uint8_t* in) {
    return MsgHead{get_be32(in), get_be32(in + 4), get_be32(in + 8), get_be32(in + 12),
                   get_be32(in + 16)};
}

// Appends after whatever out already holds, so several messages can be packed into one buffer and
// sent together.
void lumo_append_page_message(const MsgHead& head, const void* payload, size_t payload_len,
                              std::vector<uint8_t>& out) {
    const size_t start = out.size();
    out.resize(start + LUMO_HEAD_BYTES + payload_len);
    lumo_encode_head(head, out.data() + start);
    if (payload_len > 0) {
        std::memcpy(out.data() + start + LUMO_HEAD_BYTES, payload, payload_len);
    }
}

bool lumo_decode_login(const void* payload, size_t payload_len, tLUMO_WEB_LOGIN& login) {
    // Only an exact size is accepted, because the payload is copied byte for byte onto the
    // struct's layout.
    if (payload == nullptr || payload_len != sizeof(tLUMO_WEB_LOGIN))
        return false;
    std::memcpy(&login, payload, sizeof login);
    for_each_login_word(login, [](uint32_t& word) { word = ntohl(word); });
    // The room type is mapped after the byte swap, since the mapping compares host-order values.
    login.room_type = room_type_of(login.room_type);
    terminate(login.vmt_ip);
    terminate(login.text1);
    terminate(login.text2);
    return true;
}

void lumo_encode_login(const tLUMO_WEB_LOGIN& login, uint8_t* out) {
    // The swap is done on a copy, so the caller's login stays in host order; out must hold
    // sizeof(tLUMO_WEB_LOGIN) bytes.
    tLUMO_WEB_LOGIN wire = login;
    for_each_login_word(wire, [](uint32_t& word) { word = htonl(word); });
    std::memcpy(out, &wire, sizeof wire);
}

bool lumo_decode_media_reset(const void* payload, size_t payload_len,
                             tLUMO_WEB_MEDIA_RESET& reset) {
    if (payload == nullptr || payload_len != sizeof(tLUMO_WEB_MEDIA_RESET))
        return false;
    const auto* bytes = static_cast<const uint8_t*>(payload);
    reset.type = get_be32(bytes);
    reset.channel = get_be32(bytes + 4);
    return true;
}

void lumo_encode_media_reset(const tLUMO_WEB_MEDIA_RESET& reset, uint8_t* out) {
    put_be32(out, reset.type);
    put_be32(out + 4, reset.channel);
}

size_t lumo_build_param_sets(const uint8_t* sps, size_t sps_len, const uint8_t* pps, size_t pps_len,
                             uint8_t* out, size_t capacity) {
    // Each block gets an 8-byte head (index, length), hence the 16: an SPS of 10 bytes and a PPS
    // of 4 bytes need 30 bytes. A total that does not fit writes nothing and returns 0.
    const size_t total = sps_len + pps_len + 16;
    if (total > capacity)
        return 0;
    uint8_t* at = out;
    const uint8_t* blocks[2] = {sps, pps};
    const size_t lengths[2] = {sps_len, pps_len};
    for (uint32_t index = 0; index < 2; ++index) {
        put_be32(at, index);
        put_be32(at + 4, static_cast<uint32_t>(lengths[index]));
        if (lengths[index] > 0)
            std::memcpy(at + 8, blocks[index], lengths[index]);
        at += 8 + lengths[index];
    }
    return total;
}

lumo_page_assembler::lumo_page_assembler()
    : buffer_(LUMO_HEAD_BYTES + LUMO_PAGE_REQUEST_MAX_PAYLOAD) {}

bool lumo_page_assembler::feed(const uint8_t* data, size_t length, const message_fn& on_message) {
    while (length > 0) {
        // Copies only what fits in the free part of the buffer; the rest of the input goes in on
        // the next pass, after complete messages have been consumed.
        const size_t take = std::min(length, buffer_.size() - used_);
        std::memcpy(buffer_.data() + used_, data, take);
        used_ += take;
        data += take;
        length -= take;

        size_t consumed = 0;
        while (used_ - consumed >= LUMO_HEAD_BYTES) {
            const MsgHead head = lumo_decode_head(buffer_.data() + consumed);
            // A declared payload larger than the buffer can hold ends the stream: the buffered
            // bytes are dropped and false is returned.
            if (head.data_len > LUMO_PAGE_REQUEST_MAX_PAYLOAD) {
                used_ = 0;
                return false;
            }
            const size_t message_bytes = LUMO_HEAD_BYTES + head.data_len;
            if (used_ - consumed < message_bytes)
                break;
            // The payload pointer is valid only during the callback, because the memmove below
            // shifts the buffer afterwards.
            on_message(head, buffer_.data() + consumed + LUMO_HEAD_BYTES);
            consumed += message_bytes;
        }
        // The partial message is moved to the front. It is always smaller than the buffer, since
        // any complete message fits, so the next pass has room to copy more.
        std::memmove(buffer_.data(), buffer_.data() + consumed, used_ - consumed);
        used_ -= consumed;
    }
    return true;
}
