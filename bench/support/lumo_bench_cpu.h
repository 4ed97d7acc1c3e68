// Benchmark helper: the CPU time of a peer program run as a shell command.
#pragma once

#include <sys/resource.h>

#include <cstdlib>
#include <string>

namespace lumo_bench {

// CPU seconds (user + system) of the processes of a shell command the benchmark builds itself;
// -1 when the command failed.
inline double command_cpu_seconds(const std::string& command) {
    auto seconds = [](const timeval& t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; };
    rusage before{}, after{};
    getrusage(RUSAGE_CHILDREN, &before);
    if (std::system(command.c_str()) != 0)
        return -1;
    getrusage(RUSAGE_CHILDREN, &after);
    return seconds(after.ru_utime) - seconds(before.ru_utime) + seconds(after.ru_stime) -
           seconds(before.ru_stime);
}

}  // namespace lumo_bench
