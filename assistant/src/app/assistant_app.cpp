/*
 * Drives the program from start to end. run() takes the single-instance object, moves into the
 * program folder, installs crash reports, starts the exit watcher, waits for the updater, loads
 * the stores and runs the main window's loop, then saves and stops the service. A step that fails,
 * or finds another instance, ends run() with 0. The watcher thread reaches the UI thread only
 * through a queued call to on_exit_event, which sets exit_requested_ so that later steps skip
 * their event loops.
 */
#include "app/assistant_app.h"

#include <unistd.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <climits>

#include "app/login_dlg.h"
#include "app/trace.h"
#include "app/updater.h"
#include "lumo_crash_report.h"
#include "lumo_paths.h"
#include "panels/ar_switch.h"
#include "panels/mus_wnd.h"
#include "panels/spe_wnd.h"
#include "panels/vid_wnd.h"
#include "ui/main_dlg.h"

namespace {
constexpr const char* kInstanceName = "Global\\lumo_one";
constexpr const char* kDumpPrefix = "lumoweb";
}  // namespace

// When the platform gives no data folder, music_history_ gets an empty path rather than the bare
// name "mus".
ClumoAssistantApp::ClumoAssistantApp()
    : dirs_(CDataDirs::from_platform()),
      resources_(dirs_),
      settings_(dirs_.data_dir()),
      music_history_(dirs_.data_dir().empty() ? std::string() : dirs_.data_dir() + "mus") {}

ClumoAssistantApp::~ClumoAssistantApp() {
    exit_watcher_.stop();
}

int ClumoAssistantApp::run(int argc, const char* const* argv) {
    // The command line is parsed first so that the trace switch holds for every later line, the
    // instance check included.
    command_line_ = CCommandLine::parse(argc, argv);
    lumo_trace_enable(command_line_.trace);
    if (!take_instance())
        return 0;
    // A failed change of folder is only logged, and start-up goes on in the current folder.
    if (lumo_enter_program_dir() != 0) {
        lumo_trace("SetCurrentDirectory failed\n");
        lumo_trace("error code : %d\n", errno);
    }
    char current[PATH_MAX];
    lumo_trace("current dir: %s\n", getcwd(current, sizeof current) ? current : "");
    if (!install_crash_reports())
        return 0;
    // The callback runs on the watcher thread, so it only queues on_exit_event onto this object's
    // thread, where QCoreApplication::exit can end the loop that is running.
    exit_watcher_.start(
        [this] {
            QMetaObject::invokeMethod(this, &ClumoAssistantApp::on_exit_event,
                                      Qt::QueuedConnection);
        },
        kExitDeadlineMs);
    // The exit event also ends the update wait, so exit_requested_ is checked here to keep the
    // program from going on to the stores and the main window.
    if (!wait_for_updater() || exit_requested_)
        return 0;
    load_stores();
    run_main_window();
    save_stores();
    bridge_.stop();
    lumo_trace("ended\n");
    return 0;
}

bool ClumoAssistantApp::take_instance() {
    // Only the call that creates the named object counts as the first instance; finding an
    // existing one, or any other result, ends start-up.
    const lumo_open_result opened = one_instance_.open_or_create(kInstanceName, true, false);
    if (opened != lumo_open_result::created) {
        lumo_trace("another instance runs (%s), ending\n", kInstanceName);
        return false;
    }
    return true;
}

bool ClumoAssistantApp::install_crash_reports() {
    const std::string dump_dir = lumo_dump_dir();
    if (dump_dir.empty())
        return false;
    lumo_install_crash_handler(dump_dir, kDumpPrefix, kVersionText);
    return true;
}

// Starts the updater and waits for its version check. False when the program should end.
bool ClumoAssistantApp::wait_for_updater() {
    // No updater, no answer: start-up goes on at once.
    if (lumo_start_updater(lumo_updater_path()) == CUpdaterStart::failed)
        return true;
    CLoginDlg wait;
    // Both go_on and no_answer let start-up continue; only end_program stops it.
    return wait.wait() != CUpdateWait::end_program;
}

void ClumoAssistantApp::load_stores() {
    if (resources_.load() != 0) {
        lumo_trace("音乐等资源加载失败");
        sleep(1);
    }
    std::string config = dirs_.get_path("Config.ini");
    if (config.empty())
        config = dirs_.data_dir() + "Config.ini";
    settings_.load(config);
    music_history_.load();
    // A recording does not outlive the program: its keys start empty.
    settings_.set_text(CIniText::recording_path, std::string());
    settings_.set(CIniKey::recording_time, 0);
    recordings_.load(dirs_.data_dir());
}

void ClumoAssistantApp::save_stores() {
    resources_.save();
}

void ClumoAssistantApp::run_main_window() {
    ClumoAssistantDlg window(bridge_, settings_);
    QEventLoop loop;
    connect(&window, &ClumoAssistantDlg::ended, &loop, &QEventLoop::quit);
    window.set_panel(ClumoAssistantDlg::Tab::music, new CMusWnd(window, music_history_));
    lumo_add_ar_panels(window, dirs_.data_dir());
    bridge_.create();
    window.effects().start_resources();
    window.set_panel(ClumoAssistantDlg::Tab::recordings, new CVidWnd(window, recordings_));
    if (command_line_.show)
        window.show();
    lumo_trace("main window %s\n", command_line_.show ? "shown" : "hidden");
    // An exit event that was already handled has set the flag, so the loop is not entered at all.
    if (!exit_requested_)
        loop.exec();
    window.reset_routine();
}

void ClumoAssistantApp::on_exit_event() {
    exit_requested_ = true;
    // Ends every event loop that runs: the update wait, a message box, the main loop.
    QCoreApplication::exit(0);
}
