/*
 * Finds the updater program and starts it, skipping the start when a process with the same file
 * name already runs.
 */
#include "app/updater.h"

#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <filesystem>

#include "app/trace.h"
#include "lumo_paths.h"
#include "lumo_process.h"

std::string lumo_updater_path() {
    // A variable that is set but empty is returned as it is, and lumo_start_updater then reports
    // failed.
    if (const char* path = std::getenv("LUMO_UPDATE_PATH"))
        return path;
    char current[PATH_MAX];
    if (getcwd(current, sizeof current) == nullptr)
        return "LumoUpdate";
    return lumo_with_slash(current) + "LumoUpdate";
}

CUpdaterStart lumo_start_updater(const std::string& path) {
    if (path.empty())
        return CUpdaterStart::failed;
    // Only the file name is compared, so /opt/a/LumoUpdate and LumoUpdate count as the same
    // process.
    const std::string name = std::filesystem::path(path).filename().string();
    if (lumo_is_process_running(name))
        return CUpdaterStart::already_running;
    if (lumo_start_process(path) != 0) {
        lumo_trace("create process[%s] error:%d", path.c_str(), errno);
        return CUpdaterStart::failed;
    }
    return CUpdaterStart::started;
}
