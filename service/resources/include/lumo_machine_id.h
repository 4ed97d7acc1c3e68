// The machine identity that the media server registration carries, and "version.conf".
#pragma once

#include <string>

#include "lumo_thread.h"

// Length of the machine identity in bytes.
constexpr size_t kLumoMachineIdBytes = 32;

// The web host used when "version.conf" names none.
constexpr const char* kLumoDefaultWebHost = "www.halvorn.tv";

struct lumo_version_conf {
    std::string web_host;    // host name, optionally with ":port"
    std::string build_kind;  // "release"
};

// Reads "<data_dir>/version.conf" (line 1 the web host, shorter than 100 characters; line 2 the
// build kind, at most 11 characters; defaults for empty or over-long values), or creates it with
// the defaults when it does not exist.
lumo_version_conf lumo_load_version_conf(const std::string& data_dir);

// How the identity is fetched when "lumosn.eac" does not exist yet.
struct lumo_machine_id_fetch {
    int attempts = 10;
    int interval_ms = 1000;
    int timeout_ms = 3000;  // connect, send and receive time limit of one attempt
    // When set, unlocking it ends the waits between attempts and gives up.
    lumo_thread_sem* cancel = nullptr;
};

// The identity from "<data_dir>/lumosn.eac" (its 32 bytes), or fetched from the web host's
// "/idserver/service/getMachineId" and then written to that file. Empty when neither worked.
std::string lumo_obtain_machine_id(const std::string& data_dir, const std::string& web_host,
                                   const lumo_machine_id_fetch& fetch = {});

// The identity inside a reply: the 32 characters that start five characters after the first
// "id"; empty when the reply has no "id" or is too short.
std::string lumo_machine_id_from_reply(const std::string& reply);
