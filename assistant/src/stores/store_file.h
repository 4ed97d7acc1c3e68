// One SQLite store file of the desktop program (the song list "mus", the own background videos
// "myar"): every operation opens the file read-write (creating it), runs one statement with its
// values bound to the statement's "?" in order, and closes it again, so no connection outlives
// the operation. SQLite errors are caught and logged as "<what> <error text>". An empty path
// means the store is disabled: every operation does nothing and fails. UI thread or a worker,
// one operation at a time per file.
#pragma once

#include <string>
#include <vector>

class CStoreFile {
public:
    using Row = std::vector<std::string>;

    explicit CStoreFile(std::string path) : path_(std::move(path)) {}

    const std::string& path() const { return path_; }
    bool enabled() const { return !path_.empty(); }
    // True when the store's file exists.
    bool exists() const;

    // Runs `sql` (which may hold several statements without values) in a transaction.
    bool create(const char* sql, const char* what) const;
    // Runs one statement with its values.
    bool exec(const char* sql, const std::vector<std::string>& values, const char* what) const;
    // Runs one query with its values; every row's columns as text.
    bool query(const char* sql, const std::vector<std::string>& values, const char* what,
               std::vector<Row>& rows) const;

private:
    template <typename Work>
    bool guarded(const char* what, Work work) const;

    std::string path_;
};
