/*
 * Runs a libmicrohttpd daemon on the loopback address whose handler, answer, resolves each URL
 * with lumo_resolve_gift_request. It then sends either a fixed document straight from static
 * memory or a file through a callback response. That response reads 64 KiB pieces from a
 * lumo_unscrambled_file which it owns. The missing-gift callback unlocks context.sync_wakeup.
 * prepare must run before start, because start reads the port and data folder from the stored
 * context. stop can be called repeatedly and also runs from the destructor.
 */
#include "lumo_gift_server.h"

#include <arpa/inet.h>
#include <microhttpd.h>

#include <cstring>
#include <memory>

#include "lumo_gift_request.h"
#include "lumo_log.h"
#include "lumo_unscrambled_file.h"

namespace {

// The same value sizes the reader's buffer and libmicrohttpd's block size, so the library never
// asks read for more than max_piece.
constexpr size_t kPieceBytes = 64 * 1024;
// Idle keep-alive connections are closed after this many seconds.
constexpr unsigned kConnectionTimeoutS = 60;

// Maps the reader's results onto the library's: -1 aborts the response, 0 ends the stream,
// anything else is a byte count.
ssize_t read_piece(void* cls, uint64_t pos, char* buffer, size_t max) {
    const int64_t got = static_cast<lumo_unscrambled_file*>(cls)->read(pos, buffer, max);
    if (got < 0)
        return MHD_CONTENT_READER_END_WITH_ERROR;
    return got == 0 ? MHD_CONTENT_READER_END_OF_STREAM : static_cast<ssize_t>(got);
}

// The library calls this when it frees the response; the response took ownership of the file in
// send_file.
void close_file(void* cls) {
    delete static_cast<lumo_unscrambled_file*>(cls);
}

// Queueing takes the library's own reference, so destroying here only drops ours. A null response
// returns MHD_NO, which makes the library close the connection.
MHD_Result queue(MHD_Connection* connection, unsigned status, MHD_Response* response,
                 const std::string& content_type) {
    if (response == nullptr)
        return MHD_NO;
    MHD_add_response_header(response, MHD_HTTP_HEADER_CONTENT_TYPE, content_type.c_str());
    const MHD_Result result = MHD_queue_response(connection, status, response);
    MHD_destroy_response(response);
    return result;
}

MHD_Result send_text(MHD_Connection* connection, unsigned status, const char* text,
                     const std::string& content_type) {
    // With the persistent mode the text is not copied, so it must outlive the response. That holds
    // for the static constants and literals passed here.
    MHD_Response* response = MHD_create_response_from_buffer(
        std::strlen(text), const_cast<char*>(text), MHD_RESPMEM_PERSISTENT);
    return queue(connection, status, response, content_type);
}

MHD_Result send_file(MHD_Connection* connection, const lumo_gift_reply& reply) {
    auto file = std::make_unique<lumo_unscrambled_file>(kPieceBytes);
    // The file can vanish between resolving and opening; that case is also answered with 404.
    if (!file->open(reply.path))
        return send_text(connection, MHD_HTTP_NOT_FOUND, "not found", "text/plain");
    const uint64_t length = file->length();
    // The length excludes the scramble tag, so Content-Length matches the unscrambled bytes sent.
    // release hands the file to the response, and close_file deletes it.
    MHD_Response* response = MHD_create_response_from_callback(length, kPieceBytes, &read_piece,
                                                               file.release(), &close_file);
    return queue(connection, MHD_HTTP_OK, response, reply.content_type);
}

MHD_Result answer(void* cls, MHD_Connection* connection, const char* url, const char* method,
                  const char*, const char*, size_t* upload_data_size, void** request) {
    if (*request == nullptr) {  // the headers are in; the answer comes with the next call
        *request = connection;
        return MHD_YES;
    }
    *upload_data_size = 0;
    // Other methods get 405 with an empty body.
    if (std::strcmp(method, "GET") != 0 && std::strcmp(method, "HEAD") != 0)
        return send_text(connection, MHD_HTTP_METHOD_NOT_ALLOWED, "", "text/plain");
    auto* server = static_cast<lumo_gift_server*>(cls);
    const lumo_update_context& context = server->context();
    // The lambda captures the server's own context by reference; that context lives as long as the
    // daemon that calls answer.
    const lumo_gift_reply reply = lumo_resolve_gift_request(url, context.data_dir, [&context] {
        if (context.sync_wakeup != nullptr)
            context.sync_wakeup->unlock();
    });
    switch (reply.kind) {
        case lumo_gift_reply_kind::policy:
            return send_text(connection, MHD_HTTP_OK, kLumoGiftPolicy, "text/xml");
        case lumo_gift_reply_kind::hello:
            return send_text(connection, MHD_HTTP_OK, kLumoGiftHello, reply.content_type);
        case lumo_gift_reply_kind::file:
            return send_file(connection, reply);
        case lumo_gift_reply_kind::not_found:
            break;
    }
    return send_text(connection, MHD_HTTP_NOT_FOUND, "not found", "text/plain");
}

void connection_ended(void*, MHD_Connection*, void**, MHD_ConnectionNotificationCode code) {
    if (code == MHD_CONNECTION_NOTIFY_CLOSED)
        debug_info("httpd_request finished");
}

}  // namespace

lumo_gift_server::~lumo_gift_server() {
    stop();
}

int lumo_gift_server::prepare(const lumo_update_context& context) {
    context_ = context;
    return 0;
}

int lumo_gift_server::start() {
    if (daemon_ != nullptr)
        return -1;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    // A port of 0 lets the system choose; the actual port is read back after the daemon starts.
    address.sin_port = htons(context_.gift_server_port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // With the internal polling thread, answer and the other callbacks run on the library's
    // thread, not the caller's. MHD_OPTION_SOCK_ADDR restricts listening to 127.0.0.1.
    daemon_ = MHD_start_daemon(MHD_USE_INTERNAL_POLLING_THREAD | MHD_USE_ERROR_LOG,
                               context_.gift_server_port, nullptr, nullptr, &answer, this,
                               MHD_OPTION_SOCK_ADDR, &address, MHD_OPTION_CONNECTION_TIMEOUT,
                               kConnectionTimeoutS, MHD_OPTION_NOTIFY_CONNECTION, &connection_ended,
                               nullptr, MHD_OPTION_END);
    if (daemon_ == nullptr) {
        debug_info("[gift server] cannot listen on 127.0.0.1:%u", context_.gift_server_port);
        return -1;
    }
    const MHD_DaemonInfo* info = MHD_get_daemon_info(daemon_, MHD_DAEMON_INFO_BIND_PORT);
    port_ = info != nullptr ? info->port : -1;
    return 0;
}

void lumo_gift_server::stop() {
    if (daemon_ != nullptr)
        MHD_stop_daemon(daemon_);
    daemon_ = nullptr;
    port_ = -1;
}
