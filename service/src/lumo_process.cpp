/*
 * Starts helper programs detached from the service's terminal and keeps their process ids, so that
 * ended children are collected without blocking. lumo_executable_dir finds the running binary's
 * folder through /proc/self/exe.
 */
#include "lumo_process.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>

extern char** environ;

pid_t lumo_start_program(const std::string& path) {
    // A missing or non-executable file fails before any spawn, with errno left as access set it.
    if (access(path.c_str(), X_OK) != 0)
        return -1;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Descriptors 0, 1 and 2 are reopened on /dev/null in the child, read-only for input and
    // write-only for output.
    for (int fd = 0; fd <= 2; ++fd) {
        posix_spawn_file_actions_addopen(&actions, fd, "/dev/null", fd == 0 ? O_RDONLY : O_WRONLY,
                                         0);
    }
    pid_t pid = -1;
    char* argv[] = {const_cast<char*>(path.c_str()), nullptr};
    const int rc = posix_spawn(&pid, path.c_str(), &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) {
        // posix_spawn returns its error instead of setting errno, so it is copied there for the
        // caller.
        errno = rc;
        return -1;
    }
    return pid;
}

std::string lumo_executable_dir() {
    char path[PATH_MAX];
    // readlink does not terminate the text; the returned length alone builds the string.
    const ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
    if (length <= 0)
        return "./";
    const std::string program(path, static_cast<size_t>(length));
    // Keeps everything up to the last '/', e.g. "/opt/app/lumo" gives "/opt/app/"; with no '/' at
    // all, npos+1 wraps to 0 and the result is empty.
    return program.substr(0, program.rfind('/') + 1);
}

void lumo_child_list::add(pid_t pid) {
    pids_.push_back(pid);
}

void lumo_child_list::reap() {
    // With WNOHANG, waitpid returns 0 for a child still running, which stays listed; an ended
    // child's pid or -1 (not a child) removes the entry.
    pids_.erase(std::remove_if(pids_.begin(), pids_.end(),
                               [](pid_t pid) { return waitpid(pid, nullptr, WNOHANG) != 0; }),
                pids_.end());
}
