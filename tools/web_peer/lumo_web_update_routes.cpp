/*
 * Registers the updater's three routes on a peer and holds what they hand out. The token and
 * version routes read one shared state under its mutex, and the setters write it under the same
 * mutex, so values can change while the peer serves. The download route hands the work to the
 * peer's own file serving. offer_package first adds the file, then points the offered version at
 * it.
 */
#include "lumo_web_update_routes.h"

#include <json/json.h>

#include "lumo_md5.h"

namespace {

lumo_web_answer json_answer(const Json::Value& value) {
    Json::StreamWriterBuilder writer;
    // An empty indentation writes the JSON compactly, on one line.
    writer["indentation"] = "";
    lumo_web_answer answer;
    answer.content_type = "application/json";
    answer.body = Json::writeString(writer, value);
    return answer;
}

}  // namespace

lumo_web_update_routes::lumo_web_update_routes(lumo_web_peer& peer) : peer_(peer) {
    // Each lambda keeps its own copy of the shared pointer, so the state outlives this object.
    std::shared_ptr<state> shared = state_;
    peer.add_route("/uploads/getToken", [shared](const lumo_web_request&) {
        std::lock_guard<std::mutex> guard(shared->mutex);
        Json::Value value;
        value["code"] = 0;
        value["token"] = shared->token;
        return json_answer(value);
    });
    peer.add_route("/uploads/getVersion", [shared](const lumo_web_request&) {
        std::lock_guard<std::mutex> guard(shared->mutex);
        const lumo_web_version& version = shared->version;
        Json::Value value;
        value["code"] = 0;
        value["body"]["version_no"] = version.version_no;
        value["body"]["version_path"] = version.version_path;
        value["body"]["version_type"] = version.version_type;
        if (!version.version_md5.empty())
            value["body"]["version_md5"] = version.version_md5;
        return json_answer(value);
    });
    lumo_web_peer* files = &peer;
    peer.add_route("/uploads/arcSyncDown", [files](const lumo_web_request& request) {
        // The "file" argument may be a whole URL; file_answer reduces it to a path and answers 404
        // when no such file was added.
        return files->file_answer(request.argument("file"), request);
    });
}

void lumo_web_update_routes::set_token(const std::string& token) {
    std::lock_guard<std::mutex> guard(state_->mutex);
    state_->token = token;
}

std::string lumo_web_update_routes::token() const {
    std::lock_guard<std::mutex> guard(state_->mutex);
    return state_->token;
}

void lumo_web_update_routes::set_version(const lumo_web_version& version) {
    std::lock_guard<std::mutex> guard(state_->mutex);
    state_->version = version;
}

std::string lumo_web_update_routes::offer_package(const std::string& version_no,
                                                  const std::string& name, const std::string& data,
                                                  bool forced) {
    const std::string path = "/files/" + name;
    peer_.add_file(path, data);
    const std::string url = peer_.base_url() + path.substr(1);
    // version_type becomes "1" when forced, otherwise "0", and the MD5 is that of the served
    // bytes.
    set_version({version_no, url, forced ? "1" : "0", lumo_md5_of_bytes(data)});
    return url;
}
