// CAR_DIY: the presenter's own background videos, kept in the store "myar" of the data folder
// (table ar: id, thumbnail, video, md5), in the order they were added (so that the own list
// keeps its indexes across restarts and a stored choice names the same video). A video is known by
// the MD5 of its contents, so the same file added twice is stored once. Values are bound, so any
// path is stored and found exactly. With an empty store path every operation does nothing and
// "exists" answers true (nothing gets added). UI thread.
#pragma once

#include <string>
#include <vector>

#include "stores/store_file.h"

// One own video.
struct CARItem {
    std::string thumbnail;
    std::string video;
    std::string md5;
};

class CAR_DIY {
public:
    explicit CAR_DIY(std::string store_path);

    // Creates the table when missing and reads every row, oldest first.
    bool load();
    // The rows read by the last load.
    const std::vector<CARItem>& items() const { return items_; }

    // True when a video with this MD5 is stored (or the store is not available).
    bool exists(const std::string& md5) const;
    bool add(const CARItem& item);
    bool remove(const std::string& md5);
    bool clear();

private:
    bool usable() const;

    CStoreFile store_;
    std::vector<CARItem> items_;
};
