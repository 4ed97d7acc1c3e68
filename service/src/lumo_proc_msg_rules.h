// Who may send which message, and the payload size each message id carries.
#pragma once

#include <cstdint>

// How the size of a message's payload is checked.
enum class lumo_record_rule {
    none,      // no payload expected; whatever arrives is ignored
    exact,     // the payload must be present and exactly the record size
    at_least,  // the payload must be present and at least the record size
    text,      // a NUL-terminated text within the payload
};

struct lumo_record_size {
    lumo_record_rule rule;
    uint32_t bytes;
};

// The payload rule of a message id.
lumo_record_size lumo_record_size_of(uint32_t msg_id);
// True when the payload satisfies the id's rule.
bool lumo_record_fits(uint32_t msg_id, const void* payload, uint32_t length);

// True when a page connection may send this id (the page's own ids and those any side sends).
bool lumo_page_may_send(uint32_t msg_id);
// True for the ids that only a page connection sends (they bind or answer a connection), which
// an in-process caller therefore may not send.
bool lumo_only_page_sends(uint32_t msg_id);
