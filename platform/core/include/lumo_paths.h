// Where the programs keep their files: the Linux stand-ins for the Windows special folders.
//
// Every folder is returned with a trailing '/', so that file names are appended directly, as the
// Windows code appends them to "...\halvorn\". An empty string means that the folder cannot be
// found or created ("the common application-data folder cannot be found"); errno then
// tells why. All calls are safe from any thread; they read the environment on every call, so a
// test may point them elsewhere with setenv before calling.
#pragma once

#include <sys/types.h>

#include <string>

// The data directory ("common application-data folder" + "\halvorn\"):
// $LUMO_DATA_HOME if set and not empty, else $XDG_DATA_HOME/halvorn/, else
// ~/.local/share/halvorn/. Created with its parents when missing.
std::string lumo_data_dir();

// The backup directory (`CDataDirs`), which the updater also uses for the copy of the
// mission store: data directory + "histroy/" (the original spelling, kept so that both programs
// meet in one folder). Created when missing.
std::string lumo_backup_dir();

// The crash-dump directory: data directory + "dump/". Created when missing.
std::string lumo_dump_dir();

// The system temporary path: $TMPDIR (else /tmp) + "lumo-<uid>/". Created with
// mode 0700; refused (empty) when it exists but is not a folder of this user.
std::string lumo_temp_dir();

// The folder for sockets and other run-time files: $XDG_RUNTIME_DIR when it names an existing
// folder, else lumo_temp_dir().
std::string lumo_runtime_dir();

// The user's configuration folder: $XDG_CONFIG_HOME, else ~/.config/. Not created.
std::string lumo_config_home();

// Full path of the running executable (/proc/self/exe); empty when it cannot be read.
std::string lumo_program_path();

// The program directory (the executable's folder).
std::string lumo_program_dir();

// Makes the program directory the current directory.
// 0, or -1 with errno set.
int lumo_enter_program_dir();

// Creates a folder and its missing parents with the given mode (umask applies). A folder that
// already exists counts as created. 0, or -1 with errno set.
int lumo_make_dirs(const std::string& path, mode_t mode = 0755);

// Appends '/' unless the text is empty or already ends with one.
std::string lumo_with_slash(const std::string& path);
