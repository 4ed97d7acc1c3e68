/*
 * Parses the server's token and gift-list answers with JsonCpp. parse_json reads text into a
 * Json::Value, and is_int and is_text check that a key exists with the right type. read_gift turns
 * one list entry into a lumo_gift_entry, rejecting the entry whole when any required key is absent
 * or has the wrong type.
 */
#include "lumo_gift_list.h"

#include <json/json.h>

#include <memory>

#include "lumo_log.h"

namespace {

constexpr int kSpecialEffect = 4;

bool parse_json(const std::string& text, Json::Value* value) {
    Json::CharReaderBuilder builder;
    const std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    std::string errors;
    // The parser's messages are collected and dropped; only its success flag counts.
    return reader->parse(text.data(), text.data() + text.size(), value, &errors);
}

bool is_int(const Json::Value& entry, const char* key) {
    // isInt64 accepts any integer that fits in 64 bits, so a gift_type of 2 passes but the string
    // "2" does not.
    return entry.isMember(key) && entry[key].isInt64();
}

bool is_text(const Json::Value& entry, const char* key) {
    return entry.isMember(key) && entry[key].isString();
}

// One gift of the list; false when a key is missing or has the wrong type.
bool read_gift(const Json::Value& entry, lumo_gift_entry* gift) {
    if (!entry.isObject())
        return false;
    for (const char* key : {"gift_id", "gift_version", "gift_type", "gift_level"}) {
        if (!is_int(entry, key))
            return false;
    }
    for (const char* key : {"gift_url", "gift_png_url", "gift_name"}) {
        if (!is_text(entry, key))
            return false;
    }
    gift->id = entry["gift_id"].asInt64();
    gift->version = entry["gift_version"].asInt64();
    gift->type = entry["gift_type"].asInt();
    gift->level = entry["gift_level"].asInt();
    gift->big_url = entry["gift_url"].asString();
    gift->small_url = entry["gift_png_url"].asString();
    gift->name = entry["gift_name"].asString();
    // Reset so that an entry of any type but 4 carries subtype 0.
    gift->subtype = 0;
    if (gift->type == kSpecialEffect) {
        // A type 4 entry without an integer gift_subtype is rejected as a whole.
        if (!is_int(entry, "gift_subtype"))
            return false;
        gift->subtype = entry["gift_subtype"].asInt();
    }
    return true;
}

}  // namespace

// Every condition must hold; e.g. {"code":0,"token":""} or {"code":"0","token":"t"} both fail and
// log.
bool lumo_parse_token_answer(const std::string& body, std::string* token) {
    Json::Value answer;
    if (parse_json(body, &answer) && answer.isObject() && is_int(answer, "code") &&
        answer["code"].asInt64() == 0 && is_text(answer, "token") &&
        !answer["token"].asString().empty()) {
        *token = answer["token"].asString();
        return true;
    }
    debug_info("get token failed");
    return false;
}

int lumo_parse_gift_list(const std::string& body, std::vector<lumo_gift_entry>* gifts) {
    // Cleared first, so a -1 answer leaves an empty vector.
    gifts->clear();
    Json::Value answer;
    if (!parse_json(body, &answer) || !answer.isObject() || !answer["body"].isArray()) {
        debug_info("[error] gift list is not JSON with a body");
        return -1;
    }
    const Json::Value& list = answer["body"];
    // cnt counts every entry of the array, including those skipped below.
    debug_info("cnt:%d", static_cast<int>(list.size()));
    for (const Json::Value& entry : list) {
        lumo_gift_entry gift;
        if (read_gift(entry, &gift))
            gifts->push_back(gift);
        else
            debug_info("json string have error");
    }
    return 0;
}
