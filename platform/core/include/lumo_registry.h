// The registry stand-in: string values under HKEY_CURRENT_USER keys, kept in the text file
// $XDG_CONFIG_HOME/halv/registry.ini (default ~/.config/halv/registry.ini).
//
// The file holds one section per key and one "name=value" line per value:
//     [Software\halv]
//     Location=/opt/lumo/
// Key and value names compare without regard to case, as in the registry; blanks around names
// and values are not kept. In values, a backslash is written "\\", a line feed "\n" and a
// carriage return "\r". Writers replace the file atomically (a new file renamed over the old)
// under an flock, so readers never see half a file and two writers never lose each other's
// values. Any thread, any process.
#pragma once

#include <string>

// The key and value of the install folder.
constexpr const char* LUMO_REG_KEY_HALV = "Software\\halv";
constexpr const char* LUMO_REG_VALUE_LOCATION = "Location";

// The file behind the registry (its folder is not created here).
std::string lumo_registry_path();

// Reads value `name` of `key` ("Software\halv"; '/' counts as '\'). 0 with *data set, or -1
// when the file, the key or the value does not exist.
int lumo_reg_get_string(const std::string& key, const std::string& name, std::string* data);

// Writes value `name` of `key`, creating the file, its folder and the key as needed. 0 or -1.
int lumo_reg_set_string(const std::string& key, const std::string& name, const std::string& data);

// Removes value `name` of `key`. 0 (also when it did not exist) or -1.
int lumo_reg_delete_value(const std::string& key, const std::string& name);

// The install folder: "Location" under "Software\halv" when set and not empty, with a trailing
// '/' added when missing (callers append file names such as "media_param.conf" directly);
// otherwise the program directory.
std::string lumo_install_location();
