/*
 * Checks that lumo_osd_record and lumo_osd_off_record lay out the tLUMO_UI_OSD subtitle record
 * byte for byte. The helpers build an all-zero record of the same size and copy in only the
 * expected segments, so each unnamed byte must stay zero. The tests cover the layout, the top row
 * and scroll flags for each place, and where overlong text and face names are cut, which is always
 * on a UTF-8 character boundary.
 */
#include "panels/osd_record.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// One stretch of expected bytes that expected_record copies in at offset.
struct segment {
    size_t offset;
    std::vector<uint8_t> bytes;
};

// Copies every byte of the record, padding included, so a comparison also covers bytes that no
// field names.
std::vector<uint8_t> bytes_of(const tLUMO_UI_OSD& record) {
    const auto* p = reinterpret_cast<const uint8_t*>(&record);
    return std::vector<uint8_t>(p, p + sizeof record);
}

// The whole record: the segments at their offsets, every other byte zero.
std::vector<uint8_t> expected_record(const std::vector<segment>& segments) {
    std::vector<uint8_t> all(sizeof(tLUMO_UI_OSD), 0);
    for (const auto& s : segments)
        std::memcpy(all.data() + s.offset, s.bytes.data(), s.bytes.size());
    return all;
}

// The UTF-8 bytes of the string without a terminator; the NUL that follows comes from the zero
// fill in expected_record.
std::vector<uint8_t> text_bytes(const std::string& text) {
    return std::vector<uint8_t>(text.begin(), text.end());
}

}  // namespace

// Worked layout: size 32 in the middle gives the top row (360 - 32) / 2 = 164 = 0xA4, and the 14
// text bytes are three 3-byte characters plus five ASCII bytes.
TEST(OsdRecord, ShowRecordHasTheGoldenBytes) {
    COsdChoice choice;
    choice.font = "Noto Sans CJK SC";
    choice.text_rgb[0] = 255, choice.text_rgb[1] = 255, choice.text_rgb[2] = 0;
    choice.back_rgb[0] = 0, choice.back_rgb[1] = 0, choice.back_rgb[2] = 255;
    choice.size = 32;
    choice.place = COsdPlace::middle;
    choice.scroll = COsdScroll::right;
    choice.text = "大家好 Lumo";
    const std::vector<uint8_t> golden = expected_record({
        {0, {0x00, 0x00, 0x00, 0x00}},        // osd_kind 0: show
        {4, text_bytes("Noto Sans CJK SC")},  // face name, NUL after it
        {68, {0xFF, 0xFF, 0x00, 0x80}},       // text colour, alpha 128
        {72, {0x00, 0x00, 0xFF, 0x80}},       // background colour
        {76, {0x20, 0x01, 0x01, 0x02}},       // size 32, scroll, right, 2
        {80, {0xA4, 0x00}},                   // top row (360 - 32) / 2
        {82, {0x80, 0x96}},                   // 0x9680
        {84, {0x0E, 0x00, 0x00, 0x00}},       // 14 text bytes
        {88,
         {0xE5, 0xA4, 0xA7, 0xE5, 0xAE, 0xB6, 0xE5, 0xA5, 0xBD,  // 大家好
          0x20, 0x4C, 0x75, 0x6D, 0x6F}},                        // " Lumo"
    });
    // 88 header bytes plus the 260-byte text field; the text field has to end exactly at the end
    // of the record.
    ASSERT_EQ(348u, golden.size());
    EXPECT_EQ(golden, bytes_of(lumo_osd_record(choice)));
}

TEST(OsdRecord, OffRecordIsKindOneAndZeros) {
    // Turning the subtitle off only sets the kind; the face, colours, flags and text stay zero.
    EXPECT_EQ(expected_record({{0, {0x01, 0x00, 0x00, 0x00}}}), bytes_of(lumo_osd_off_record()));
}

TEST(OsdRecord, PlaceAndScrollGiveTopRowAndFlags) {
    struct row {
        COsdPlace place;
        COsdScroll scroll;
        uint16_t top;
        uint8_t scrolling;
        uint8_t direction;
    };
    // With size 24 the top row is 0 at the top, (360 - 24) / 2 = 168 in the middle and 360 - 24 =
    // 336 at the bottom; still clears the scrolling flag.
    const row rows[] = {
        {COsdPlace::top, COsdScroll::left, 0, 1, 0},
        {COsdPlace::middle, COsdScroll::still, 168, 0, 1},
        {COsdPlace::bottom, COsdScroll::right, 336, 1, 1},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.top);
        COsdChoice choice;
        choice.size = 24;
        choice.place = r.place;
        choice.scroll = r.scroll;
        const tLUMO_UI_OSD record = lumo_osd_record(choice);
        EXPECT_EQ(r.top, record.osd_top);
        EXPECT_EQ(24, record.osd_flags[0]);
        EXPECT_EQ(r.scrolling, record.osd_flags[1]);
        EXPECT_EQ(r.direction, record.osd_flags[2]);
        EXPECT_EQ(2, record.osd_flags[3]);
    }
}

TEST(OsdRecord, LongTextIsCutOnACharacterBoundary) {
    struct row {
        std::string unit;  // repeated past the field
        size_t expected_length;
    };
    // The text field holds 260 bytes and keeps one for the NUL, so 259 are usable: 86 three-byte
    // characters take 258, and 64 four-byte characters take 256.
    const row rows[] = {
        {"字", 258},                // three-byte characters: 86 fit, the 87th would split
        {"a", 259},                 // ASCII fills the field up to the NUL
        {"\xF0\x9F\x98\x80", 256},  // four-byte characters: 64 fit
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.expected_length);
        COsdChoice choice;
        for (int i = 0; i < 300; ++i)
            choice.text += r.unit;
        const tLUMO_UI_OSD record = lumo_osd_record(choice);
        EXPECT_EQ(r.expected_length, record.text_len);
        EXPECT_EQ('\0', record.text[r.expected_length]);
        EXPECT_EQ(0, std::memcmp(record.text, choice.text.data(), r.expected_length));
    }
    // A prefix that would end inside a character drops that whole character.
    EXPECT_EQ(0u, lumo_utf8_prefix_length("字", 2));
    EXPECT_EQ(3u, lumo_utf8_prefix_length("字", 3));
}

TEST(OsdRecord, LongFaceNameIsCutToItsField) {
    COsdChoice choice;
    // 48 + 5 × 3 = 63 bytes fit in the 64-byte face field; the sixth 3-byte character would need
    // 66, so it is dropped whole.
    choice.font = std::string(48, 'x') + "楷体楷体楷体";  // 66 bytes; 63 fit before the NUL
    const tLUMO_UI_OSD record = lumo_osd_record(choice);
    EXPECT_EQ(std::string(48, 'x') + "楷体楷体楷", std::string(record.font_name));
}
