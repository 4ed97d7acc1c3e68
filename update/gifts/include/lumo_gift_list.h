// The web server's answers the gift synchronisation reads: the token ("uploads/getToken") and
// the gift list ("uploads/getGiftList"). Pure functions of the answer's text.
#pragma once

#include <string>
#include <vector>

#include "lumo_mission_store.h"

// Reads {"code":0,"token":"..."}: true with the token when "code" is 0 and "token" a non-empty
// string; otherwise false with "get token failed".
bool lumo_parse_token_answer(const std::string& body, std::string* token);

// Reads {"body":[{gift}, ...]}: -1 when the text is not JSON or has no "body" array; otherwise
// logs "cnt:<entries>" and returns 0 with every entry that has all keys with the right types
// ("gift_subtype" only for type 4); each other entry is skipped with "json string have error".
int lumo_parse_gift_list(const std::string& body, std::vector<lumo_gift_entry>* gifts);
