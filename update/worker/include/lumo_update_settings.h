// The updater's settings file "serverip.ini" in the data folder:
//     [SER_IP]
//     ip=https://www.halvorn.tv/          the server base URL (at most 49 characters are read)
//     [UPDATE]
//     installer=pkexec apt-get install -y {package}   the installer command (no shell)
//     max_download_kib_s=4096             receive-speed limit of the package download (0: none)
//     gift_server_port=8562               the local gift server's port on 127.0.0.1
// A data folder without the file gets a copy of the one beside the program.
#pragma once

#include <cstdint>
#include <string>

// The server base URL when the file has no "ip" key.
constexpr const char* kLumoDefaultServerUrl = "https://www.halvorn.tv/";

struct lumo_update_settings {
    std::string base_url;  // ends with '/'
    std::string installer;
    int64_t max_download_bytes_per_s = 0;
    uint16_t gift_server_port = 8562;
};

// The value of key in [section] of an INI file (GetPrivateProfileString); names compare
// without regard to case, blanks around the value are dropped. False when the file, the section
// or the key is missing.
bool lumo_ini_value(const std::string& path, const std::string& section, const std::string& key,
                    std::string* value);

// Makes sure data_dir holds "serverip.ini" (copied from program_dir, never over an existing
// file) and reads it. 0, or -1 when there is no file or its "ip" is empty (logged).
int lumo_load_update_settings(const std::string& data_dir, const std::string& program_dir,
                              lumo_update_settings* settings);
