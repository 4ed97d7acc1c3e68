// A WebSocket page client for tests: opens the page link with a chosen Origin, sends framed page
// messages as binary WebSocket messages and reads whole messages with a time limit. Also fetches
// a page file over plain HTTP. Real sockets on 127.0.0.1; one thread at a time.
#pragma once

#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>
#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "lumo_page_codec.h"

class ws_test_client {
public:
    // Connects to 127.0.0.1:port and opens the link at target with the Origin header (none
    // when origin is empty). True when the link is open.
    bool open(uint16_t port, const std::string& origin, const std::string& target = "/link") {
        boost::beast::error_code error;
        boost::beast::get_lowest_layer(ws_).connect(
            boost::asio::ip::tcp::endpoint(boost::asio::ip::make_address("127.0.0.1"), port),
            error);
        if (error)
            return false;
        ws_.set_option(boost::beast::websocket::stream_base::decorator(
            [origin](boost::beast::websocket::request_type& request) {
                if (!origin.empty())
                    request.set(boost::beast::http::field::origin, origin);
            }));
        ws_.handshake("127.0.0.1:" + std::to_string(port), target, error);
        ws_.binary(true);
        return !error;
    }

    bool send_bytes(const std::vector<uint8_t>& bytes) {
        boost::beast::error_code error;
        ws_.write(boost::asio::buffer(bytes), error);
        return !error;
    }

    bool send_message(uint32_t msg_id, const void* payload = nullptr, size_t length = 0) {
        std::vector<uint8_t> message;
        lumo_append_page_message(MsgHead{0, 0, msg_id, 0, static_cast<uint32_t>(length)}, payload,
                                 length, message);
        return send_bytes(message);
    }

    // One whole WebSocket message; false on time-out, close or error.
    bool read(std::vector<uint8_t>& message, int timeout_ms = 5000) {
        boost::beast::flat_buffer buffer;
        bool done = false;
        boost::beast::error_code result;
        ws_.async_read(buffer, [&](boost::beast::error_code error, size_t) {
            result = error;
            done = true;
        });
        io_.restart();
        io_.run_for(std::chrono::milliseconds(timeout_ms));
        timed_out_ = !done;
        if (!done) {
            boost::beast::get_lowest_layer(ws_).cancel();
            io_.restart();
            io_.run();
            return false;
        }
        if (result)
            return false;
        const auto* bytes = static_cast<const uint8_t*>(buffer.data().data());
        message.assign(bytes, bytes + buffer.size());
        return true;
    }

    // Sends a message and reads the next one, decoded as a framed page message.
    bool request(uint32_t msg_id, MsgHead& head, std::vector<uint8_t>& payload,
                 const void* body = nullptr, size_t length = 0) {
        std::vector<uint8_t> message;
        if (!send_message(msg_id, body, length) || !read(message) ||
            message.size() < LUMO_HEAD_BYTES) {
            return false;
        }
        head = lumo_decode_head(message.data());
        payload.assign(message.begin() + LUMO_HEAD_BYTES, message.end());
        return true;
    }

    // True when the service ends the link within timeout_ms (and sends nothing before).
    bool closed_by_service(int timeout_ms = 5000) {
        std::vector<uint8_t> message;
        return !read(message, timeout_ms) && !timed_out_;
    }

    void close() {
        boost::beast::error_code ignored;
        boost::beast::get_lowest_layer(ws_).socket().close(ignored);
    }

private:
    boost::asio::io_context io_;
    boost::beast::websocket::stream<boost::beast::tcp_stream> ws_{io_};
    bool timed_out_ = false;
};

// A GET request for target, as a page on this machine sends it.
inline boost::beast::http::request<boost::beast::http::empty_body> loopback_get(
    const std::string& target) {
    boost::beast::http::request<boost::beast::http::empty_body> request(
        boost::beast::http::verb::get, target, 11);
    request.set(boost::beast::http::field::host, "127.0.0.1");
    return request;
}

// Connects stream to 127.0.0.1:port and writes request; false when either failed.
inline bool send_to_loopback(
    boost::beast::tcp_stream& stream, uint16_t port,
    const boost::beast::http::request<boost::beast::http::empty_body>& request) {
    boost::beast::error_code error;
    stream.connect(boost::asio::ip::tcp::endpoint(boost::asio::ip::make_address("127.0.0.1"), port),
                   error);
    if (!error)
        boost::beast::http::write(stream, request, error);
    return !error;
}

// GET of target from 127.0.0.1:port: the status and the body (-1 when nothing was answered).
inline int http_get(uint16_t port, const std::string& target, std::string& body) {
    namespace http = boost::beast::http;
    boost::asio::io_context io;
    boost::beast::tcp_stream stream(io);
    if (!send_to_loopback(stream, port, loopback_get(target)))
        return -1;
    boost::beast::error_code error;
    boost::beast::flat_buffer buffer;
    http::response<http::string_body> response;
    http::read(stream, buffer, response, error);
    if (error)
        return -1;
    body = response.body();
    return static_cast<int>(response.result_int());
}

// The status of an upgrade request for target with the Origin header (none when empty): 101
// when the link would open. -1 when nothing was answered.
inline int upgrade_status(uint16_t port, const std::string& origin,
                          const std::string& target = "/link") {
    namespace http = boost::beast::http;
    boost::asio::io_context io;
    boost::beast::tcp_stream stream(io);
    auto request = loopback_get(target);
    request.set(http::field::connection, "Upgrade");
    request.set(http::field::upgrade, "websocket");
    request.set(http::field::sec_websocket_version, "13");
    request.set(http::field::sec_websocket_key, "dGhlIHNhbXBsZSBub25jZQ==");
    if (!origin.empty())
        request.set(http::field::origin, origin);
    if (!send_to_loopback(stream, port, request))
        return -1;
    boost::beast::error_code error;
    boost::beast::flat_buffer buffer;
    http::response_parser<http::empty_body> response;
    response.skip(true);  // a 101 answer has no body; only its status matters
    http::read_header(stream, buffer, response, error);
    return error ? -1 : static_cast<int>(response.get().result_int());
}
