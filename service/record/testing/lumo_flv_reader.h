// Test helper: reads an FLV recording back tag by tag, checking its framing on the way.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "lumo_pattern_frames.h"
#include "lumo_test_support.h"

namespace lumo_test {

struct FlvTag {
    uint8_t type;
    uint32_t stamp;  // the 24-bit field
    std::vector<uint8_t> body;
};

struct FlvFile {
    bool whole = false;  // every tag complete, each followed by its right previous-tag size
    std::vector<FlvTag> tags;
    size_t size = 0;
};

constexpr uint8_t kFlvAudioTag = 8;
constexpr uint8_t kFlvVideoTag = 9;

inline uint32_t flv_u32(const uint8_t* p) {
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3];
}

inline FlvFile parse_flv(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::vector<uint8_t> b((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    FlvFile file;
    file.size = b.size();
    if (b.size() < 13 || std::memcmp(b.data(), "FLV", 3) != 0)
        return file;
    size_t pos = 13;
    while (pos + 11 <= b.size()) {
        const uint32_t body_len = (b[pos + 1] << 16) | (b[pos + 2] << 8) | b[pos + 3];
        if (pos + 11 + body_len + 4 > b.size())
            return file;
        FlvTag tag;
        tag.type = b[pos];
        tag.stamp = (b[pos + 4] << 16) | (b[pos + 5] << 8) | b[pos + 6];
        if (b[pos + 7] != 0)
            return file;
        tag.body.assign(b.begin() + pos + 11, b.begin() + pos + 11 + body_len);
        if (flv_u32(&b[pos + 11 + body_len]) != body_len + 11)
            return file;
        file.tags.push_back(std::move(tag));
        pos += 11 + body_len + 4;
    }
    file.whole = pos == b.size();
    return file;
}

// The NAL units of a video tag body: after the 5-byte head, each behind its 32-bit length.
// Empty when the lengths do not cover the body exactly.
inline std::vector<std::vector<uint8_t>> length_prefixed_units(const std::vector<uint8_t>& body) {
    std::vector<std::vector<uint8_t>> units;
    size_t pos = 5;
    while (pos + 4 <= body.size()) {
        const size_t length = flv_u32(&body[pos]);
        if (length == 0 || pos + 4 + length > body.size())
            return {};
        units.emplace_back(body.begin() + pos + 4, body.begin() + pos + 4 + length);
        pos += 4 + length;
    }
    return pos == body.size() ? units : std::vector<std::vector<uint8_t>>{};
}

// True when a NAL unit begins with an Annex-B start code (00 00 01 or 00 00 00 01).
inline bool starts_with_start_code(const std::vector<uint8_t>& unit) {
    return unit.size() >= 3 && unit[0] == 0 && unit[1] == 0 &&
           (unit[2] == 1 || (unit.size() >= 4 && unit[2] == 0 && unit[3] == 1));
}

// Number of media tags (after the sequence headers) of one type.
inline size_t count_tags(const FlvFile& file, uint8_t type) {
    size_t count = 0;
    for (const FlvTag& tag : file.tags)
        count += tag.type == type && tag.body.size() > 1 && tag.body[1] == 1;
    return count;
}

// The value of a number entry of the metadata tag (the first tag), or -1 without it.
inline double metadata_number(const FlvFile& file, const std::string& name) {
    const std::vector<uint8_t>& body = file.tags.at(0).body;
    const std::string text(body.begin(), body.end());
    const size_t at = text.find(name);
    if (at == std::string::npos)
        return -1;
    uint64_t bits = 0;
    for (int i = 0; i < 8; ++i)
        bits = (bits << 8) | body[at + name.size() + 1 + i];
    double value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

// The SPS and PPS of a video sequence header body (an AVC configuration record), empty when
// the body is not one.
inline std::vector<std::vector<uint8_t>> sequence_header_units(const std::vector<uint8_t>& body) {
    // 5-byte tag head, version, profile, compatibility, level, length size, SPS count.
    constexpr size_t kSpsLengthAt = 11;
    if (body.size() < kSpsLengthAt + 2 || body[1] != 0)
        return {};
    const size_t sps_len = (body[kSpsLengthAt] << 8) | body[kSpsLengthAt + 1];
    const size_t pps_length_at = kSpsLengthAt + 2 + sps_len + 1;
    if (body.size() < pps_length_at + 2)
        return {};
    const size_t pps_len = (body[pps_length_at] << 8) | body[pps_length_at + 1];
    if (body.size() != pps_length_at + 2 + pps_len)
        return {};
    const auto sps = body.begin() + kSpsLengthAt + 2;
    const auto pps = body.begin() + pps_length_at + 2;
    return {{sps, sps + sps_len}, {pps, pps + pps_len}};
}

// What is wrong with the video of a recording: "" when every video media tag holds its NAL units
// behind 32-bit lengths without start codes, the first media tag is a key frame and the
// sequence header carries that key frame's own SPS and PPS.
inline std::string flv_video_form_faults(const FlvFile& file) {
    const FlvTag* header = nullptr;
    const FlvTag* first_frame = nullptr;
    for (size_t i = 0; i < file.tags.size(); ++i) {
        const FlvTag& tag = file.tags[i];
        if (tag.type != kFlvVideoTag || tag.body.size() < 2)
            continue;
        if (tag.body[1] == 0) {
            header = &tag;
            continue;
        }
        const auto units = length_prefixed_units(tag.body);
        if (units.empty())
            return "video tag " + std::to_string(i) + " is not length-prefixed NAL units";
        for (const auto& unit : units) {
            if (starts_with_start_code(unit))
                return "video tag " + std::to_string(i) + " holds a start code";
        }
        if (first_frame == nullptr)
            first_frame = &tag;
    }
    if (header == nullptr || first_frame == nullptr)
        return "no video sequence header or no video frame";
    if (first_frame->body[0] != 0x17)
        return "the first video frame is not a key frame";
    std::vector<std::vector<uint8_t>> parameter_sets;
    for (const auto& unit : length_prefixed_units(first_frame->body)) {
        const int type = unit[0] & 0x1F;
        if (type == 7 || type == 8)
            parameter_sets.push_back(unit);
    }
    if (sequence_header_units(header->body) != parameter_sets)
        return "the sequence header does not carry the first key frame's SPS and PPS";
    return "";
}

// One figure of ffprobe for one stream of a file (stream "v:0" or "a:0", entry for example
// "nb_read_frames" with count_option "-count_frames"); -1 when ffprobe prints anything else,
// such as a decoding error.
inline long ffprobe_figure(const std::string& path, const std::string& stream,
                           const std::string& count_option, const std::string& entry) {
    const std::string out =
        command_output("ffprobe -v error " + count_option + " -select_streams " + stream +
                       " -show_entries stream=" + entry + " -of csv=p=0 '" + path + "' 2>&1");
    char* end = nullptr;
    const long value = std::strtol(out.c_str(), &end, 10);
    return end != out.c_str() && std::string(end) == "\n" ? value : -1;
}

// Checks a recording of the test-pattern camera from outside: "" when the file is whole, its
// video is in the FLV form (see flv_video_form_faults), ffprobe reads and decodes one frame per
// video and per audio tag with no error message, and the decoded pictures carry consecutive
// numbers from the first key frame on. Otherwise a description of the first fault found.
inline std::string recorded_show_faults(const std::string& path) {
    const FlvFile file = parse_flv(path);
    if (!file.whole)
        return "the file is not made of whole tags";
    if (const std::string form = flv_video_form_faults(file); !form.empty())
        return form;
    for (const auto& [type, stream] : {std::pair{kFlvVideoTag, "v:0"}, {kFlvAudioTag, "a:0"}}) {
        const long tags = static_cast<long>(count_tags(file, type));
        const long packets = ffprobe_figure(path, stream, "-count_packets", "nb_read_packets");
        const long frames = ffprobe_figure(path, stream, "-count_frames", "nb_read_frames");
        if (packets != tags || frames != tags) {
            return std::string(stream) + ": " + std::to_string(tags) + " tags, but ffprobe reads " +
                   std::to_string(packets) + " and decodes " + std::to_string(frames) +
                   " (-1: with errors)";
        }
    }
    const long video_tags = static_cast<long>(count_tags(file, kFlvVideoTag));
    const std::vector<int> numbers = decoded_pattern_numbers(path, 480, 360);
    if (static_cast<long>(numbers.size()) != video_tags)
        return std::to_string(numbers.size()) + " pictures decoded from " +
               std::to_string(video_tags) + " video tags";
    return first_break_in_numbers(numbers);
}

}  // namespace lumo_test
