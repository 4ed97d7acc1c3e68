/*
 * Resolves the full path of a data file. It uses the data folder's copy when there is one;
 * otherwise it restores the file from the backup folder, first filling the backup folder from the
 * program folder's copy when needed. backup copies a file between the data and backup folders in
 * either direction. Both folders are created once, on the first get_path.
 */
#include "settings/data_dirs.h"

#include <unistd.h>

#include <filesystem>

#include "app/trace.h"
#include "lumo_paths.h"

namespace {

bool is_file(const std::string& path) {
    std::error_code ignored;
    return std::filesystem::is_regular_file(path, ignored);
}

// Counts as success only when copy_file reports a copy and sets no error. An existing target is
// replaced.
bool copy_over(const std::string& from, const std::string& to) {
    std::error_code error;
    return std::filesystem::copy_file(from, to, std::filesystem::copy_options::overwrite_existing,
                                      error) &&
           !error;
}

}  // namespace

CDataDirs::CDataDirs(std::string data_dir, std::string backup_dir, std::string program_dir)
    : data_dir_(lumo_with_slash(data_dir)),
      backup_dir_(lumo_with_slash(backup_dir)),
      program_dir_(lumo_with_slash(program_dir)) {}

CDataDirs CDataDirs::from_platform() {
    const std::string data = lumo_data_dir();
    // When there is no data folder, the backup folder is empty too.
    return CDataDirs(data, data.empty() ? std::string() : data + "histroy/", lumo_program_dir());
}

// Creates both folders once; a failure is logged and start-up goes on after a pause.
void CDataDirs::make_folders() {
    if (folders_made_)
        return;
    // The flag is set before trying, so a failed creation is not retried on later calls. The
    // backup folder is not tried when the data folder fails.
    folders_made_ = true;
    const char* failure = nullptr;
    if (data_dir_.empty())
        failure = "CSIDL_COMMON_APPDATA get path failed\n";
    else if (lumo_make_dirs(data_dir_) != 0)
        failure = "LumoAssistant create failed\n";
    else if (lumo_make_dirs(backup_dir_) != 0)
        failure = "histroy create failed\n";
    if (failure != nullptr) {
        lumo_trace("%s", failure);
        sleep(1);
    }
}

std::string CDataDirs::get_path(const std::string& name) {
    make_folders();
    std::string path;
    const std::string data_file = data_dir_ + name;
    const std::string backup_file = backup_dir_ + name;
    // Example: a file missing from the data and backup folders but present in the program folder
    // is copied to backup, then to data, and the data path is returned. If any copy fails, the
    // result is "".
    if (is_file(data_file)) {
        path = data_file;
    } else if ((is_file(backup_file) ||
                (is_file(program_dir_ + name) && copy_over(program_dir_ + name, backup_file))) &&
               copy_over(backup_file, data_file)) {
        path = data_file;
    }
    lumo_trace("get_path: %s \n", path.c_str());
    return path;
}

bool CDataDirs::backup(const std::string& name, bool restore) const {
    const std::string data_file = data_dir_ + name;
    const std::string backup_file = backup_dir_ + name;
    const bool copied =
        restore ? copy_over(backup_file, data_file) : copy_over(data_file, backup_file);
    if (!copied)
        lumo_trace("config file [backup failed]\n");
    return copied;
}
