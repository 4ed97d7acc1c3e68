// Starting outside programs without a window or terminal output, and reaping them.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

// Starts the program at path with no arguments, its standard streams on /dev/null, in the
// background. Returns the process id, or -1 with errno set (ENOENT for a missing program).
pid_t lumo_start_program(const std::string& path);

// The folder of the running executable with a trailing '/', or "./" when it cannot be read.
std::string lumo_executable_dir();

// Children started by one owner; reaps those that have ended so that none stays a zombie.
class lumo_child_list {
public:
    void add(pid_t pid);
    // Collects every child that has ended; the others stay listed. Never blocks.
    void reap();
    size_t running_count() const { return pids_.size(); }

private:
    std::vector<pid_t> pids_;
};
