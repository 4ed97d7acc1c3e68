// A gift file read as the page should get it: a file that starts with the scramble tag
// ("viggirl") is read without the tag and with each 32-bit word unscrambled (up to three last
// bytes plain), any other file as it is. Reads at any offset, in pieces, so that large files are
// streamed; one buffer, allocated at opening.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class lumo_unscrambled_file {
public:
    // max_piece: the largest read asked for at once.
    explicit lumo_unscrambled_file(size_t max_piece);
    ~lumo_unscrambled_file();
    lumo_unscrambled_file(const lumo_unscrambled_file&) = delete;
    lumo_unscrambled_file& operator=(const lumo_unscrambled_file&) = delete;

    // False when the file cannot be opened or read.
    bool open(const std::string& path);
    // Bytes of the content (without the tag).
    uint64_t length() const { return length_; }
    // Up to max (at most max_piece) bytes of the content from offset pos; 0 at the end, -1 on
    // a read error.
    int64_t read(uint64_t pos, char* out, size_t max);

private:
    int fd_ = -1;
    uint64_t header_ = 0;  // bytes of the tag before the content
    uint64_t length_ = 0;
    bool scrambled_ = false;
    std::vector<unsigned char> buffer_;
};
