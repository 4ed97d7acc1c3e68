// The updater's routes of the web peer: "uploads/getToken", "uploads/getVersion" and
// "uploads/arcSyncDown?file=<URL>", which hands out a file of the peer named by its whole URL.
#pragma once

#include <memory>
#include <mutex>
#include <string>

#include "lumo_web_peer.h"

// What "uploads/getVersion" offers.
struct lumo_web_version {
    std::string version_no = "1.0.0";  // "major.minor.patch"
    std::string version_path;          // URL of the package
    std::string version_type = "0";    // non-zero: forced update
    std::string version_md5;           // empty: the answer carries no "version_md5"
};

class lumo_web_update_routes {
public:
    // Adds the routes to peer; they keep working when this object is gone.
    explicit lumo_web_update_routes(lumo_web_peer& peer);

    void set_token(const std::string& token);
    // The token "uploads/getToken" hands out now.
    std::string token() const;
    void set_version(const lumo_web_version& version);
    // Serves data at "/files/<name>" and offers it as version_no with its MD5 (forced when
    // forced is true). Returns the package's URL.
    std::string offer_package(const std::string& version_no, const std::string& name,
                              const std::string& data, bool forced = false);

private:
    struct state {
        std::mutex mutex;
        std::string token = "peer-token";
        lumo_web_version version;
    };
    lumo_web_peer& peer_;
    std::shared_ptr<state> state_ = std::make_shared<state>();
};
