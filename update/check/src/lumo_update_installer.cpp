/*
 * Turns an installer command line into a program and its arguments with the package path filled
 * in, then starts that program. lumo_installer_words puts the path in place of every "{package}"
 * mark, or appends it as the last word when no word has one. lumo_start_installer logs the joined
 * words, uses the first word as the program and passes the rest as its arguments.
 */
#include "lumo_update_installer.h"

#include <cerrno>
#include <cstring>

#include "lumo_log.h"
#include "lumo_process.h"

namespace {

constexpr const char* kPackageMark = "{package}";

// Joins with single spaces for the log only, so words that hold spaces lose their boundaries in
// the logged text.
std::string joined(const std::vector<std::string>& words) {
    std::string text;
    for (const std::string& word : words)
        text += (text.empty() ? "" : " ") + word;
    return text;
}

}  // namespace

std::vector<std::string> lumo_installer_words(const std::string& command_line,
                                              const std::string& package_path) {
    std::vector<std::string> words = lumo_split_command_line(command_line);
    // An empty command yields no words, and the package path is not added, so the caller sees an
    // empty list and fails.
    if (words.empty())
        return words;
    bool placed = false;
    for (std::string& word : words) {
        const size_t at = word.find(kPackageMark);
        if (at != std::string::npos) {
            word.replace(at, std::strlen(kPackageMark), package_path);
            placed = true;
        }
    }
    if (!placed)
        words.push_back(package_path);
    return words;
}

int lumo_start_installer(const std::string& command_line, const std::string& package_path) {
    std::vector<std::string> words = lumo_installer_words(command_line, package_path);
    debug_info("[new version]:%s", joined(words).c_str());
    if (words.empty()) {
        debug_info("[install failed] no installer command");
        return -1;
    }
    const std::string program = words.front();
    words.erase(words.begin());
    if (lumo_start_process(program, words) != 0) {
        debug_info("[install failed] %s cannot be started: %s", program.c_str(),
                   std::strerror(errno));
        return -1;
    }
    debug_info("新版程序运行成功");
    return 0;
}
