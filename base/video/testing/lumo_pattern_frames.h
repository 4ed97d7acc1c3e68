// Test helper: the picture numbers the test-pattern camera draws, read back from a video file.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "test_pattern.h"

namespace lumo_test {

// Decodes the first video stream of the file at path with the ffmpeg program, every picture in
// decoding order with none added or dropped, scaled to width x height, and reads each picture's
// number (modulo 65536; -1 when unreadable). format forces the input format ("" to probe).
inline std::vector<int> decoded_pattern_numbers(const std::string& path, int width, int height,
                                                const std::string& format = "") {
    const std::string command =
        "ffmpeg -nostdin -v quiet " + (format.empty() ? std::string() : "-f " + format + " ") +
        "-i '" + path + "' -map 0:v:0 -fps_mode passthrough -s " + std::to_string(width) + "x" +
        std::to_string(height) + " -pix_fmt bgr24 -f rawvideo -";
    std::vector<int> numbers;
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr)
        return numbers;
    std::vector<uint8_t> picture(static_cast<size_t>(width) * height * 3);
    while (std::fread(picture.data(), 1, picture.size(), pipe) == picture.size())
        numbers.push_back(lumo_video::read_test_pattern_number(picture.data(), width, height));
    pclose(pipe);
    return numbers;
}

// Where a run of picture numbers is not one after the other: "" when every number is readable
// and follows the one before it, else a description of the first break.
inline std::string first_break_in_numbers(const std::vector<int>& numbers) {
    for (size_t i = 0; i < numbers.size(); ++i) {
        if (numbers[i] < 0)
            return "picture " + std::to_string(i) + " has no readable number";
        if (i > 0 && numbers[i] != (numbers[i - 1] + 1) % 65536) {
            return "picture " + std::to_string(i) + " is number " + std::to_string(numbers[i]) +
                   " after " + std::to_string(numbers[i - 1]);
        }
    }
    return "";
}

}  // namespace lumo_test
