// Helpers shared by the text module's tests.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "lumo_text.h"

namespace text_test {

constexpr int picture_width = 480;
constexpr int picture_height = 360;

// A 480 x 360 BGR picture filled with one colour.
std::vector<uint8_t> picture(uint8_t blue, uint8_t green, uint8_t red);

struct bgr {
    uint8_t blue, green, red;
    bool operator==(const bgr&) const = default;
};
bgr pixel_at(const std::vector<uint8_t>& picture, int x, int y);

// True when an installed font shows Chinese text; tests that draw Chinese skip without one.
bool chinese_font_installed();

// Writes bytes to a file.
void write_file(const std::string& path, const std::string& bytes);

// Text converted from UTF-8 into a code page by iconv (test data for the detector).
std::string from_utf8(const std::string& utf8, const char* code_page);

// Runs body and returns what it printed on standard output.
std::string stdout_of(const std::function<void()>& body);

}  // namespace text_test
