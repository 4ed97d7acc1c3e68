// The exported text conversion functions. Their messages go to standard output.
#include <iconv.h>
#include <uchardet.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <new>
#include <string>
#include <vector>

#include "lumo_charset.h"
#include "lumo_text.h"
#include "lumo_utf16.h"

namespace {

// Implements the exported C entry points that turn a lyric file, or a zero-terminated UTF-16
// string, into a newly allocated UTF-8 buffer. Convert2UTF8 reads the whole file and classifies it
// from its first detector_sample_bytes bytes: byte layout first, then uchardet. It prints the
// chosen kind and dispatches to a code-page, UTF-16, escaped-Unicode or plain-copy conversion.
// Every returned buffer comes from new[] and must be released through DestroyConvert2UTF8.
// Failures print a message and return null.
constexpr size_t detector_sample_bytes = 1024;
// Lyric files are small; a larger file is refused instead of filling the memory.
constexpr size_t max_file_bytes = 64u << 20;
// The UTF-8 encoding of U+FFFD, appended once for each byte that iconv rejects.
constexpr std::string_view replacement_utf8 = "\xEF\xBF\xBD";

void print(const char* message) {
    std::fputs(message, stdout);
}

// The whole file followed by two zero bytes; false when it cannot be read.
bool read_file(const char* path, std::vector<char>& data) {
    // Opening positioned at the end (ate) lets tellg report the file size before the rewind below.
    std::ifstream file(path, std::ios::binary | std::ios::ate);
    if (!file)
        return false;
    const std::streamoff size = file.tellg();
    if (size < 0)
        return false;
    if (static_cast<size_t>(size) > max_file_bytes) {
        print("new[strGBK] is failed!\n");
        return false;
    }
    // Two zero bytes follow the contents, so readers that stop at a zero, such as the strlen in
    // code_page_to_utf8, stay inside the buffer. An empty file still yields a buffer of two zeros.
    data.assign(static_cast<size_t>(size) + 2, 0);
    file.seekg(0);
    return static_cast<bool>(file.read(data.data(), size));
}

lumo_text_kind detect(const char* text, size_t len) {
    // Only the first detector_sample_bytes bytes feed both the zero-byte check and uchardet, while
    // lumo_kind_from_charset searches the whole text for escapes.
    const lumo_text_kind by_bytes = lumo_kind_from_bytes(reinterpret_cast<const uint8_t*>(text),
                                                         std::min(len, detector_sample_bytes));
    if (by_bytes != lumo_text_kind::ascii)
        return by_bytes;
    uchardet_t detector = uchardet_new();
    // A failed creation or feed deletes the detector, if one was made, and reports the error kind.
    if (detector == nullptr ||
        uchardet_handle_data(detector, text, std::min(len, detector_sample_bytes)) != 0) {
        print("uchardet_handle_data() failed!\n");
        if (detector != nullptr)
            uchardet_delete(detector);
        return lumo_text_kind::error;
    }
    uchardet_data_end(detector);
    const char* charset = uchardet_get_charset(detector);
    const lumo_text_kind kind =
        lumo_kind_from_charset(charset != nullptr ? charset : "", std::string_view(text, len));
    uchardet_delete(detector);
    return kind;
}

// A new zero-terminated copy of text; length receives its size including the zero.
char* new_utf8_buffer(const std::string& text, unsigned int* length) {
    // The nothrow form returns null instead of throwing, so the failure is reported by message.
    char* buffer = new (std::nothrow) char[text.size() + 1];
    if (buffer == nullptr) {
        print("new[strUTF8] is failed!\n");
        return nullptr;
    }
    std::memcpy(buffer, text.c_str(), text.size() + 1);
    *length = static_cast<unsigned int>(text.size() + 1);
    return buffer;
}

// Converts zero-terminated text in a code page to UTF-8; bytes the code page does not know
// become U+FFFD, as the system conversion does.
bool code_page_to_utf8(const char* code_page, const char* text, std::string& out) {
    // iconv_open signals failure with the value (iconv_t)-1, not null.
    iconv_t converter = iconv_open("UTF-8", code_page);
    if (converter == reinterpret_cast<iconv_t>(-1))
        return false;
    char* in = const_cast<char*>(text);
    size_t in_left = std::strlen(text);
    std::vector<char> chunk(4096);
    while (in_left > 0) {
        char* chunk_out = chunk.data();
        size_t out_left = chunk.size();
        // iconv advances in and in_left past the bytes it consumed, and chunk_out past what it
        // wrote; the written part is appended after every round, even one that ends in an error.
        const size_t result = iconv(converter, &in, &in_left, &chunk_out, &out_left);
        out.append(chunk.data(), chunk.size() - out_left);
        // E2BIG only means the 4096-byte chunk filled, so the loop runs again with a fresh chunk.
        // Any other error gets one replacement character.
        if (result == static_cast<size_t>(-1) && errno != E2BIG) {
            out.append(replacement_utf8);
            if (errno == EINVAL)
                break;  // cut-off sequence at the end
            // Skips the one rejected byte and resumes converting after it.
            ++in;
            --in_left;
        }
    }
    iconv_close(converter);
    return true;
}

char* convert_code_page(const char* code_page, const char* text, unsigned int* length) {
    std::string utf8;
    if (!code_page_to_utf8(code_page, text, utf8)) {
        print("MultiByteToWideChar is failed to convert GBK to unicode!\n");
        print("ConvertGBKToUTF8() is failed!\n");
        return nullptr;
    }
    char* buffer = new_utf8_buffer(utf8, length);
    if (buffer == nullptr)
        print("ConvertGBKToUTF8() is failed!\n");
    return buffer;
}

char* convert_utf16(const std::vector<char>& data, size_t file_size, bool big_endian,
                    unsigned int* length) {
    // file_size, not data.size(), is passed so the two padding zeros are left out of the decoded
    // bytes.
    const std::u16string units =
        lumo_utf16_from_bytes(reinterpret_cast<const uint8_t*>(data.data()), file_size, big_endian);
    char* buffer = new_utf8_buffer(lumo_utf16_to_utf8(units), length);
    if (buffer == nullptr)
        print("ConvertUTF16ToUTF8() is failed!\n");
    return buffer;
}

char* convert_escaped(const char* text, unsigned int* length) {
    char* buffer = new_utf8_buffer(lumo_utf16_to_utf8(lumo_unescape_unicode(text)), length);
    if (buffer == nullptr) {
        print("ConvertUTF16ToUTF8() is failed!\n");
        print("ConvertUESCToUTF8() is failed!\n");
    }
    return buffer;
}

// Copies the padded buffer, so the result ends with a zero while the reported length stays the
// file size.
char* copy_of(const std::vector<char>& data) {
    char* buffer = new (std::nothrow) char[data.size()];
    if (buffer != nullptr)
        std::memcpy(buffer, data.data(), data.size());
    return buffer;
}

char* convert(lumo_text_kind kind, const std::vector<char>& data, size_t file_size,
              unsigned int* length) {
    switch (kind) {
        case lumo_text_kind::windows_1252:
            return convert_code_page("WINDOWS-1252", data.data(), length);
        case lumo_text_kind::gbk:
            // GBK text goes through iconv's GB18030 converter, a superset of GBK.
            return convert_code_page("GB18030", data.data(), length);
        case lumo_text_kind::escaped_unicode:
            return convert_escaped(data.data(), length);
        case lumo_text_kind::utf16le:
        case lumo_text_kind::utf16be:
            return convert_utf16(data, file_size, kind == lumo_text_kind::utf16be, length);
        case lumo_text_kind::ascii:
        case lumo_text_kind::utf8:
            return copy_of(data);
        case lumo_text_kind::error:
            break;
    }
    return nullptr;
}

char* convert_file(const char* file_path, unsigned int* length) {
    std::vector<char> data;
    if (!read_file(file_path, data))
        return nullptr;
    // data holds the file followed by two padding zeros, so subtracting them gives the real size.
    const size_t file_size = data.size() - 2;
    const lumo_text_kind kind = detect(data.data(), file_size);
    if (kind == lumo_text_kind::error) {
        print("format is ERR_Format!\n");
        return nullptr;
    }
    std::printf("format is %s\n", lumo_text_kind_name(kind));
    *length = static_cast<unsigned int>(file_size);
    char* result = convert(kind, data, file_size, length);
    // Resets the length set above, so a null result never carries the file size.
    if (result == nullptr)
        *length = 0;
    return result;
}

}  // namespace

extern "C" char* Convert2UTF8(const char* file_path, unsigned int* length) {
    if (file_path == nullptr) {
        print("fileName is NULL!\n");
        return nullptr;
    }
    if (length == nullptr) {
        print("lenth is NULL!\n");
        return nullptr;
    }
    *length = 0;
    // Allocation failures in the vector and string work throw bad_alloc; catching it here keeps
    // the exception from crossing the extern C boundary.
    try {
        return convert_file(file_path, length);
    } catch (const std::bad_alloc&) {
        print("new[strGBK] is failed!\n");
        *length = 0;
        return nullptr;
    }
}

extern "C" char* Convert2UTF8_buff(const char16_t* text, unsigned int* length) {
    if (text == nullptr) {
        print("strIn is NULL!\n");
        return nullptr;
    }
    if (length == nullptr) {
        print("lenth is NULL!\n");
        return nullptr;
    }
    try {
        return new_utf8_buffer(lumo_utf16_to_utf8(text), length);
    } catch (const std::bad_alloc&) {
        print("new[strUTF8] is failed!\n");
        return nullptr;
    }
}

extern "C" void DestroyConvert2UTF8(char* buffer) {
    // Matches the new[] behind every returned buffer; delete[] on null does nothing.
    delete[] buffer;
}
