/*
 * Starts programs as child processes, waits for them, and finds running processes by executable
 * name, on a POSIX system with /proc. A start first turns the program into a file with
 * resolve_program, which tries the program directory, the current directory and each PATH entry,
 * each with and without a trailing .exe. spawn then runs that file through posix_spawn with a
 * reset signal state and every descriptor above stderr closed. Detached children get a new
 * session, stdin from /dev/null and a background thread that reaps them. Lookup reads
 * /proc/<pid>/stat, exe and cmdline and compares names case-insensitively, ignoring .exe; failures
 * return -1 with errno set.
 */
#include "lumo_process.h"

#include <dirent.h>
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <sstream>
#include <system_error>
#include <thread>

#include "lumo_paths.h"
#include "lumo_platform_util.h"
#include "lumo_thread.h"

extern char** environ;

namespace {

bool ends_with_exe(const std::string& name) {
    // Compared in lower case, so "Tool.EXE" counts as well.
    return name.size() >= 4 && lumo_platform::to_lower(name.substr(name.size() - 4)) == ".exe";
}

std::string without_exe(const std::string& name) {
    return ends_with_exe(name) ? name.substr(0, name.size() - 4) : name;
}

std::string base_name(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// 0 when path is an executable regular file; else -1 with errno.
int check_executable(const std::string& path) {
    struct stat st;
    if (stat(path.c_str(), &st) != 0)
        return -1;
    // A directory or a file without execute permission reports EACCES rather than ENOENT, so
    // resolve_program can keep it as a more telling error than "not found".
    if (!S_ISREG(st.st_mode) || access(path.c_str(), X_OK) != 0) {
        errno = EACCES;
        return -1;
    }
    return 0;
}

// Finds the file to start for `path` (see lumo_start_process); empty with errno when none.
std::string resolve_program(const std::string& path, bool search_program_and_current_dir) {
    std::vector<std::string> candidates;
    // A path that contains a slash is used as given, relative to the current directory. Only a
    // bare name is searched for.
    if (path.find('/') != std::string::npos) {
        candidates.push_back(path);
    } else {
        if (search_program_and_current_dir) {
            candidates.push_back(lumo_program_dir() + path);
            candidates.push_back("./" + path);
        }
        const char* search = std::getenv("PATH");
        // Without PATH a fixed default list is searched. Empty entries, as in "a::b", are skipped
        // rather than taken as the current directory.
        std::istringstream dirs(search != nullptr ? search : "/usr/local/bin:/usr/bin:/bin");
        std::string dir;
        while (std::getline(dirs, dir, ':')) {
            if (!dir.empty())
                candidates.push_back(lumo_with_slash(dir) + path);
        }
    }
    // The final errno is ENOENT unless some candidate existed but could not be run, in which case
    // the first such error is kept. For example, a directory named "tool" on PATH yields EACCES.
    int first_error = ENOENT;
    for (const std::string& candidate : candidates) {
        // Each candidate is tried as written and then without a .exe suffix, so a request for
        // "tool.exe" also finds "tool". For a name without .exe, both tries are the same file.
        for (const std::string& file : {candidate, without_exe(candidate)}) {
            if (check_executable(file) == 0)
                return file;
            if (errno != ENOENT && first_error == ENOENT)
                first_error = errno;
        }
    }
    // An empty name would make each candidate a bare directory and report EACCES, so it is
    // reported as ENOENT instead.
    errno = path.empty() ? ENOENT : first_error;
    return std::string();
}

// Collects the end of a detached child so that it never stays a zombie.
void reap_in_background(pid_t pid) {
    try {
        // The thread blocks in waitpid until the child ends. It is detached, so nothing joins it.
        std::thread([pid] {
            pthread_setname_np(pthread_self(), "proc-reap");
            int status = 0;
            lumo_platform::retry_eintr([&] { return waitpid(pid, &status, 0); });
        }).detach();
    } catch (const std::system_error&) {
        // No thread: the child becomes a zombie until this process ends; nothing else breaks.
    }
}

int spawn(const std::string& file, const std::vector<std::string>& args,
          const lumo_process_options& options, pid_t* pid_out) {
    std::vector<char*> argv;
    // argv[0] is the resolved file, not the name the caller passed.
    argv.push_back(const_cast<char*>(file.c_str()));
    for (const std::string& arg : args)
        argv.push_back(const_cast<char*>(arg.c_str()));
    // posix_spawn requires argv to end with a null pointer.
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attr;
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_init(&attr);
    if (options.detached) {
        posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    }
    if (!options.working_dir.empty()) {
        posix_spawn_file_actions_addchdir_np(&actions, options.working_dir.c_str());
    }
    // Only stdin, stdout and stderr are inherited. Every higher descriptor is closed in the child.
    posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1);
    sigset_t no_signals, all_signals;
    sigemptyset(&no_signals);
    sigfillset(&all_signals);
    // The child starts with no blocked signals and every signal at its default action, whatever
    // this process has masked or ignored.
    posix_spawnattr_setsigmask(&attr, &no_signals);
    posix_spawnattr_setsigdefault(&attr, &all_signals);
    short flags = POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF;
    if (options.detached)
        flags |= POSIX_SPAWN_SETSID;
    posix_spawnattr_setflags(&attr, flags);

    pid_t pid = -1;
    // The child inherits this process's environment. posix_spawn returns its error code instead of
    // setting errno, hence the copy below.
    const int rc = posix_spawn(&pid, file.c_str(), &actions, &attr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    if (rc != 0) {
        errno = rc;
        return -1;
    }
    // A detached pid is reaped by the background thread, so the caller cannot usefully wait on it.
    // Other children are left for lumo_wait_process.
    if (options.detached)
        reap_in_background(pid);
    if (pid_out != nullptr)
        *pid_out = pid;
    return 0;
}

std::string read_small_file(const std::string& path) {
    std::string text;
    lumo_platform::read_text_file(path, &text);
    return text;
}

// Name candidates of /proc/<pid>, or false for a zombie or a vanished process.
bool process_names(const std::string& proc_dir, std::vector<std::string>* names) {
    const std::string stat = read_small_file(proc_dir + "/stat");
    const size_t open = stat.find('(');
    const size_t close = stat.rfind(')');
    // The stat line is "pid (comm) state ...". comm may itself contain spaces or parentheses, so
    // the last ')' is used and the state letter sits two characters after it. For example, in "123
    // (a b) S 1" the ')' is at 8 and the state 'S' is at 10.
    if (open == std::string::npos || close == std::string::npos || close + 2 >= stat.size()) {
        return false;
    }
    const char state = stat[close + 2];
    if (state == 'Z' || state == 'X')
        return false;
    char target[PATH_MAX];
    // readlink does not add a terminator, so only length bytes are used. It fails for processes
    // this user cannot inspect, which then have no exe name.
    const ssize_t length = readlink((proc_dir + "/exe").c_str(), target, sizeof target - 1);
    if (length > 0) {
        std::string exe(target, static_cast<size_t>(length));
        static const std::string kDeleted = " (deleted)";
        // The kernel appends " (deleted)" when the executable file has been removed or replaced;
        // that suffix is stripped.
        if (exe.size() > kDeleted.size() &&
            exe.compare(exe.size() - kDeleted.size(), kDeleted.size(), kDeleted) == 0) {
            exe.erase(exe.size() - kDeleted.size());
        }
        names->push_back(base_name(exe));
    }
    const std::string cmdline = read_small_file(proc_dir + "/cmdline");
    // cmdline holds the arguments separated by NUL bytes, so the text up to the first NUL is
    // argv[0]. It is empty for kernel threads.
    const std::string argv0 = cmdline.substr(0, cmdline.find('\0'));
    if (!argv0.empty())
        names->push_back(base_name(argv0));
    if (names->empty())
        names->push_back(stat.substr(open + 1, close - open - 1));  // comm
    return true;
}

}  // namespace

int lumo_start_process(const std::string& path, const std::vector<std::string>& args,
                       const lumo_process_options& options, pid_t* pid) {
    // true also searches the program directory and the current directory before PATH.
    const std::string file = resolve_program(path, true);
    if (file.empty())
        return -1;
    return spawn(file, args, options, pid);
}

int lumo_start_command_line(const std::string& command_line, const lumo_process_options& options,
                            pid_t* pid) {
    // The first word is the program and the rest are its arguments.
    std::vector<std::string> words = lumo_split_command_line(command_line);
    if (words.empty()) {
        errno = ENOENT;
        return -1;
    }
    const std::string program = words.front();
    words.erase(words.begin());
    return lumo_start_process(program, words, options, pid);
}

// Spaces and tabs outside double quotes separate words; quotes toggle quoting and are dropped; \"
// gives a literal quote; other backslashes are kept; an unclosed quote runs to the end. For
// example, run "a b" c\"d "" splits into run, a b, c"d and an empty word.
std::vector<std::string> lumo_split_command_line(const std::string& command_line) {
    std::vector<std::string> words;
    std::string word;
    bool in_word = false;
    bool quoted = false;
    for (size_t i = 0; i < command_line.size(); ++i) {
        const char c = command_line[i];
        if (c == '\\' && i + 1 < command_line.size() && command_line[i + 1] == '"') {
            word += '"';
            in_word = true;
            ++i;
        } else if (c == '"') {
            quoted = !quoted;
            // Setting in_word here is what lets "" produce an empty word.
            in_word = true;
        } else if ((c == ' ' || c == '\t') && !quoted) {
            if (in_word)
                words.push_back(word);
            word.clear();
            in_word = false;
        } else {
            word += c;
            in_word = true;
        }
    }
    if (in_word)
        words.push_back(word);
    return words;
}

int lumo_wait_process(pid_t pid, uint32_t timeout_ms, int* exit_code) {
    if (pid <= 0) {
        errno = ECHILD;
        return -1;
    }
    int status = 0;
    const uint64_t start_ms = lumo_platform::monotonic_ms();
    for (;;) {
        // An infinite timeout blocks in waitpid. Otherwise it polls with WNOHANG every 5 ms and
        // returns 1 once the time is up; a timeout of 0 polls exactly once.
        const int options = timeout_ms == LUMO_INFINITE ? 0 : WNOHANG;
        const pid_t done =
            lumo_platform::retry_eintr([&] { return waitpid(pid, &status, options); });
        if (done < 0)
            return -1;
        // Under WNOHANG, waitpid returns 0 while the child is still running.
        if (done == pid)
            break;
        if (lumo_platform::monotonic_ms() - start_ms >= timeout_ms)
            return 1;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    if (exit_code != nullptr) {
        *exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
    }
    return 0;
}

std::vector<pid_t> lumo_find_processes(const std::string& exe_name) {
    std::vector<pid_t> found;
    // "/opt/Tool.exe" and "tool" both reduce to "tool".
    const std::string wanted = lumo_platform::to_lower(without_exe(base_name(exe_name)));
    if (wanted.empty())
        return found;
    DIR* proc = opendir("/proc");
    if (proc == nullptr)
        return found;
    while (dirent* entry = readdir(proc)) {
        char* end = nullptr;
        const long pid = std::strtol(entry->d_name, &end, 10);
        // Only all-digit entries of /proc are processes.
        if (pid <= 0 || *end != '\0')
            continue;
        std::vector<std::string> names;
        // Processes that ended between readdir and the reads, or that are zombies, are skipped.
        if (!process_names(std::string("/proc/") + entry->d_name, &names))
            continue;
        for (const std::string& name : names) {
            if (lumo_platform::to_lower(without_exe(name)) == wanted) {
                found.push_back(static_cast<pid_t>(pid));
                // The break adds each pid at most once, even when several of its names match.
                break;
            }
        }
    }
    closedir(proc);
    return found;
}

bool lumo_is_process_running(const std::string& exe_name) {
    return !lumo_find_processes(exe_name).empty();
}

int lumo_open_url(const std::string& url) {
    if (url.empty()) {
        errno = EINVAL;
        return -1;
    }
    // For the opener, only PATH is searched.
    const std::string opener = resolve_program("xdg-open", false);
    if (opener.empty())
        return -1;
    return spawn(opener, {url}, lumo_process_options{}, nullptr);
}

int lumo_open_folder(const std::string& path) {
    struct stat st;
    if (path.empty()) {
        errno = ENOENT;
        return -1;
    }
    if (stat(path.c_str(), &st) != 0)
        return -1;
    if (!S_ISDIR(st.st_mode)) {
        errno = ENOTDIR;
        return -1;
    }
    // A folder is handed to the same opener as a URL.
    return lumo_open_url(path);
}
