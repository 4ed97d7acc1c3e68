/*
 * Resolves the folders the program uses and returns each with a trailing '/', or an empty string
 * on failure. The data folder comes from LUMO_DATA_HOME, then XDG_DATA_HOME, then
 * HOME/.local/share plus a fixed subfolder; the backup and dump folders sit inside it, and all
 * three are created on demand. The temp folder is a per-user folder under TMPDIR or /tmp that must
 * belong to the effective user and be closed to others. The runtime folder falls back to it. The
 * executable's path comes from /proc/self/exe.
 */
#include "lumo_paths.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>

namespace {

std::string env_value(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr ? std::string(value) : std::string();
}

// HOME wins; otherwise the passwd entry of the real user id is used.
std::string home_dir() {
    std::string home = env_value("HOME");
    if (!home.empty())
        return lumo_with_slash(home);
    struct passwd pw;
    struct passwd* found = nullptr;
    char buffer[4096];
    // getpwuid_r returns 0 with found left null when no entry exists, hence both checks.
    if (getpwuid_r(getuid(), &pw, buffer, sizeof buffer, &found) == 0 && found != nullptr) {
        return lumo_with_slash(found->pw_dir);
    }
    return std::string();
}

// Creates path (and parents) and returns it, or empty when that fails.
std::string created(const std::string& path, mode_t mode = 0755) {
    if (path.empty())
        return path;
    return lumo_make_dirs(path, mode) == 0 ? path : std::string();
}

bool is_directory(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace

std::string lumo_with_slash(const std::string& path) {
    // An empty path stays empty instead of becoming "/".
    if (path.empty() || path.back() == '/')
        return path;
    return path + '/';
}

// Creates each prefix in turn: "/a/b/c" tries "/a", "/a/b" and "/a/b/c". EEXIST is accepted at
// every step, so the final check makes sure the path is a directory and not some other file.
int lumo_make_dirs(const std::string& path, mode_t mode) {
    if (path.empty()) {
        errno = ENOENT;
        return -1;
    }
    std::string partial;
    size_t pos = 0;
    while (pos != std::string::npos) {
        // Searching from pos + 1 keeps a leading '/' from ending its own component. Once find
        // gives npos, substr takes the whole path and the loop ends after that pass.
        pos = path.find('/', pos + 1);
        partial = path.substr(0, pos);
        if (partial.empty() || partial == "/")
            continue;
        if (mkdir(partial.c_str(), mode) != 0 && errno != EEXIST)
            return -1;
    }
    if (!is_directory(path)) {
        errno = ENOTDIR;
        return -1;
    }
    return 0;
}

std::string lumo_data_dir() {
    // LUMO_DATA_HOME is used as given, without the fixed subfolder.
    std::string dir = env_value("LUMO_DATA_HOME");
    if (dir.empty()) {
        std::string data_home = env_value("XDG_DATA_HOME");
        if (data_home.empty()) {
            std::string home = home_dir();
            if (home.empty())
                return std::string();
            data_home = home + ".local/share";
        }
        dir = lumo_with_slash(data_home) + "halvorn";
    }
    return created(lumo_with_slash(dir));
}

std::string lumo_backup_dir() {
    std::string data = lumo_data_dir();
    return data.empty() ? data : created(data + "histroy/");
}

std::string lumo_dump_dir() {
    std::string data = lumo_data_dir();
    return data.empty() ? data : created(data + "dump/");
}

std::string lumo_temp_dir() {
    std::string base = env_value("TMPDIR");
    if (base.empty())
        base = "/tmp";
    const std::string dir = lumo_with_slash(base) + "lumo-" + std::to_string(geteuid()) + "/";
    // The base is created with mode 0755 if it is missing. The per-user folder gets 0700, lstat
    // keeps a symbolic link from passing as the folder, and a folder owned by anyone else fails
    // with EACCES.
    if (lumo_make_dirs(lumo_with_slash(base), 0755) != 0)
        return std::string();
    if (mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST)
        return std::string();
    struct stat st;
    if (lstat(dir.c_str(), &st) != 0)
        return std::string();
    if (!S_ISDIR(st.st_mode) || st.st_uid != geteuid()) {
        errno = EACCES;
        return std::string();
    }
    // A folder that exists with group or other bits set is tightened to 0700.
    if ((st.st_mode & 0077) != 0 && chmod(dir.c_str(), 0700) != 0)
        return std::string();
    return dir;
}

std::string lumo_runtime_dir() {
    std::string dir = env_value("XDG_RUNTIME_DIR");
    // XDG_RUNTIME_DIR is used only when it names an existing directory; otherwise the temp folder
    // is used.
    if (!dir.empty() && is_directory(dir))
        return lumo_with_slash(dir);
    return lumo_temp_dir();
}

std::string lumo_config_home() {
    std::string dir = env_value("XDG_CONFIG_HOME");
    if (!dir.empty())
        return lumo_with_slash(dir);
    std::string home = home_dir();
    return home.empty() ? home : home + ".config/";
}

std::string lumo_program_path() {
    char buffer[PATH_MAX];
    // readlink does not add a terminator, so the returned length sets the string size.
    const ssize_t length = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    if (length <= 0)
        return std::string();
    return std::string(buffer, static_cast<size_t>(length));
}

std::string lumo_program_dir() {
    const std::string path = lumo_program_path();
    const size_t slash = path.rfind('/');
    // Keeps the trailing slash: "/opt/x/bin" gives "/opt/x/".
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// Fails with ENOENT when the program path is unknown; otherwise chdir's result and errno pass
// through.
int lumo_enter_program_dir() {
    const std::string dir = lumo_program_dir();
    if (dir.empty()) {
        errno = ENOENT;
        return -1;
    }
    return chdir(dir.c_str());
}
