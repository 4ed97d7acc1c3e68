#include "lumo_utf16.h"

#include <gtest/gtest.h>

#include "lumo_charset.h"

TEST(text_utf16, EncodesUnitsAsUtf8UpToTheFirstZero) {
    struct row {
        const char* name;
        std::u16string units;
        std::string utf8;
    };
    // Surrogate pairs join into one four-byte sequence. A high or low half standing alone gives
    // the same three-byte substitute, and the text after it still converts. An embedded zero unit
    // ends the output, so only "A" survives.
    const row rows[] = {
        {"ascii", u"Ab", "Ab"},
        {"bom",
         u"\xFEFF"
         "A",
         "\xEF\xBB\xBF"
         "A"},
        {"chinese", u"我爱", "\xE6\x88\x91\xE7\x88\xB1"},
        {"pair", u"\xD83D\xDE00", "\xF0\x9F\x98\x80"},
        {"lone high",
         u"\xD83D"
         "A",
         "\xEF\xBF\xBD"
         "A"},
        {"lone low", u"\xDE00", "\xEF\xBF\xBD"},
        {"zero ends", std::u16string(u"A\0B", 3), "A"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(lumo_utf16_to_utf8(r.units), r.utf8);
    }
}

TEST(text_utf16, ReadsBothByteOrdersAndAnOddLastByte) {
    const uint8_t bytes[] = {0x11, 0x62, 0x41};
    // With the flag false, pairs read low byte first, so 11 62 gives 0x6211 and the odd last byte
    // 0x41 becomes 0x0041. With the flag true, 11 62 reads as 0x1162 and the last byte becomes
    // 0x4100.
    EXPECT_EQ(lumo_utf16_from_bytes(bytes, 3, false), (std::u16string{u'\x6211', u'\x0041'}));
    EXPECT_EQ(lumo_utf16_from_bytes(bytes, 3, true), (std::u16string{u'\x1162', u'\x4100'}));
}

TEST(text_utf16, EscapesBecomeCodeUnitsBehindAByteOrderMark) {
    EXPECT_EQ(lumo_unescape_unicode("a\\u6211\\u7231b"),
              u"\xFEFF"
              u"a我爱b");
    // Traced from the expected value: the digits 0, 0, e and 9 count as 0, 0, 0 and 9, so the unit
    // is 0x0009. An escape that is too short stays as its literal bytes, and each result here
    // begins with 0xFEFF.
    EXPECT_EQ(lumo_unescape_unicode("\\u00e9"), (std::u16string{u'\xFEFF', u'\x0009'}))
        << "lower-case hexadecimal digits count as 0";
    EXPECT_EQ(lumo_unescape_unicode("\\u12"), u"\xFEFF\\u12") << "too short: plain bytes";
}

TEST(text_charset, DetectorNamesMapToKindsWithoutRegardToCase) {
    struct row {
        const char* charset;
        const char* text;
        lumo_text_kind kind;
    };
    const row rows[] = {
        {"UTF-8", "", lumo_text_kind::utf8},
        {"GB18030", "", lumo_text_kind::gbk},
        {"gb2312", "", lumo_text_kind::gbk},
        {"HZ-GB-2312", "", lumo_text_kind::gbk},
        {"WINDOWS-1252", "", lumo_text_kind::windows_1252},
        {"windows-1252", "", lumo_text_kind::windows_1252},
        {"ISO-8859-1", "", lumo_text_kind::windows_1252},
        {"UTF-16", "\xFF\xFE", lumo_text_kind::utf16le},
        {"UTF-16", "\xFE\xFF", lumo_text_kind::utf16be},
        {"", "plain", lumo_text_kind::ascii},
        {"ASCII", "plain", lumo_text_kind::ascii},
        {"", "a\\u6211", lumo_text_kind::escaped_unicode},
        {"ASCII", "a\\u6211", lumo_text_kind::escaped_unicode},
        {"BIG5", "", lumo_text_kind::error},
        {"ISO-8859-13", "", lumo_text_kind::error},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.charset);
        EXPECT_EQ(lumo_kind_from_charset(r.charset, r.text), r.kind);
    }
}

TEST(text_charset, BytesRevealUtf16AndBinaryBeforeTheDetector) {
    struct row {
        const char* name;
        std::string bytes;
        lumo_text_kind kind;
    };
    const row rows[] = {
        {"empty", "", lumo_text_kind::ascii},
        {"text", "[00:01.00]abc", lumo_text_kind::ascii},
        {"le bom", "\xFF\xFE[\0", lumo_text_kind::utf16le},
        {"be bom", "\xFE\xFF\0[", lumo_text_kind::utf16be},
        {"le without bom",
         std::string("[\0"
                     "0\0"
                     "1\0"
                     ":\0",
                     8),
         lumo_text_kind::utf16le},
        {"be without bom",
         std::string("\0["
                     "\0"
                     "0\0"
                     "1\0:",
                     8),
         lumo_text_kind::utf16be},
        {"binary",
         std::string("\x7F"
                     "ELF\0\0\0\0\x02\x01\0\0\x03\0\x3E\0",
                     16),
         lumo_text_kind::error},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(
            lumo_kind_from_bytes(reinterpret_cast<const uint8_t*>(r.bytes.data()), r.bytes.size()),
            r.kind);
    }
}
