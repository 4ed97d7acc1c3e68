/*
 * Parses lumo_show's command line into a lumo_show_options record and turns each desktop notice
 * into one line of text. It also resolves a device given by list index or listed name, and tests
 * file extensions. parse_int serves both the numeric options and the device lookup, so
 * "--seconds", "--thin" and a numeric device share its digits-only rule. Notice formatting reads
 * payload fields through word(), which returns 0 for a field the payload is too short to hold.
 * Because of that, a truncated payload still prints a full line instead of reading past the
 * buffer.
 */
#include "lumo_show_cli.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <sstream>

// Printed by main after the parse error message, which is why it ends with a newline.
const char LUMO_SHOW_USAGE[] =
    "usage: lumo_show [--camera DEV] [--mic DEV] [--music FILE [--lrc FILE]] [--record FILE]\n"
    "                 [--noise-reduction on|off] [--beauty] [--thin N] [--seconds N]\n"
    "                 [--after-login] [--publish URL]... [--publish-saved] [--list-devices]\n"
    "  DEV: an index or a name as --list-devices prints it; --camera test (test pattern),\n"
    "  --camera FILE.mp4 (file camera), --mic silent (silent device), --mic FILE.wav\n"
    "  --after-login: open the devices once a page has logged in and registered its channels\n"
    "  --publish URL: also publish the show to rtmp://HOST[:PORT]/APP/KEY, rtmps://... or\n"
    "  srt://HOST:PORT?streamid=KEY (repeatable); --publish-saved: to the targets saved in\n"
    "  publish.ini in the data folder\n";

namespace {

// The whole text must be a decimal number between minimum and 1000000. For example "12" passes,
// "12x" fails because end stops at 'x', and "" fails because end stays at text. On failure value
// is left untouched.
bool parse_int(const char* text, int minimum, int& value) {
    char* end = nullptr;
    const long parsed = std::strtol(text, &end, 10);
    if (end == text || *end != '\0' || parsed < minimum || parsed > 1000000)
        return false;
    value = static_cast<int>(parsed);
    return true;
}

// Reads the index-th 4-byte word in host byte order through memcpy, so the payload needs no
// alignment. It returns 0 when the payload is null or shorter than (index + 1) * 4 bytes. For
// example, with length 4, index 1 needs 8 bytes, so the result is 0.
uint32_t word(const void* payload, unsigned length, unsigned index) {
    uint32_t value = 0;
    if (payload != nullptr && length >= (index + 1) * 4) {
        std::memcpy(&value, static_cast<const uint8_t*>(payload) + index * 4, 4);
    }
    return value;
}

// Any state outside the five known constants prints as "unknown" instead of a number.
const char* publish_state_name(int32_t state) {
    switch (state) {
        case LUMO_PUBLISH_CONNECTING:
            return "connecting";
        case LUMO_PUBLISH_LIVE:
            return "live";
        case LUMO_PUBLISH_RETRYING:
            return "retrying";
        case LUMO_PUBLISH_ERROR:
            return "error";
        case LUMO_PUBLISH_STOPPED:
            return "stopped";
        default:
            return "unknown";
    }
}

// The record's texts are NUL-terminated by the service; a short payload prints nothing.
void format_publish_status(std::ostringstream& line, const void* payload, unsigned length) {
    // Only a payload of exactly the record's size is decoded. A shorter or longer one prints just
    // its byte count.
    if (payload == nullptr || length != sizeof(tLUMO_UI_PUBLISH_STATUS)) {
        line << " bytes=" << length;
        return;
    }
    // Copying into a local record gives aligned fields and lets the texts be cut off without
    // writing into the caller's buffer.
    tLUMO_UI_PUBLISH_STATUS status;
    std::memcpy(&status, payload, sizeof status);
    // Forcing the last byte to NUL bounds what is printed, even when the service filled the whole
    // array.
    status.url[sizeof status.url - 1] = '\0';
    status.error[sizeof status.error - 1] = '\0';
    line << " target=" << status.target << " state=" << publish_state_name(status.state)
         << " bytes_sent=" << status.bytes_sent << " dropped_frames=" << status.dropped_frames
         << " url=" << status.url;
    // The error text is added, quoted, only when it is not empty.
    if (status.error[0] != '\0')
        line << " error=\"" << status.error << '"';
}

}  // namespace

// Options given again overwrite the earlier value, except --publish, which appends. Options not on
// the command line keep whatever the caller's record already held, and error is written only on
// failure.
bool lumo_show_parse(int argc, const char* const* argv, lumo_show_options& options,
                     std::string& error) {
    for (int i = 1; i < argc; ++i) {
        const std::string name = argv[i];
        if (name == "--beauty") {
            options.beauty = true;
            continue;
        }
        if (name == "--list-devices") {
            options.list_devices = true;
            continue;
        }
        if (name == "--after-login") {
            options.after_login = true;
            continue;
        }
        if (name == "--publish-saved") {
            options.publish_saved = true;
            continue;
        }
        // This check runs before the name is looked up, so an unknown option given last is
        // reported as needing a value rather than as a bad option.
        if (i + 1 >= argc) {
            error = name + " needs a value";
            return false;
        }
        // The ++i consumes the value, so a value that starts with "--" is taken as a value and
        // never as an option.
        const char* value = argv[++i];
        int number = 0;
        if (name == "--camera") {
            options.camera = value;
        } else if (name == "--mic") {
            options.mic = value;
        } else if (name == "--music") {
            options.music = value;
        } else if (name == "--lrc") {
            options.lrc = value;
        } else if (name == "--record") {
            options.record = value;
        } else if (name == "--publish") {
            options.publish.push_back(value);
        } else if (name == "--noise-reduction" &&
                   (std::strcmp(value, "on") == 0 || std::strcmp(value, "off") == 0)) {
            options.noise_reduction = std::strcmp(value, "on") == 0;
        } else if (name == "--thin" && parse_int(value, 0, number)) {
            options.thin_level = number;
        } else if (name == "--seconds" && parse_int(value, 1, number)) {
            options.seconds = number;
        } else {
            error = "bad option or value: " + name + " " + value;
            return false;
        }
    }
    // Checked after the loop, so --lrc may come before or after --music.
    if (!options.lrc.empty() && options.music.empty()) {
        error = "--lrc needs --music";
        return false;
    }
    return true;
}

const char* lumo_msg_name(uint32_t msg_id) {
    switch (msg_id) {
        case LUMO_UI_LOGIN:
            return "LUMO_UI_LOGIN";
        case LUMO_UI_LOGOUT:
            return "LUMO_UI_LOGOUT";
        case LUMO_UI_SERVICE_RUN:
            return "LUMO_UI_SERVICE_RUN";
        case LUMO_UI_WEB_NOTIFY:
            return "LUMO_UI_WEB_NOTIFY";
        case LUMO_UI_START_PLAY:
            return "LUMO_UI_START_PLAY";
        case LUMO_UI_STOP_PLAY:
            return "LUMO_UI_STOP_PLAY";
        case LUMO_UI_MUSIC_OVER:
            return "LUMO_UI_MUSIC_OVER";
        case LUMO_UI_MUSIC_STEP:
            return "LUMO_UI_MUSIC_STEP";
        case LUMO_UI_TONE_VAL:
            return "LUMO_UI_TONE_VAL";
        case LUMO_UI_PUBLISH_STATUS:
            return "LUMO_UI_PUBLISH_STATUS";
        default:
            return "UNKNOWN";
    }
}

// Builds "notice <id> <name>" and then adds fields chosen by the id. For example, MUSIC_STEP with
// the 8 bytes {200000, 1500} gives "duration_ms=200000 position_ms=1500". A page connection of 0
// is left off the line.
std::string lumo_format_notice(int connection, const MsgHead& head, const void* payload,
                               unsigned length) {
    std::ostringstream line;
    line << "notice " << head.msg_id << ' ' << lumo_msg_name(head.msg_id);
    switch (head.msg_id) {
        case LUMO_UI_LOGIN:
            line << " room_type=" << word(payload, length, 0);
            break;
        case LUMO_UI_START_PLAY:
            line << " role=" << word(payload, length, 0);
            break;
        case LUMO_UI_MUSIC_STEP:
            // Cast to int32_t so a negative duration or position prints with its sign.
            line << " duration_ms=" << static_cast<int32_t>(word(payload, length, 0))
                 << " position_ms=" << static_cast<int32_t>(word(payload, length, 1));
            break;
        case LUMO_UI_TONE_VAL:
            line << " level=" << word(payload, length, 0);
            break;
        case LUMO_UI_PUBLISH_STATUS:
            format_publish_status(line, payload, length);
            break;
        default:
            // For other ids only a nonzero length is shown, so LUMO_UI_SERVICE_RUN with no payload
            // prints just its id and name.
            if (length > 0)
                line << " bytes=" << length;
            break;
    }
    if (connection != 0)
        line << " page_connection=" << connection;
    return line.str();
}

// Text that parses as a number is always treated as an index, checked against the list size, and
// is never compared with the names. Any other text must equal a listed name exactly, including
// case, and the first match wins.
int lumo_find_device(const std::string& device, const std::vector<std::string>& names) {
    int index = 0;
    if (parse_int(device.c_str(), 0, index)) {
        return index < static_cast<int>(names.size()) ? index : -1;
    }
    const auto found = std::find(names.begin(), names.end(), device);
    return found == names.end() ? -1 : static_cast<int>(found - names.begin());
}

bool lumo_has_extension(const std::string& path, const std::string& extension) {
    // The path must be longer than the extension, so ".wav" on its own does not count as a file
    // with that extension.
    if (path.size() <= extension.size())
        return false;
    // Compares from the end, ignoring case. "/tmp/Clip.MP4" matches ".mp4", but "voice.wave" does
    // not match ".wav".
    return std::equal(extension.rbegin(), extension.rend(), path.rbegin(), [](char a, char b) {
        return std::tolower(static_cast<unsigned char>(a)) ==
               std::tolower(static_cast<unsigned char>(b));
    });
}
