#include "lumo_web_peer.h"

#include <arpa/inet.h>
#include <microhttpd.h>

#include <cstring>

namespace {

MHD_Result handle_request(void* cls, MHD_Connection* connection, const char* url,
                          const char* method, const char*, const char*, size_t*, void**) {
    auto* peer = static_cast<lumo_web_peer*>(cls);
    std::string body, content_type = "text/plain";
    int status = std::strcmp(method, "GET") == 0 ? peer->answer(url, body, content_type)
                                                 : MHD_HTTP_METHOD_NOT_ALLOWED;
    MHD_Response* response =
        MHD_create_response_from_buffer(body.size(), body.data(), MHD_RESPMEM_MUST_COPY);
    MHD_add_response_header(response, "Content-Type", content_type.c_str());
    const MHD_Result result =
        MHD_queue_response(connection, static_cast<unsigned>(status), response);
    MHD_destroy_response(response);
    return result;
}

}  // namespace

lumo_web_peer::~lumo_web_peer() {
    stop();
}

int lumo_web_peer::start(uint16_t port) {
    if (daemon_ != nullptr)
        return -1;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    daemon_ = MHD_start_daemon(MHD_USE_INTERNAL_POLLING_THREAD | MHD_USE_ERROR_LOG, port, nullptr,
                               nullptr, &handle_request, this, MHD_OPTION_SOCK_ADDR, &address,
                               MHD_OPTION_END);
    if (daemon_ == nullptr)
        return -1;
    const MHD_DaemonInfo* info = MHD_get_daemon_info(daemon_, MHD_DAEMON_INFO_BIND_PORT);
    return info != nullptr ? info->port : -1;
}

void lumo_web_peer::stop() {
    if (daemon_ != nullptr)
        MHD_stop_daemon(daemon_);
    daemon_ = nullptr;
}

void lumo_web_peer::set_machine_id(const std::string& id) {
    std::lock_guard<std::mutex> guard(mutex_);
    machine_id_ = id;
}

int lumo_web_peer::answer(const std::string& url, std::string& body, std::string& content_type) {
    if (url == "/idserver/service/getMachineId") {
        ++machine_id_requests_;
        std::lock_guard<std::mutex> guard(mutex_);
        content_type = "application/json";
        body = "{\"id\":\"" + machine_id_ + "\"}";
        return MHD_HTTP_OK;
    }
    body = "not found";
    return MHD_HTTP_NOT_FOUND;
}
