// Starting the updater LumoUpdate at start-up.
#pragma once

#include <string>

// The updater program: $LUMO_UPDATE_PATH when set (an empty value starts none), else
// "LumoUpdate" in the current folder (the program folder at start-up).
std::string lumo_updater_path();

enum class CUpdaterStart { started, already_running, failed };

// Starts the updater unless a process of its name (the file name of `path`) runs already. A
// failed start is logged as "create process[%s] error:%d".
CUpdaterStart lumo_start_updater(const std::string& path);
