#include "lumo_web_peer.h"

#include <arpa/inet.h>
#include <microhttpd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

namespace {

// What one connection's request collects before it is answered.
struct request_context {
    // The full target from the URI log callback, which can include the query as sent.
    std::string target;
    std::string body;
    bool started = false;  // the first call of a request only announces it
};

// The body of one answer as it is sent, with the fault that breaks it.
struct body_sender {
    std::string body;
    lumo_web_fault fault;
    // Polled while stalling, so stop() ends the stall early.
    const lumo_web_peer* peer = nullptr;
    // Set after the single stall so later pieces go out without pausing.
    bool stalled = false;
};

// Called first for each request as the URI log callback; its result becomes the context that
// handle_request and end_request receive.
void* start_request(void*, const char* target, MHD_Connection*) {
    auto* context = new request_context;
    context->target = target != nullptr ? target : "";
    return context;
}

void end_request(void*, MHD_Connection*, void** context, MHD_RequestTerminationCode) {
    delete static_cast<request_context*>(*context);
    *context = nullptr;
}

// A repeated key keeps its last value; a key with no value is stored as empty.
MHD_Result collect_value(void* cls, MHD_ValueKind, const char* key, const char* value) {
    auto* values = static_cast<std::map<std::string, std::string>*>(cls);
    (*values)[key] = value != nullptr ? value : "";
    return MHD_YES;
}

std::string lower_case(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// Sleeps in 10 ms steps so that a stopping peer cuts the stall short.
void stall(const body_sender& sender) {
    const auto until =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(sender.fault.stall_ms);
    while (std::chrono::steady_clock::now() < until && !sender.peer->stopping())
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
}

// Hands out the body, applying the fault: the cut ends the connection before the whole body is
// sent, the stall pauses once.
ssize_t read_body(void* cls, uint64_t pos, char* buffer, size_t max) {
    auto* sender = static_cast<body_sender*>(cls);
    const lumo_web_fault& fault = sender->fault;
    const auto at = static_cast<int64_t>(pos);
    if (pos >= sender->body.size())
        return MHD_CONTENT_READER_END_OF_STREAM;
    if (fault.cut_after_bytes >= 0 && at >= fault.cut_after_bytes)
        return MHD_CONTENT_READER_END_WITH_ERROR;
    // Clips each piece at the cut or stall point, so the next call starts exactly there. Example:
    // a 100-byte body with stall_after_bytes 40 gives 40 bytes, then one stall, then the other 60.
    int64_t count = std::min<int64_t>(static_cast<int64_t>(max),
                                      static_cast<int64_t>(sender->body.size()) - at);
    if (fault.cut_after_bytes >= 0)
        count = std::min(count, fault.cut_after_bytes - at);
    if (fault.stall_after_bytes >= 0 && !sender->stalled) {
        if (at >= fault.stall_after_bytes) {
            stall(*sender);
            sender->stalled = true;
        } else {
            count = std::min(count, fault.stall_after_bytes - at);
        }
    }
    std::memcpy(buffer, sender->body.data() + pos, static_cast<size_t>(count));
    return static_cast<ssize_t>(count);
}

void free_body(void* cls) {
    delete static_cast<body_sender*>(cls);
}

// A body that must be cut or must stall is handed out piece by piece; any other body goes out
// whole, with its header, in one write (as simple clients that read once expect).
MHD_Response* make_response(lumo_web_answer& answer, const lumo_web_fault& fault,
                            const lumo_web_peer* peer) {
    // Inverts every bit of the byte at corrupt_at, whichever branch follows; an offset outside the
    // body leaves it as it is.
    if (fault.corrupt_at >= 0 && fault.corrupt_at < static_cast<int64_t>(answer.body.size()))
        answer.body[fault.corrupt_at] = static_cast<char>(~answer.body[fault.corrupt_at]);
    // With no cut or stall, the body is copied into the response, so answer's buffer need not
    // outlive it.
    if (fault.cut_after_bytes < 0 && fault.stall_after_bytes < 0)
        return MHD_create_response_from_buffer(answer.body.size(), answer.body.data(),
                                               MHD_RESPMEM_MUST_COPY);
    // body_sender owns the body and a copy of the fault until free_body deletes it; libmicrohttpd
    // asks for pieces of up to 16 KiB.
    auto* sender = new body_sender{std::move(answer.body), fault, peer, false};
    return MHD_create_response_from_callback(sender->body.size(), 16 * 1024, &read_body, sender,
                                             &free_body);
}

// The response is released right after queueing, which leaves its lifetime to libmicrohttpd.
MHD_Result send_answer(MHD_Connection* connection, lumo_web_answer answer,
                       const lumo_web_fault& fault, const lumo_web_peer* peer) {
    MHD_Response* response = make_response(answer, fault, peer);
    MHD_add_response_header(response, "Content-Type", answer.content_type.c_str());
    if (answer.ranges)
        MHD_add_response_header(response, "Accept-Ranges", "bytes");
    for (const auto& [name, value] : answer.headers)
        MHD_add_response_header(response, name.c_str(), value.c_str());
    const MHD_Result result =
        MHD_queue_response(connection, static_cast<unsigned>(answer.status), response);
    MHD_destroy_response(response);
    return result;
}

// libmicrohttpd calls this several times for each request. The first call only marks the request
// as started. Calls with upload data append it and mark it consumed. The call with nothing left
// builds the request and queues the answer.
MHD_Result handle_request(void* cls, MHD_Connection* connection, const char* url,
                          const char* method, const char*, const char* upload_data,
                          size_t* upload_data_size, void** context) {
    auto* collected = static_cast<request_context*>(*context);
    if (!collected->started) {
        collected->started = true;
        return MHD_YES;
    }
    if (*upload_data_size != 0) {
        collected->body.append(upload_data, *upload_data_size);
        *upload_data_size = 0;
        return MHD_YES;
    }
    lumo_web_request request;
    request.method = method;
    request.path = url;
    request.target = collected->target;
    request.body = std::move(collected->body);
    MHD_get_connection_values(connection, MHD_GET_ARGUMENT_KIND, &collect_value, &request.query);
    std::map<std::string, std::string> headers;
    MHD_get_connection_values(connection, MHD_HEADER_KIND, &collect_value, &headers);
    // Lower-casing makes header() take lower-case names; headers that differ only in case end up
    // as one entry.
    for (const auto& [name, value] : headers)
        request.headers[lower_case(name)] = value;
    auto* peer = static_cast<lumo_web_peer*>(cls);
    lumo_web_fault fault;
    return send_answer(connection, peer->answer(request, &fault), fault, peer);
}

// "bytes=N-" or "bytes=N-M": the first and last byte asked for; false for anything else.
bool parse_range(const std::string& range, size_t size, size_t* first, size_t* last) {
    // Needs the start and the dash; with no end, or an end past the data, the last byte is size -
    // 1. Example: on 100 bytes, "bytes=10-" gives 10 to 99 and "bytes=90-500" gives 90 to 99. Only
    // the first range is read, and size must be above 0.
    unsigned long long from = 0, to = 0;
    char dash = 0;
    const int fields = std::sscanf(range.c_str(), "bytes=%llu%c%llu", &from, &dash, &to);
    if (fields < 2 || dash != '-')
        return false;
    *first = static_cast<size_t>(from);
    *last = fields == 3 ? std::min<size_t>(static_cast<size_t>(to), size - 1) : size - 1;
    return true;
}

// The standard string hash as 16 hex digits in quotes; equal data gives equal tags within one run.
std::string entity_tag(const std::string& data) {
    char tag[32];
    std::snprintf(tag, sizeof tag, "\"%016zx\"", std::hash<std::string>{}(data));
    return tag;
}

}  // namespace

lumo_web_answer lumo_web_text_answer(int status, std::string body) {
    lumo_web_answer answer;
    answer.status = status;
    answer.body = std::move(body);
    return answer;
}

std::string lumo_web_request::header(const std::string& lower_case_name) const {
    const auto found = headers.find(lower_case_name);
    return found != headers.end() ? found->second : std::string();
}

std::string lumo_web_request::argument(const std::string& name) const {
    const auto found = query.find(name);
    return found != query.end() ? found->second : std::string();
}

std::string lumo_web_url_path(const std::string& url) {
    const size_t scheme = url.find("://");
    size_t start = 0;
    if (scheme != std::string::npos) {
        start = url.find('/', scheme + 3);
        if (start == std::string::npos)
            return "/";
    }
    const size_t query = url.find('?', start);
    return url.substr(start, query == std::string::npos ? std::string::npos : query - start);
}

lumo_web_peer::lumo_web_peer() {
    // Every peer serves this route; machine_id_ is read under mutex_, so set_machine_id may change
    // it while the peer serves.
    add_route("/idserver/service/getMachineId", [this](const lumo_web_request&) {
        lumo_web_answer answer;
        std::lock_guard<std::mutex> guard(mutex_);
        answer.content_type = "application/json";
        answer.body = "{\"id\":\"" + machine_id_ + "\"}";
        return answer;
    });
}

lumo_web_peer::~lumo_web_peer() {
    stop();
}

int lumo_web_peer::start(uint16_t port) {
    return start_daemon(port, nullptr, nullptr);
}

int lumo_web_peer::start_tls(const std::string& certificate_pem, const std::string& key_pem,
                             uint16_t port) {
    return start_daemon(port, &certificate_pem, &key_pem);
}

int lumo_web_peer::start_daemon(uint16_t port, const std::string* certificate_pem,
                                const std::string* key_pem) {
    if (daemon_ != nullptr)
        return -1;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Reset so that a previous stop does not cut short the stalls of the new daemon.
    stopping_ = false;
    tls_ = certificate_pem != nullptr;
    // One thread per connection, so that a stalled answer holds up no other request.
    unsigned flags =
        MHD_USE_THREAD_PER_CONNECTION | MHD_USE_INTERNAL_POLLING_THREAD | MHD_USE_ERROR_LOG;
    if (tls_)
        flags |= MHD_USE_TLS;
    // Registers start_request and end_request, so each request gets its own request_context and
    // frees it.
    std::vector<MHD_OptionItem> options = {
        {MHD_OPTION_SOCK_ADDR, 0, &address},
        {MHD_OPTION_URI_LOG_CALLBACK, reinterpret_cast<intptr_t>(&start_request), nullptr},
        {MHD_OPTION_NOTIFY_COMPLETED, reinterpret_cast<intptr_t>(&end_request), nullptr},
    };
    if (tls_) {
        options.push_back(
            {MHD_OPTION_HTTPS_MEM_CERT, 0, const_cast<char*>(certificate_pem->c_str())});
        options.push_back({MHD_OPTION_HTTPS_MEM_KEY, 0, const_cast<char*>(key_pem->c_str())});
    }
    options.push_back({MHD_OPTION_END, 0, nullptr});
    daemon_ = MHD_start_daemon(flags, port, nullptr, nullptr, &handle_request, this,
                               MHD_OPTION_ARRAY, options.data(), MHD_OPTION_END);
    if (daemon_ == nullptr)
        return -1;
    const MHD_DaemonInfo* info = MHD_get_daemon_info(daemon_, MHD_DAEMON_INFO_BIND_PORT);
    port_ = info != nullptr ? info->port : -1;
    return port_;
}

void lumo_web_peer::stop() {
    // Set first so that a stall in progress ends within 10 ms and MHD_stop_daemon need not wait it
    // out.
    stopping_ = true;
    if (daemon_ != nullptr)
        MHD_stop_daemon(daemon_);
    daemon_ = nullptr;
}

std::string lumo_web_peer::base_url() const {
    return (tls_ ? "https://127.0.0.1:" : "http://127.0.0.1:") + std::to_string(port_) + "/";
}

// A later handler for the same path replaces the earlier one; in answer, routes take priority over
// files.
void lumo_web_peer::add_route(const std::string& path, route handler) {
    std::lock_guard<std::mutex> guard(mutex_);
    routes_[path] = std::move(handler);
}

void lumo_web_peer::add_file(const std::string& path, const std::string& data) {
    std::lock_guard<std::mutex> guard(mutex_);
    files_[path] = data;
}

void lumo_web_peer::add_redirect(const std::string& path, const std::string& to) {
    add_route(path, [to](const lumo_web_request&) {
        lumo_web_answer answer;
        answer.status = 302;
        answer.headers.emplace_back("Location", to);
        return answer;
    });
}

// Copies the data under mutex_ and works on ranges without the lock. A valid Range gives 206 with
// those bytes, for example "bytes=10-19" on 100 bytes gives "bytes 10-19/100" and 10 bytes. A
// start past the end, or after the last byte, gives 416. An empty file or an unparsable Range gets
// the whole data.
lumo_web_answer lumo_web_peer::file_answer(const std::string& path_or_url,
                                           const lumo_web_request& request) {
    lumo_web_answer answer;
    std::string data;
    {
        std::lock_guard<std::mutex> guard(mutex_);
        const auto found = files_.find(lumo_web_url_path(path_or_url));
        if (found == files_.end())
            return lumo_web_text_answer(404, "not found");
        data = found->second;
    }
    answer.ranges = true;
    answer.content_type = "application/octet-stream";
    answer.headers.emplace_back("ETag", entity_tag(data));
    size_t first = 0, last = 0;
    if (!data.empty() && parse_range(request.header("range"), data.size(), &first, &last)) {
        if (first >= data.size() || first > last) {
            answer.status = 416;
            answer.headers.emplace_back("Content-Range", "bytes */" + std::to_string(data.size()));
            return answer;
        }
        answer.status = 206;
        answer.headers.emplace_back("Content-Range", "bytes " + std::to_string(first) + "-" +
                                                         std::to_string(last) + "/" +
                                                         std::to_string(data.size()));
        data = data.substr(first, last - first + 1);
    }
    answer.body = std::move(data);
    return answer;
}

// Replaces any fault already set for the path; take_fault counts down its times.
void lumo_web_peer::set_fault(const std::string& path, const lumo_web_fault& fault) {
    std::lock_guard<std::mutex> guard(mutex_);
    faults_[path] = fault;
}

void lumo_web_peer::clear_fault(const std::string& path) {
    std::lock_guard<std::mutex> guard(mutex_);
    faults_.erase(path);
}

// Counts every recorded request to the path, including those answered with 404.
int lumo_web_peer::requests(const std::string& path) const {
    std::lock_guard<std::mutex> guard(mutex_);
    const auto found = received_.find(path);
    return found != received_.end() ? static_cast<int>(found->second.size()) : 0;
}

std::vector<lumo_web_request> lumo_web_peer::received(const std::string& path) const {
    std::lock_guard<std::mutex> guard(mutex_);
    const auto found = received_.find(path);
    return found != received_.end() ? found->second : std::vector<lumo_web_request>();
}

std::map<std::string, int> lumo_web_peer::counters() const {
    std::lock_guard<std::mutex> guard(mutex_);
    std::map<std::string, int> counts;
    for (const auto& [path, requests] : received_)
        counts[path] = static_cast<int>(requests.size());
    return counts;
}

void lumo_web_peer::set_machine_id(const std::string& id) {
    std::lock_guard<std::mutex> guard(mutex_);
    machine_id_ = id;
}

// Runs under mutex_, held by answer. A fault with times left is copied out and its count lowered:
// with times 2, the next two requests to the path break. At 0 it stays stored but no longer
// applies.
bool lumo_web_peer::take_fault(const std::string& path, lumo_web_fault* fault) {
    const auto found = faults_.find(path);
    if (found == faults_.end() || found->second.times <= 0)
        return false;
    *fault = found->second;
    --found->second.times;
    return true;
}

lumo_web_answer lumo_web_peer::answer(const lumo_web_request& request, lumo_web_fault* fault) {
    route handler;
    bool broken = false;
    bool is_file = false;
    {
        // The request is recorded and the handler, file presence and fault are copied under the
        // lock. The handler then runs unlocked, because the machine-id route and file_answer take
        // mutex_ themselves.
        std::lock_guard<std::mutex> guard(mutex_);
        received_[request.path].push_back(request);
        const auto found = routes_.find(request.path);
        if (found != routes_.end())
            handler = found->second;
        is_file = files_.count(request.path) != 0;
        broken = take_fault(request.path, fault);
    }
    lumo_web_answer answer;
    if (handler)
        answer = handler(request);
    else if (is_file)
        answer = file_answer(request.path, request);
    else
        answer = lumo_web_text_answer(404, "not found");
    if (!broken)
        return answer;
    // no_content swaps in an empty 204 and drops the headers; malformed_json keeps the first half
    // of the body. make_response applies corruption, cuts and stalls later.
    if (fault->no_content)
        answer = lumo_web_text_answer(204, "");
    if (fault->malformed_json)
        answer.body.resize(answer.body.size() / 2);
    return answer;
}
