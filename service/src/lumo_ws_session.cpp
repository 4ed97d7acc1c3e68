/*
 * Carries one WebSocket page connection. accept() sets the stream's timeouts, its largest incoming
 * message and binary mode, then answers the upgrade; after the handshake a read loop checks that
 * each message is exactly one framed page message and hands it to the host. Outgoing units are
 * copied into the ring under out_lock_ from any thread and written one at a time on the socket's
 * executor, with the write chain started only once the handshake is done and no write is under
 * way. end() reports to the host at most once, then closes the socket.
 */
#include "lumo_ws_session.h"

#include <boost/asio/post.hpp>

#include "lumo_log.h"
#include "lumo_page_codec.h"

namespace beast = boost::beast;
namespace websocket = beast::websocket;

namespace {

// Room for the largest media frame with its header, and a second one behind it.
constexpr size_t OUTPUT_RING_BYTES = 2 * 1048576 + 65536;
constexpr size_t OUTPUT_RING_UNITS = 4096;

}  // namespace

lumo_ws_session::lumo_ws_session(int id, boost::asio::ip::tcp::socket&& socket, lumo_ws_host& host)
    : id_(id), host_(host), ws_(std::move(socket)), out_(OUTPUT_RING_BYTES, OUTPUT_RING_UNITS) {}

void lumo_ws_session::accept(const request& upgrade) {
    ws_.set_option(websocket::stream_base::timeout::suggested(beast::role_type::server));
    // A longer message fails the read, which ends the session through on_read's error branch with
    // the "read ended" log line.
    ws_.read_message_max(LUMO_HEAD_BYTES + LUMO_PAGE_REQUEST_MAX_PAYLOAD);
    ws_.binary(true);
    // The lambda holds a shared_ptr, so the session outlives the pending handshake even when the
    // server drops its own reference.
    ws_.async_accept(upgrade, [self = shared_from_this()](beast::error_code error) {
        if (error) {
            self->end("handshake failed");
            return;
        }
        // Units enqueued before this point found accepted_ false and posted nothing. This block,
        // under the same lock, starts their write once, and writing_ keeps it to a single write
        // chain.
        self->read_next();
        std::lock_guard<std::mutex> guard(self->out_lock_);
        self->accepted_ = true;
        if (!self->out_.empty() && !self->writing_) {
            self->writing_ = true;
            boost::asio::post(self->ws_.get_executor(), [self] { self->write_next(); });
        }
    });
}

void lumo_ws_session::read_next() {
    ws_.async_read(in_, [self = shared_from_this()](beast::error_code error, size_t) {
        self->on_read(error);
    });
}

void lumo_ws_session::on_read(beast::error_code error) {
    if (error) {
        // A normal close by the page ends without a log line; any other read error is logged.
        end(error == websocket::error::closed ? nullptr : "read ended");
        return;
    }
    const auto* bytes = static_cast<const uint8_t*>(in_.data().data());
    const bool sane = handle_message(bytes, in_.size());
    // The buffer is emptied before the next read so that each read sees one whole message. The
    // payload passed to session_message is only valid during that call.
    in_.consume(in_.size());
    if (!sane) {
        end("a message that is not one page message");
        return;
    }
    read_next();
}

bool lumo_ws_session::handle_message(const uint8_t* bytes, size_t length) {
    // A message starting with '<' is answered with the policy text and is not passed to the host,
    // whatever else it holds.
    if (length > 0 && bytes[0] == '<') {
        enqueue(reinterpret_cast<const uint8_t*>(LUMO_POLICY_TEXT), LUMO_POLICY_BYTES);
        return true;
    }
    if (length < LUMO_HEAD_BYTES)
        return false;
    const MsgHead head = lumo_decode_head(bytes);
    // data_len is checked against the maximum before it is added, so the sum cannot wrap. The
    // message must hold exactly one header and its payload: with data_len 4, length must be
    // LUMO_HEAD_BYTES + 4.
    if (head.data_len > LUMO_PAGE_REQUEST_MAX_PAYLOAD || length != LUMO_HEAD_BYTES + head.data_len)
        return false;
    host_.session_message(id_, head, bytes + LUMO_HEAD_BYTES);
    return true;
}

bool lumo_ws_session::enqueue(const uint8_t* data, size_t length) {
    std::lock_guard<std::mutex> guard(out_lock_);
    // Once the session has ended or overflowed, every enqueue is refused, so nothing more lands in
    // the ring.
    if (ended_ || overflowed_)
        return false;
    if (!out_.push(data, length)) {
        // overflowed_ is set under the lock, so only the first failed push posts end(). end() runs
        // on the executor because it calls the host and closes the socket.
        overflowed_ = true;
        boost::asio::post(ws_.get_executor(), [self = shared_from_this()] {
            self->end("the page cannot keep up with its output");
        });
        return false;
    }
    // Before the handshake the unit only waits; accept's completion starts the write.
    if (!writing_ && accepted_) {
        writing_ = true;
        boost::asio::post(ws_.get_executor(), [self = shared_from_this()] { self->write_next(); });
    }
    return true;
}

void lumo_ws_session::write_next() {
    {
        std::lock_guard<std::mutex> guard(out_lock_);
        if (out_.empty() || ended_) {
            // writing_ is cleared under the lock that enqueue checks, so a unit pushed right after
            // this sees false and posts a new write.
            writing_ = false;
            return;
        }
        // A unit can wrap around the end of the ring, so it goes out as up to two buffers. It
        // stays at the front until on_write pops it, which keeps these pointers valid while
        // async_write runs; pieces_ is a member for the same reason.
        const lumo_unit_ring::unit_view unit = out_.front();
        pieces_[0] = boost::asio::const_buffer(unit.first, unit.first_len);
        pieces_[1] = boost::asio::const_buffer(unit.second, unit.second_len);
    }
    ws_.async_write(pieces_, [self = shared_from_this()](beast::error_code error, size_t) {
        self->on_write(error);
    });
}

void lumo_ws_session::on_write(beast::error_code error) {
    if (error) {
        end("write failed");
        return;
    }
    {
        std::lock_guard<std::mutex> guard(out_lock_);
        // The unit is popped only after a successful write. On error it stays, and end() stops the
        // chain.
        out_.pop();
    }
    write_next();
}

void lumo_ws_session::end(const char* why) {
    // reported_ is touched only on the io thread. Checking it there keeps session_closed to one
    // call even when a read error and a write error both call end().
    if (reported_)
        return;
    reported_ = true;
    {
        std::lock_guard<std::mutex> guard(out_lock_);
        // Setting ended_ under the lock stops other threads' enqueue calls and stops the next
        // write_next.
        ended_ = true;
    }
    if (why != nullptr)
        debug_info("page connection %d closed: %s", id_, why);
    host_.session_closed(id_);
    close_quietly();
}

void lumo_ws_session::close_quietly() {
    beast::error_code ignored;
    // The error_code overload keeps a close of an already closed socket from throwing.
    beast::get_lowest_layer(ws_).socket().close(ignored);
}
