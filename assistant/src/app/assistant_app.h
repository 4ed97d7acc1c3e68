// ClumoAssistantApp: the life of the program from start to end.
//
// Start-up, in order: one instance per user ("Global\lumo_one"; a second start ends at once
// with exit code 0), the program folder as the current folder, crash reports into the data
// folder's "dump/", the exit watcher on "Global\lumo_exit", the command line, the updater and
// the wait for its version check, the resource list and the settings, then the main window,
// which creates the service. Shutdown: the main window ends (tray "退出" or the exit event),
// the resource list is saved, the service stops.
//
// The stores of the panels are members here and are loaded in load_stores() and saved in
// save_stores(), so that they outlive every window. UI thread.
#pragma once

#include <QObject>
#include <atomic>
#include <memory>

#include "app/command_line.h"
#include "app/exit_watcher.h"
#include "bridge/service_bridge.h"
#include "lumo_named_object.h"
#include "panels/res_sqlite.h"
#include "settings/data_dirs.h"
#include "settings/ini_config.h"
#include "settings/res_config.h"
#include "stores/mus_history.h"

class ClumoAssistantDlg;

class ClumoAssistantApp : public QObject {
    Q_OBJECT
public:
    // The version text of the crash report names: "(V<major>.<minor>.<patch>.0)".
    static constexpr const char* kVersionText = "(V" LUMO_PROGRAM_VERSION ".0)";
    // How long an exit request of the updater waits for the orderly end.
    static constexpr uint32_t kExitDeadlineMs = 10000;

    ClumoAssistantApp();
    ~ClumoAssistantApp() override;

    // Runs the program (a QApplication must exist); returns the process exit code.
    int run(int argc, const char* const* argv);

private:
    bool take_instance();
    bool install_crash_reports();
    bool wait_for_updater();
    void load_stores();
    void save_stores();
    void run_main_window();
    void on_exit_event();

    lumo_named_event one_instance_;
    CCommandLine command_line_;
    CServiceBridge bridge_;
    CDataDirs dirs_;
    CResConfig resources_;
    CIniConfig settings_;
    CMusHistory music_history_;
    CResSqlite recordings_;
    CExitWatcher exit_watcher_;
    std::atomic<bool> exit_requested_{false};
};
