// Where bytes for a page connection go. One call carries one whole unit (a framed message, or a
// media frame with its header); the units of one connection leave in the order of the calls.
#pragma once

#include <cstddef>
#include <cstdint>

class lumo_page_output {
public:
    // Sends the bytes, or keeps them behind what already waits for the connection; never blocks.
    // 0, or -1 when the connection is unknown, closed or dropped. Any thread.
    virtual int page_write(int connection, const uint8_t* data, size_t length) = 0;

protected:
    ~lumo_page_output() = default;
};
