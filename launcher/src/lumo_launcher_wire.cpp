/*
 * Holds the launcher's fixed policy text and converts the five-word header to and from network
 * byte order. It also turns the live_timeout setting into a count of 100 ms checks.
 */
#include "lumo_launcher_wire.h"

#include <arpa/inet.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>

const char LUMO_LAUNCHER_POLICY[] =
    "<?xml version='1.0'?> <cross-domain-policy><site-control "
    "permitted-cross-domain-policies=\"all\"/> <allow-access-from domain=\"*\" to-ports=\"*\" "
    "/></cross-domain-policy>";
static_assert(sizeof(LUMO_LAUNCHER_POLICY) == LUMO_LAUNCHER_POLICY_BYTES);

namespace {

constexpr int kDefaultChecks = 200;
constexpr int kChecksPerSecond = 10;

}  // namespace

MsgHead lumo_launcher_decode_head(const uint8_t* in) {
    uint32_t words[5];
    // Copying through a word array avoids unaligned reads from the byte buffer. Each word is
    // swapped on its own, so {7,8,1,2,3} becomes 00 00 00 07, 00 00 00 08, and so on.
    std::memcpy(words, in, sizeof words);
    for (uint32_t& word : words)
        word = ntohl(word);
    MsgHead head;
    std::memcpy(&head, words, sizeof head);
    return head;
}

void lumo_launcher_encode_head(const MsgHead& head, uint8_t* out) {
    uint32_t words[5];
    std::memcpy(words, &head, sizeof words);
    for (uint32_t& word : words)
        word = htonl(word);
    std::memcpy(out, words, sizeof words);
}

int lumo_live_timeout_from(const std::string& text) {
    std::istringstream lines(text);
    std::string line;
    int value = 0;
    while (std::getline(lines, line)) {
        // The first matching line wins. A line such as "live_timeout x" does not match, so the
        // scan goes on and ends with 0.
        if (std::sscanf(line.c_str(), "live_timeout %d", &value) == 1)
            return value;
    }
    return 0;
}

int lumo_launch_wait_checks(const std::string& install_dir) {
    std::ifstream in(install_dir + "media_param.conf");
    if (!in)
        return kDefaultChecks;
    std::ostringstream text;
    text << in.rdbuf();
    const int seconds = lumo_live_timeout_from(text.str());
    // Example: live_timeout 5 gives 50 checks, about five seconds; 0, a negative number or no
    // value falls back to 200.
    return seconds > 0 ? seconds * kChecksPerSecond : kDefaultChecks;
}
