/*
 * Packs the subtitle panel's choices into the fixed service record. Text fields are cut on UTF-8
 * character boundaries with room left for a NUL, and the top row is derived from the place and the
 * clamped size.
 */
#include "panels/osd_record.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr int kPictureRows = 360;
constexpr uint8_t kAlpha = 128;
constexpr uint8_t kModeText = 2;
constexpr uint16_t kOsdParam = 0x9680;

// Copies the longest whole-character prefix that leaves room for the NUL; returns its length.
size_t copy_text(char* field, size_t field_size, const std::string& text) {
    // field_size - 1 keeps one byte for the terminator written after the copy.
    const size_t length = lumo_utf8_prefix_length(text, field_size - 1);
    std::memcpy(field, text.data(), length);
    field[length] = '\0';
    return length;
}

uint16_t top_row(COsdPlace place, int size) {
    switch (place) {
        case COsdPlace::top:
            return 0;
        case COsdPlace::middle:
            // For size 24, middle gives (360 - 24) / 2 = 168, and bottom gives 360 - 24 = 336.
            return static_cast<uint16_t>((kPictureRows - size) / 2);
        case COsdPlace::bottom:
            break;
    }
    return static_cast<uint16_t>(kPictureRows - size);
}

}  // namespace

size_t lumo_utf8_prefix_length(const std::string& text, size_t max_bytes) {
    size_t length = std::min(text.size(), max_bytes);
    if (length == text.size())
        return length;
    // Step back over continuation bytes (10xxxxxx) to the first byte of the cut character.
    while (length > 0 && (static_cast<uint8_t>(text[length]) & 0xC0) == 0x80)
        --length;
    return length;
}

tLUMO_UI_OSD lumo_osd_record(const COsdChoice& choice) {
    tLUMO_UI_OSD record{};
    record.osd_kind = 0;
    copy_text(record.font_name, sizeof record.font_name, choice.font);
    std::memcpy(record.text_rgba, choice.text_rgb, 3);
    record.text_rgba[3] = kAlpha;
    std::memcpy(record.back_rgba, choice.back_rgb, 3);
    record.back_rgba[3] = kAlpha;
    // Clamped to 1..255 so it fits the one-byte flag; the same clamped size also places the top
    // row.
    const int size = std::clamp(choice.size, 1, 255);
    record.osd_flags[0] = static_cast<uint8_t>(size);
    record.osd_flags[1] = choice.scroll == COsdScroll::still ? 0 : 1;
    record.osd_flags[2] = choice.scroll == COsdScroll::left ? 0 : 1;
    record.osd_flags[3] = kModeText;
    record.osd_top = top_row(choice.place, size);
    record.osd_param = kOsdParam;
    record.text_len =
        static_cast<uint32_t>(copy_text(record.text, sizeof record.text, choice.text));
    return record;
}

tLUMO_UI_OSD lumo_osd_off_record() {
    tLUMO_UI_OSD record{};
    record.osd_kind = 1;
    return record;
}
