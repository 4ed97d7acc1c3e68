// One WebSocket page connection: reads binary messages (each one framed page message) and
// writes the units handed to it, in order, from an output ring sized once. Runs on the io thread
// of the WebSocket page server; enqueue() may be called from any thread.
#pragma once

#include <array>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>
#include <memory>
#include <mutex>

#include "lumo_msg.h"
#include "lumo_unit_ring.h"

// What a session reports to its server, on the io thread.
class lumo_ws_host {
public:
    // One page message; payload holds head.data_len bytes, valid during the call.
    virtual void session_message(int id, const MsgHead& head, const uint8_t* payload) = 0;
    // The connection ended (closed by the page, an error, garbage or an output overflow).
    // Called once; the socket closes right after.
    virtual void session_closed(int id) = 0;

protected:
    ~lumo_ws_host() = default;
};

class lumo_ws_session final : public std::enable_shared_from_this<lumo_ws_session> {
public:
    using request = boost::beast::http::request<boost::beast::http::string_body>;

    lumo_ws_session(int id, boost::asio::ip::tcp::socket&& socket, lumo_ws_host& host);

    // Answers the upgrade request; the session then reads until the connection ends. io thread.
    void accept(const request& upgrade);
    // Copies one unit into the output ring and starts writing. False when the session has ended
    // or the ring is full; a full ring ends the session (the page cannot keep up). Any thread.
    bool enqueue(const uint8_t* data, size_t length);
    // Closes the socket without reporting; for the server's stop, with the io thread stopped.
    void close_quietly();
    int id() const { return id_; }

private:
    void read_next();
    void on_read(boost::beast::error_code error);
    bool handle_message(const uint8_t* bytes, size_t length);
    void write_next();
    void on_write(boost::beast::error_code error);
    void end(const char* why);

    const int id_;
    lumo_ws_host& host_;
    boost::beast::websocket::stream<boost::beast::tcp_stream> ws_;
    boost::beast::flat_buffer in_;
    std::array<boost::asio::const_buffer, 2> pieces_;  // the unit being written (io thread)
    bool reported_ = false;                            // session_closed was called (io thread)

    std::mutex out_lock_;  // guards the members below
    lumo_unit_ring out_;
    bool accepted_ = false;    // the handshake is done: units may be written
    bool writing_ = false;     // a write of the oldest unit is under way or posted
    bool overflowed_ = false;  // the ring was full: the session is ending
    bool ended_ = false;
};
