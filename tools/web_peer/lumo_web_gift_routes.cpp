/*
 * Adds two routes to the web peer: a gift list, built as compact JSON or replaced by a set text,
 * and a gift download that serves a file only for the current token. The handlers hold their own
 * shared_ptr to state_, so the list, the text and the mutex stay alive for them. offer_gift,
 * clear_gifts and set_list_answer change that state under its mutex.
 */
#include "lumo_web_gift_routes.h"

#include <json/json.h>

namespace {

// base_url ends in a slash, so the path's leading slash is dropped: "/gifts/big.flv" becomes
// base_url + "gifts/big.flv". A negative subtype omits gift_subtype.
Json::Value gift_entry(const lumo_web_gift& gift, const std::string& base_url) {
    Json::Value entry;
    entry["gift_id"] = static_cast<Json::Int64>(gift.id);
    entry["gift_version"] = static_cast<Json::Int64>(gift.version);
    entry["gift_url"] = base_url + gift.big_path.substr(1);
    entry["gift_png_url"] = base_url + gift.small_path.substr(1);
    entry["gift_name"] = gift.name;
    entry["gift_type"] = gift.type;
    entry["gift_level"] = gift.level;
    if (gift.subtype >= 0)
        entry["gift_subtype"] = gift.subtype;
    return entry;
}

}  // namespace

lumo_web_gift_routes::lumo_web_gift_routes(lumo_web_peer& peer, lumo_web_update_routes& tokens)
    : peer_(peer) {
    std::shared_ptr<state> shared = state_;
    lumo_web_peer* files = &peer;
    peer.add_route("/uploads/getGiftList", [shared, files](const lumo_web_request&) {
        lumo_web_answer answer;
        answer.content_type = "application/json";
        std::lock_guard<std::mutex> guard(shared->mutex);
        // A non-empty override text is sent as it is, and the offered gifts are ignored while it
        // is set.
        if (!shared->answer.empty()) {
            answer.body = shared->answer;
            return answer;
        }
        Json::Value value;
        value["code"] = 0;
        value["body"] = Json::Value(Json::arrayValue);
        for (const lumo_web_gift& gift : shared->gifts)
            value["body"].append(gift_entry(gift, files->base_url()));
        Json::StreamWriterBuilder writer;
        writer["indentation"] = "";
        answer.body = Json::writeString(writer, value);
        return answer;
    });
    lumo_web_update_routes* token_source = &tokens;
    peer.add_route("/uploads/downGift", [files, token_source](const lumo_web_request& request) {
        // A wrong or missing token gets an empty 204; file may be a full URL, which file_answer
        // reduces to its path.
        if (request.argument("token") != token_source->token())
            return lumo_web_text_answer(204, "");
        return files->file_answer(request.argument("file"), request);
    });
}

void lumo_web_gift_routes::offer_gift(const lumo_web_gift& gift) {
    // Files are stored by their path without a query, so any query stays only in the listed URLs.
    peer_.add_file(lumo_web_url_path(gift.big_path), gift.big_data);
    peer_.add_file(lumo_web_url_path(gift.small_path), gift.small_data);
    std::lock_guard<std::mutex> guard(state_->mutex);
    state_->gifts.push_back(gift);
}

void lumo_web_gift_routes::clear_gifts() {
    std::lock_guard<std::mutex> guard(state_->mutex);
    state_->gifts.clear();
}

void lumo_web_gift_routes::set_list_answer(const std::string& text) {
    std::lock_guard<std::mutex> guard(state_->mutex);
    state_->answer = text;
}
