// Byte formats of the page link: the message header in network order, framed messages, the
// policy answer, the login record, the parameter-set payload and a reassembler for messages that
// arrive split over or joined within reads. Pure functions over byte buffers; no sockets.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "lumo_msg.h"

constexpr size_t LUMO_HEAD_BYTES = sizeof(MsgHead);
// A reply whose payload is larger than this is not written at all.
constexpr size_t LUMO_PAGE_REPLY_MAX_PAYLOAD = 1480;
// The largest payload the page ever sends is the 584-byte login; a header announcing more than
// this is garbage and closes the connection.
constexpr size_t LUMO_PAGE_REQUEST_MAX_PAYLOAD = 4096;
// The parameter-set payload of a video channel reply always fits here.
constexpr size_t LUMO_PARAM_SET_MAX_PAYLOAD = 256;

// The cross-domain policy answer: 166 characters and a terminating NUL, 167 bytes.
extern const char LUMO_POLICY_TEXT[];
constexpr size_t LUMO_POLICY_BYTES = 167;

// Writes the five header words big-endian into out (20 bytes).
void lumo_encode_head(const MsgHead& head, uint8_t* out);
// Reads five big-endian header words from in (20 bytes).
MsgHead lumo_decode_head(const uint8_t* in);

// Appends one framed page message (header in network order, then payload) to out.
void lumo_append_page_message(const MsgHead& head, const void* payload, size_t payload_len,
                              std::vector<uint8_t>& out);

// Decodes a login record arriving from the page: integer words from network order, room type
// 1 taken as 0 and 3 as 2, text fields terminated. False when payload is not 584 bytes.
bool lumo_decode_login(const void* payload, size_t payload_len, tLUMO_WEB_LOGIN& login);
// The page's form of a login record (integer words in network order), for page clients.
void lumo_encode_login(const tLUMO_WEB_LOGIN& login, uint8_t* out);

// Decodes an 8-byte media reset or media error record (network order). False on a wrong size.
bool lumo_decode_media_reset(const void* payload, size_t payload_len, tLUMO_WEB_MEDIA_RESET& reset);
// Encodes a media reset record (type, channel) into its 8-byte network-order form.
void lumo_encode_media_reset(const tLUMO_WEB_MEDIA_RESET& reset, uint8_t* out);

// Builds the parameter-set payload of a video channel reply into out: index 0, length and the
// sequence parameter set, then index 1, length and the picture parameter set (words in network
// order). Returns the payload length (both lengths + 16), or 0 when it does not fit capacity.
size_t lumo_build_param_sets(const uint8_t* sps, size_t sps_len, const uint8_t* pps, size_t pps_len,
                             uint8_t* out, size_t capacity);

// Collects the bytes of one page connection and hands out complete messages in order.
// Buffer sized once at construction. Used by one thread.
class lumo_page_assembler {
public:
    using message_fn = std::function<void(const MsgHead&, const uint8_t* payload)>;

    lumo_page_assembler();
    // Appends bytes and calls on_message for each complete message, in order. False when a
    // header announces more than LUMO_PAGE_REQUEST_MAX_PAYLOAD bytes: the stream is garbage and
    // nothing more should be read from it.
    bool feed(const uint8_t* data, size_t length, const message_fn& on_message);
    // True when no partial message is waiting.
    bool empty() const { return used_ == 0; }

private:
    std::vector<uint8_t> buffer_;
    size_t used_ = 0;
};
