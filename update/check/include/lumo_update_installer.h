// Starting the installer of a new version. The command is a setting: the words of a command
// line, run without a shell; "{package}" in a word stands for the package's path, and when no
// word holds it the path is added as the last argument.
#pragma once

#include <string>
#include <vector>

// Installs a Debian package with the system's package tool, asking for the administrator's
// password through polkit.
constexpr const char* kLumoDefaultInstaller = "pkexec apt-get install -y {package}";

// The installer's argument vector for a package (argv[0] first); empty when the command is.
std::vector<std::string> lumo_installer_words(const std::string& command_line,
                                              const std::string& package_path);

// Logs "[new version]:" with the command and starts it detached. 0 when the program really
// runs (then "新版程序运行成功" is logged), -1 when it cannot be started ("[install failed] ...").
int lumo_start_installer(const std::string& command_line, const std::string& package_path);
