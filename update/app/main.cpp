// LumoUpdate: keeps the assistant up to date (version check, download, MD5 check, installer) and
// runs the tasks beside it (lumo_update_task.h). Usually started hidden by the assistant and the
// launcher; "--show-wnd" or "-L" shows the feature tour, "--speed N" or "-S N" is logged only.
// Ends when "Global\lumo_exit" is set (exit code 0), on SIGTERM or SIGINT, or when a second
// copy finds the first one running (exit code 0 at once).
#include <signal.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <QApplication>
#include <QSocketNotifier>
#include <cstdlib>
#include <cstring>
#include <string>

#include "lumo_exit_watcher.h"
#include "lumo_log.h"
#include "lumo_named_object.h"
#include "lumo_paths.h"
#include "lumo_update_asker_qt.h"
#include "lumo_update_window.h"
#include "lumo_update_worker.h"

namespace {

struct updater_options {
    bool show_window = false;
    int speed = 0;
};

updater_options read_arguments(int argc, char** argv) {
    updater_options options;
    for (int i = 0; i < argc; ++i) {
        debug_info("arg[%d]:\t%s", i, argv[i]);
        if (std::strcmp(argv[i], "--show-wnd") == 0 || std::strcmp(argv[i], "-L") == 0) {
            options.show_window = true;
        } else if ((std::strcmp(argv[i], "--speed") == 0 || std::strcmp(argv[i], "-S") == 0) &&
                   i + 1 < argc) {
            options.speed = std::atoi(argv[i + 1]);
            debug_info(" %d", options.speed);
        }
    }
    return options;
}

bool has_display() {
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) {
        const char* value = std::getenv(name);
        if (value != nullptr && *value != '\0')
            return true;
    }
    return false;
}

// Without a display nobody can be asked: an update that is not forced waits.
class unattended_asker : public lumo_update_asker {
public:
    bool ask_install() override {
        debug_info("[update] no display to ask whether to install");
        return false;
    }
    void tell_damaged_package() override {}
};

// SIGTERM and SIGINT, blocked in every thread and read through a signalfd.
int stop_signal_fd() {
    const sigset_t set = lumo_block_stop_signals();
    return signalfd(-1, &set, SFD_CLOEXEC);
}

int run_with_window(int argc, char** argv, const updater_options& options,
                    const lumo_update_settings& settings, const std::string& data_dir,
                    int signal_fd) {
    QApplication app(argc, argv);
    CUpdateAsker asker;
    lumo_update_worker worker(settings, data_dir, lumo_program_dir(), asker);
    if (worker.prepare() != 0)
        return 1;
    ClumoUpdateDlg window;
    if (worker.start() != 0)
        return 1;
    if (options.show_window)
        window.show();
    QSocketNotifier stop(signal_fd, QSocketNotifier::Read);
    QObject::connect(&stop, &QSocketNotifier::activated, &app, &QApplication::quit);
    app.setQuitOnLastWindowClosed(false);
    app.exec();
    asker.cancel();
    worker.stop();
    return 0;
}

int run_without_window(const lumo_update_settings& settings, const std::string& data_dir,
                       int signal_fd) {
    unattended_asker asker;
    lumo_update_worker worker(settings, data_dir, lumo_program_dir(), asker);
    if (worker.prepare() != 0 || worker.start() != 0)
        return 1;
    signalfd_siginfo info;
    while (read(signal_fd, &info, sizeof info) < 0 && errno == EINTR) {
    }
    worker.stop();
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    // A file-size limit makes a write fail (a download then waits for the next cycle) instead
    // of ending the program.
    signal(SIGXFSZ, SIG_IGN);
    const int signal_fd = stop_signal_fd();
    lumo_named_event one_instance;
    if (one_instance.open_or_create("Global\\lumo_one_update", true, false) !=
        lumo_open_result::created)
        return 0;
    lumo_exit_watcher exit_watcher;
    exit_watcher.start();
    if (lumo_enter_program_dir() == 0)
        debug_info("LumoUpdate work dir: %s", lumo_program_dir().c_str());
    const std::string data_dir = lumo_data_dir();
    if (data_dir.empty()) {
        debug_info("[get appdata path failed]");
        return 1;
    }
    vfs_log_init((data_dir + "LumoUpdate.log").c_str());
    lumo_update_settings settings;
    if (lumo_load_update_settings(data_dir, lumo_program_dir(), &settings) != 0)
        return 1;
    const updater_options options = read_arguments(argc, argv);
    if (has_display())
        return run_with_window(argc, argv, options, settings, data_dir, signal_fd);
    if (options.show_window)
        debug_info("[no display: the window is not shown]");
    return run_without_window(settings, data_dir, signal_fd);
}
