// Starting programs, finding running ones, and opening URLs and folders: the stand-ins for
// WinExec, CreateProcess, ShellExecute and the process list walk.
//
// Programs are started with posix_spawn and an argument vector; nothing ever goes through a
// shell, so arguments may hold blanks, quotes or '$' as they are. A started program inherits no
// descriptor besides standard input, output and error, gets default signal dispositions and an
// empty signal mask. There are no console windows on Linux: "hidden" (SW_HIDE) starts are plain
// starts.
//
// Windows program names keep working: a program name ending in ".exe" that does not exist is
// started without the suffix ("LumoUpdate.exe" starts "LumoUpdate"), and the running-process
// test ignores the suffix too.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

struct lumo_process_options {
    // true: the program runs on its own, in a session of its own (a terminal's hang-up or ^C
    // does not reach it), and is reaped automatically when it ends, so it never lingers as a
    // zombie; its pid is for information only. false: the caller must collect its end with
    // lumo_wait_process.
    bool detached = true;
    // Folder to start in; empty keeps the caller's current directory.
    std::string working_dir;
};

// Starts program `path` with arguments `args` (argv[1] onwards; argv[0] is the path). A path
// without '/' is looked up as WinExec does: the program directory, the current directory, then
// $PATH. Returns 0 and stores the pid in *pid (when not null), or -1 with errno set (ENOENT: no
// such program; EACCES: not executable); callers log "create process[%s] error:%d" with errno.
int lumo_start_process(const std::string& path, const std::vector<std::string>& args = {},
                       const lumo_process_options& options = {}, pid_t* pid = nullptr);

// Starts a command line such as the installer command setting ("msiexec /I "pkg.msi"
// /norestart"): split with lumo_split_command_line, then lumo_start_process.
int lumo_start_command_line(const std::string& command_line,
                            const lumo_process_options& options = {}, pid_t* pid = nullptr);

// Splits a command line into words the way Windows programs do: blanks separate, double quotes
// group (the quotes themselves are dropped), '\"' stands for a quote. No other expansion.
std::vector<std::string> lumo_split_command_line(const std::string& command_line);

// Waits up to timeout_ms (LUMO_INFINITE: without limit) for a process started with
// detached = false. 0 when it ended (*exit_code: its exit code, or minus the number of the
// signal that ended it), 1 on timeout, -1 on error (not a child of the caller).
int lumo_wait_process(pid_t pid, uint32_t timeout_ms, int* exit_code = nullptr);

// Is a process with this executable name running (for this machine, any user whose processes
// can be read)? The name is compared without regard to case and without ".exe" against each
// process's executable file name and the file name of its argv[0]; zombies do not count; the
// calling process counts like any other.
bool lumo_is_process_running(const std::string& exe_name);

// The pids of those processes, in no particular order.
std::vector<pid_t> lumo_find_processes(const std::string& exe_name);

// Opens a URL in the user's browser (ShellExecute "open" of a URL; button 1003 of the main window)
// with xdg-open, started detached. 0 when xdg-open was started (it reports later failures itself),
// -1 when it cannot be started or the URL is empty.
int lumo_open_url(const std::string& url);

// Opens a folder in the file manager (ShellExecute "open" of a folder) with
// xdg-open. -1 also when the folder does not exist.
int lumo_open_folder(const std::string& path);
