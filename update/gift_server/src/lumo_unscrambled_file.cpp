/*
 * Opens a file, checks for the scramble tag, and then serves reads addressed in content bytes,
 * with the tag excluded. Each read is aligned down to a 4-byte boundary of the content, so
 * scrambled words are unscrambled whole. The requested span is then copied out of the shared
 * buffer.
 */
#include "lumo_unscrambled_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

#include "lumo_effect_res.h"

namespace {

constexpr uint64_t kWord = 4;

// Loops on pread until count bytes are in, retrying short reads. End of file (0) or an error
// fails. Explicit offsets leave the descriptor's file position untouched.
bool read_exactly(int fd, unsigned char* out, size_t count, uint64_t offset) {
    size_t done = 0;
    while (done < count) {
        const ssize_t n = pread(fd, out + done, count - done, static_cast<off_t>(offset + done));
        if (n <= 0)
            return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

}  // namespace

// The extra word leaves room for up to 3 alignment bytes in front of a full piece.
lumo_unscrambled_file::lumo_unscrambled_file(size_t max_piece) : buffer_(max_piece + kWord) {}

lumo_unscrambled_file::~lumo_unscrambled_file() {
    if (fd_ >= 0)
        close(fd_);
}

bool lumo_unscrambled_file::open(const std::string& path) {
    fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat info {};
    if (fd_ < 0 || fstat(fd_, &info) != 0)
        return false;
    const auto size = static_cast<uint64_t>(info.st_size);
    unsigned char tag[kLumoScrambleTagBytes];
    scrambled_ = size >= sizeof tag && read_exactly(fd_, tag, sizeof tag, 0) &&
                 std::memcmp(tag, kLumoScrambleTag, sizeof tag) == 0;
    header_ = scrambled_ ? sizeof tag : 0;
    length_ = size - header_;
    return true;
}

int64_t lumo_unscrambled_file::read(uint64_t pos, char* out, size_t max) {
    if (pos >= length_)
        return 0;
    // For example, pos 10 gives start 8 and skip 2. want is capped at max_piece, so span is at
    // most 3 + max_piece, which fits the buffer.
    const uint64_t start = pos - pos % kWord;  // words begin at multiples of four
    const size_t skip = static_cast<size_t>(pos - start);
    const size_t want =
        static_cast<size_t>(std::min<uint64_t>({max, buffer_.size() - kWord, length_ - pos}));
    const size_t span = skip + want;
    if (!read_exactly(fd_, buffer_.data(), span, header_ + start))
        return -1;
    if (scrambled_) {
        // For example, a length of 10 gives 8, so words cover bytes 0 to 7 and bytes 8 and 9 pass
        // through unchanged.
        const uint64_t whole_words_end = length_ - length_ % kWord;
        for (size_t at = 0; at + kWord <= span && start + at + kWord <= whole_words_end;
             at += kWord) {
            uint32_t word = 0;
            std::memcpy(&word, buffer_.data() + at, kWord);
            word = lumo_unscramble_word(word);
            std::memcpy(buffer_.data() + at, &word, kWord);
        }
    }
    std::memcpy(out, buffer_.data() + skip, want);
    return static_cast<int64_t>(want);
}
