/*
 * Tests the conversion of lyric files and UTF-16 buffers to UTF-8, and the exported detector
 * functions. convert runs Convert2UTF8 on a file, captures what it prints to standard output,
 * copies the returned buffer up to its stored length and frees it with DestroyConvert2UTF8. The
 * fixture writes each case's bytes to a temporary lyrics.lrc first. The expectations pin the
 * printed format line, whether the result is null, and the length. Converted encodings count the
 * terminating zero in the length, while UTF-8 and ASCII input comes back at its own size.
 */
#include <gtest/gtest.h>
#include <lumo_test_support.h>
#include <uchardet.h>

#include <string>

#include "lumo_text.h"
#include "text_fixtures.h"

using text_test::stdout_of;
using text_test::write_file;

namespace {

const std::string chinese_lyrics =
    "[ti:月亮代表我的心]\n[00:01.00]你问我爱你有多深我爱你有几分\n"
    "[00:05.00]我的情也真我的爱也真月亮代表我的心\n[00:09.00]轻轻的一个吻已经打动我的心\n";

struct converted {
    std::string printed;
    std::string bytes;  // the buffer's bytes up to the stored length
    unsigned int length = 0;
    bool null = true;
};

converted convert(const std::string& path) {
    converted result;
    char* buffer = nullptr;
    result.printed = stdout_of([&] { buffer = Convert2UTF8(path.c_str(), &result.length); });
    // The bytes are copied before DestroyConvert2UTF8, so the buffer's memory is never read after
    // it is freed.
    result.null = buffer == nullptr;
    if (buffer != nullptr)
        result.bytes.assign(buffer, result.length);
    // Called even when the buffer is null; the null-argument test shows that DestroyConvert2UTF8
    // accepts null.
    DestroyConvert2UTF8(buffer);
    return result;
}

class text_convert : public testing::Test {
protected:
    converted convert_bytes(const std::string& bytes) {
        const std::string path = dir_.file("lyrics.lrc");
        write_file(path, bytes);
        return convert(path);
    }
    lumo_test::TempDir dir_;
};

}  // namespace

TEST_F(text_convert, GbkFileIsDetectedAndReturnedAsUtf8WithItsTerminatingZero) {
    // from_utf8 re-encodes the UTF-8 fixture, so a correct round trip gives back exactly the
    // fixture plus one zero byte.
    const converted out = convert_bytes(text_test::from_utf8(chinese_lyrics, "GBK"));
    EXPECT_EQ(out.printed, "format is GBK\n");
    ASSERT_FALSE(out.null);
    EXPECT_EQ(out.length, chinese_lyrics.size() + 1);
    EXPECT_EQ(out.bytes, chinese_lyrics + '\0');
}

TEST_F(text_convert, GbkFileWithWindowsLineEndsBecomesALyricTrack) {
    std::string crlf;
    for (char c : chinese_lyrics)
        crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
    const converted out = convert_bytes(text_test::from_utf8(crlf, "GBK"));
    ASSERT_FALSE(out.null);
    lumo_lrc_track track(nullptr, nullptr, out.bytes.data(), out.length);
    ASSERT_EQ(track.lines().size(), 4u);
    EXPECT_EQ(track.lines().at(5000), "我的情也真我的爱也真月亮代表我的心\r");
    EXPECT_EQ(track.lines().at(9000), "轻轻的一个吻已经打动我的心\r");
}

TEST_F(text_convert, Utf8AndAsciiFilesComeBackUnchangedWithTheirOwnLength) {
    for (const std::string& text : {chinese_lyrics, std::string("[00:01.00]Hello world\n")}) {
        SCOPED_TRACE(text);
        const converted out = convert_bytes(text);
        ASSERT_FALSE(out.null);
        // UTF-8 and ASCII input is returned as read, with no zero counted in the length.
        EXPECT_EQ(out.length, text.size());
        EXPECT_EQ(out.bytes, text);
    }
    EXPECT_EQ(convert_bytes(chinese_lyrics).printed, "format is UTF-8\n");
    EXPECT_EQ(convert_bytes("[00:01.00]Hello\n").printed, "format is ASCII\n");
}

TEST_F(text_convert, Windows1252FileIsConverted) {
    const std::string text = "[00:01.00]Café crème brûlée naïve façade\n[00:02.00]Déjà vu résumé\n";
    const converted out = convert_bytes(text_test::from_utf8(text, "WINDOWS-1252"));
    EXPECT_EQ(out.printed, "format is windows-1252\n");
    EXPECT_EQ(out.bytes, text + '\0');
}

TEST_F(text_convert, Utf16WithAndWithoutByteOrderMarkIsConverted) {
    struct row {
        const char* code_page;
        std::string prefix;
        std::string expected_prefix;
    };
    // With a byte order mark, the output starts with the UTF-8 mark EF BB BF. Without one, no mark
    // is added, and both byte orders must still be detected.
    const row rows[] = {
        {"UTF-16LE", "\xFF\xFE", "\xEF\xBB\xBF"},
        {"UTF-16BE", "\xFE\xFF", "\xEF\xBB\xBF"},
        {"UTF-16LE", "", ""},
        {"UTF-16BE", "", ""},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(testing::Message() << r.code_page << " bom " << !r.prefix.empty());
        const converted out =
            convert_bytes(r.prefix + text_test::from_utf8(chinese_lyrics, r.code_page));
        EXPECT_EQ(out.printed, "format is UTF-16\n");
        const std::string expected = r.expected_prefix + chinese_lyrics;
        EXPECT_EQ(out.length, expected.size() + 1);
        EXPECT_EQ(out.bytes, expected + '\0');
    }
}

TEST_F(text_convert, EscapedUnicodeBecomesUtf8BehindAByteOrderMark) {
    const converted out = convert_bytes("[00:01.00]\\u6211\\u7231\\u4F60\n");
    EXPECT_EQ(out.printed, "format is ASCII Escaped Unicode\n");
    // The expected output puts the UTF-8 mark in front of the decoded text and counts the
    // terminating zero.
    const std::string expected = "\xEF\xBB\xBF[00:01.00]我爱你\n";
    EXPECT_EQ(out.length, expected.size() + 1);
    EXPECT_EQ(out.bytes, expected + '\0');
}

TEST_F(text_convert, EmptyFileIsAnEmptyAsciiText) {
    const converted out = convert_bytes("");
    EXPECT_EQ(out.printed, "format is ASCII\n");
    ASSERT_FALSE(out.null);
    // An empty file still returns a buffer, with length 0.
    EXPECT_EQ(out.length, 0u);
}

TEST_F(text_convert, BinaryAndMissingFilesGiveNull) {
    std::string binary;
    // 3000 bytes from a fixed arithmetic sequence must give null and length 0. A missing file
    // gives null and prints nothing at all.
    for (int i = 0; i < 3000; ++i)
        binary.push_back(static_cast<char>((i * 7919) % 251));
    const converted out = convert_bytes(binary);
    EXPECT_TRUE(out.null);
    EXPECT_EQ(out.length, 0u);
    const converted missing = convert(dir_.file("missing.lrc"));
    EXPECT_TRUE(missing.null);
    EXPECT_EQ(missing.printed, "");
}

TEST_F(text_convert, NullArgumentsAreRefusedWithTheirMessages) {
    unsigned int length = 99;
    // Each null argument is refused with its own message, compared character for character.
    EXPECT_EQ(stdout_of([&] { EXPECT_EQ(Convert2UTF8(nullptr, &length), nullptr); }),
              "fileName is NULL!\n");
    EXPECT_EQ(stdout_of([&] { EXPECT_EQ(Convert2UTF8("x.lrc", nullptr), nullptr); }),
              "lenth is NULL!\n");
    EXPECT_EQ(stdout_of([&] { EXPECT_EQ(Convert2UTF8_buff(nullptr, &length), nullptr); }),
              "strIn is NULL!\n");
    EXPECT_EQ(stdout_of([&] { EXPECT_EQ(Convert2UTF8_buff(u"a", nullptr), nullptr); }),
              "lenth is NULL!\n");
    DestroyConvert2UTF8(nullptr);
}

TEST(text_convert_buff, Utf16TextBecomesUtf8WithTheZeroCounted) {
    unsigned int length = 0;
    char* out = Convert2UTF8_buff(u"我爱A\U0001F600", &length);
    ASSERT_NE(out, nullptr);
    const std::string expected = "我爱A\xF0\x9F\x98\x80";
    // As for converted files, the length counts the terminating zero, and U+1F600 from its
    // surrogate pair becomes four UTF-8 bytes.
    EXPECT_EQ(length, expected.size() + 1);
    EXPECT_EQ(std::string(out, length), expected + '\0');
    DestroyConvert2UTF8(out);
}

TEST(text_uchardet_exports, DetectorFunctionsOfTheLibraryWork) {
    const std::string gbk = text_test::from_utf8(chinese_lyrics, "GBK");
    uchardet_t detector = uchardet_new();
    ASSERT_NE(detector, nullptr);
    EXPECT_EQ(uchardet_handle_data(detector, gbk.data(), gbk.size()), 0);
    uchardet_data_end(detector);
    // The wrappers reach the system detector, which names GBK input GB18030; the comparison
    // ignores case.
    EXPECT_STRCASEEQ(uchardet_get_charset(detector), "GB18030");
    // reset lets the same detector judge a second text from scratch.
    uchardet_reset(detector);
    const std::string utf8 = chinese_lyrics;
    EXPECT_EQ(uchardet_handle_data(detector, utf8.data(), utf8.size()), 0);
    uchardet_data_end(detector);
    EXPECT_STREQ(uchardet_get_charset(detector), "UTF-8");
    uchardet_delete(detector);
}
