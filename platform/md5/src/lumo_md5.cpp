/*
 * Computes MD5 digests with Nettle and formats them as 32 lower-case hexadecimal characters. Files
 * are hashed in 64 KiB blocks, and lumo_md5_matches compares two digests without regard to case.
 */
#include "lumo_md5.h"

#include <nettle/md5.h>
#include <strings.h>

#include <cstdio>
#include <memory>

#include "lumo_log.h"

namespace {

// Sixteen digest bytes give two hex digits each, 32 characters in all. pair holds two digits plus
// the terminator.
std::string hex_digest(md5_ctx* context) {
    uint8_t digest[MD5_DIGEST_SIZE];
    md5_digest(context, sizeof digest, digest);
    std::string hex;
    char pair[3];
    for (uint8_t byte : digest) {
        std::snprintf(pair, sizeof pair, "%02x", byte);
        hex += pair;
    }
    return hex;
}

}  // namespace

std::string lumo_md5_of_bytes(const std::string& bytes) {
    md5_ctx context;
    md5_init(&context);
    md5_update(&context, bytes.size(), reinterpret_cast<const uint8_t*>(bytes.data()));
    return hex_digest(&context);
}

std::string lumo_md5_of_file(const std::string& path) {
    // The unique_ptr closes the file on every return path.
    const std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(path.c_str(), "rb"), &std::fclose);
    if (!file) {
        debug_info("%s can't be opened", path.c_str());
        return std::string();
    }
    md5_ctx context;
    md5_init(&context);
    uint8_t block[64 * 1024];
    size_t count = 0;
    // fread returns 0 both at the end and on an error; ferror afterwards tells them apart.
    while ((count = std::fread(block, 1, sizeof block, file.get())) > 0)
        md5_update(&context, count, block);
    if (std::ferror(file.get())) {
        debug_info("%s can't be opened", path.c_str());
        return std::string();
    }
    return hex_digest(&context);
}

// "AB…" matches "ab…". An empty expected value is false even when computed is empty too.
bool lumo_md5_matches(const std::string& expected, const std::string& computed) {
    return !expected.empty() && expected.size() == computed.size() &&
           strcasecmp(expected.c_str(), computed.c_str()) == 0;
}
