// CMusHistory: the presenter's song list, kept in the store "mus" of the data folder (table
// mus_history, one row per song path) so that it survives restarts.
//
// The in-memory list holds the songs in table order; a song whose file is gone is skipped at
// load but its row stays. Adding a song that is listed already or whose file does not exist
// does nothing. Paths are bound as values, so any character (quotes, ";", Chinese) is stored
// and found exactly. With an empty store path (no data folder) the list works in memory only.
// UI thread.
#pragma once

#include <string>
#include <vector>

#include "stores/store_file.h"

class CMusHistory {
public:
    // store_path: the file "mus" of the data folder; empty disables the store.
    explicit CMusHistory(std::string store_path);

    // Creates the table when missing and reads the songs whose files exist. False (logged)
    // when the store cannot be read.
    bool load();
    const std::vector<std::string>& songs() const { return songs_; }
    bool contains(const std::string& path) const;

    // Appends a song whose file exists and that is not listed yet; true when it was added.
    bool add(const std::string& path);
    // Takes a song off the list and out of the store.
    void remove(const std::string& path);
    // Empties the list and the store.
    void clear();

private:
    CStoreFile store_;
    std::vector<std::string> songs_;
};
