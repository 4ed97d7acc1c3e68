// LumoLive, the web launcher: the live-room page connects to 127.0.0.1:9003 (LUMO_LAUNCHER_PORT)
// to have the assistant started; it also keeps the updater running and the machine identity
// file in place. Ignores its arguments. Ends when "Global\lumo_exit" is set (exit code 0), on
// SIGTERM or SIGINT (0), or when the port cannot be opened (-1).
#include <pthread.h>
#include <signal.h>

#include <cstdio>
#include <cstdlib>
#include <thread>

#include "lumo_exit_watcher.h"
#include "lumo_launcher.h"
#include "lumo_launcher_helpers.h"
#include "lumo_machine_id.h"
#include "lumo_paths.h"
#include "lumo_registry.h"

namespace {

uint16_t launcher_port() {
    const char* text = std::getenv("LUMO_LAUNCHER_PORT");
    const int port = text != nullptr ? std::atoi(text) : 0;
    return port > 0 && port < 65536 ? static_cast<uint16_t>(port) : 9003;
}

}  // namespace

int main() {
    const sigset_t signals = lumo_block_stop_signals();
    lumo_exit_watcher exit_watcher;
    exit_watcher.start();
    lumo_launcher_config config;
    config.port = launcher_port();
    config.install_dir = lumo_install_location();
    lumo_launcher launcher(config);
    if (launcher.listen() != 0)
        return -1;
    const std::string data_dir = lumo_data_dir();
    lumo_identity_keeper identity;
    if (!data_dir.empty())
        identity.start(data_dir, lumo_load_version_conf(data_dir).web_host);
    lumo_updater_starter updater;
    updater.start(config.install_dir + "LumoUpdate");
    std::thread stopper([&signals, &launcher] {
        int signal = 0;
        sigwait(&signals, &signal);
        launcher.stop();
    });
    launcher.run();
    pthread_kill(stopper.native_handle(), SIGTERM);  // ends the wait when run() ended by itself
    stopper.join();
    updater.stop();
    identity.stop();
    return 0;
}
