// CDataDirs: where the data files live and how they are found or restored.
//
// The data folder holds "Config.ini" and "res.xml"; its "histroy/" sub-folder keeps their
// backup copies; the program folder may ship default copies under the same names. UI thread.
#pragma once

#include <string>

class CDataDirs {
public:
    // Folders with or without a trailing "/".
    CDataDirs(std::string data_dir, std::string backup_dir, std::string program_dir);
    // The platform's folders (created when missing).
    static CDataDirs from_platform();

    const std::string& data_dir() const { return data_dir_; }
    const std::string& backup_dir() const { return backup_dir_; }
    const std::string& program_dir() const { return program_dir_; }

    // Full path of a data file in the data folder: the file there; else restored from the
    // backup copy, or from the program folder's copy through the backup folder; else "".
    std::string get_path(const std::string& name);
    // Copies the data folder's file to the backup folder (restore false) or back (restore
    // true), replacing the target. True on success.
    bool backup(const std::string& name, bool restore) const;

private:
    void make_folders();

    std::string data_dir_;
    std::string backup_dir_;
    std::string program_dir_;
    bool folders_made_ = false;
};
