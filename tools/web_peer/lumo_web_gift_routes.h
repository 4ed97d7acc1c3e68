// The gift routes of the web peer:
//   "uploads/getGiftList" (POST) answers {"code":0,"body":[...]} with the offered gifts, or a
//       text set with set_list_answer (broken JSON, missing keys);
//   "uploads/downGift?file=<URL>&token=<T>" hands out the peer's file named by the URL (ETag,
//       Range) when T is the token "uploads/getToken" gives now, and 204 otherwise.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "lumo_web_peer.h"
#include "lumo_web_update_routes.h"

// One gift as the list offers it; its files are served at big_path and small_path (a query in
// them stays in the list's URLs only).
struct lumo_web_gift {
    int64_t id = 1;
    int64_t version = 1;
    int type = 2;
    int subtype = -1;  // "gift_subtype"; -1: the entry has none
    int level = 1;
    std::string name = "gift";
    std::string big_path = "/gifts/big.flv";
    std::string big_data;
    std::string small_path = "/gifts/small.png";
    std::string small_data;
};

class lumo_web_gift_routes {
public:
    // Adds the routes to peer; tokens gives the current token. Both outlive the routes' use.
    lumo_web_gift_routes(lumo_web_peer& peer, lumo_web_update_routes& tokens);

    // Serves the gift's files and adds it to the list (after the gifts already offered).
    void offer_gift(const lumo_web_gift& gift);
    // Empties the list (the files stay served).
    void clear_gifts();
    // Answers the list with this text from now on; an empty text goes back to the offered gifts.
    void set_list_answer(const std::string& text);

private:
    struct state {
        std::mutex mutex;
        std::vector<lumo_web_gift> gifts;
        std::string answer;
    };
    lumo_web_peer& peer_;
    std::shared_ptr<state> state_ = std::make_shared<state>();
};
