// CResConfig: the resource list "res.xml", seven lists of file paths kept between runs.
//
//   <?xml version="1.0" encoding="UTF-8"?>
//   <config version="1.0"><mus><path>/music/a.mp3</path></mus><vid/>...</config>
//
// load() keeps the paths whose files still exist; an unreadable file is restored from the
// backup copy; a file that could not be read is never overwritten by save(). UI thread.
#pragma once

#include <string>
#include <vector>

#include "settings/data_dirs.h"

enum class CResList { mus, vid, pic, clothes, rec_mus, rec_vid, rec_pic };

class CResConfig {
public:
    // dirs gives the file (get_path("res.xml")) and its backup copy; it must outlive this.
    explicit CResConfig(CDataDirs& dirs);

    // Reads the file (creating an empty one when missing). 0, or -1 when neither the file nor
    // its backup copy can be parsed (the lists then stay empty).
    int load();
    // Writes the lists and copies the file to the backup folder; only after a successful load.
    // 0, or -1.
    int save();
    bool loaded() const { return loaded_; }
    const std::string& file_name() const { return file_name_; }

    std::vector<std::string>& list(CResList which);
    const std::vector<std::string>& list(CResList which) const;

private:
    bool create_if_missing();
    bool parse_lists(const std::string& text);

    CDataDirs& dirs_;
    std::string file_name_;
    bool loaded_ = false;
    std::vector<std::string> lists_[7];
};
