/*
 * Reads MPEG audio streams: it parses 4-byte frame headers, skips the ID3v2 and AiD prefixes, and
 * finds the first frame whose successor confirms the same stream. That frame's Xing or Info tag,
 * with the LAME delay and padding fields, gives an exact sample count and start skip. Without a
 * tag, the count is estimated from the remaining bytes and the first bit rate. probe_mp3 works on
 * bytes in memory. probe_mp3_file reads only a window after the file's ID3v2 tags and reports
 * offsets against the whole file. Mp3Decoder wraps a LAME hip decoder handle for the decoding
 * itself.
 */
#include "mp3_stream.h"

#include <fcntl.h>
#include <lame/lame.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>

namespace MFX::Audio {

namespace {

// Indexed as [row 0 for MPEG 1, else 1][layer - 1][bit-rate index]. Index 0 gives 0, which
// probe_bytes treats as free format.
constexpr int kBitRatesKbps[2][3][15] = {
    {{0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448},
     {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384},
     {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320}},
    {{0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256},
     {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160},
     {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160}}};
// Indexed as [MPEG 1, 2, 2.5][sample-rate index].
constexpr int kSampleRatesHz[3][3] = {
    {44100, 48000, 32000}, {22050, 24000, 16000}, {11025, 12000, 8000}};

constexpr size_t kId3HeaderBytes = 10;
constexpr size_t kAidHeaderBytes = 6;
constexpr size_t kFrameHeaderBytes = 4;
constexpr size_t kXingFieldBytes = 4;
constexpr size_t kXingTocBytes = 100;
// This offset counts from the start of the LAME extension, which is the position reached after the
// Xing fields.
constexpr size_t kLameDelayOffset = 21;  // from the encoder string to the delay and padding
constexpr int kMaxPlausibleDelay = 3000;
constexpr uint32_t kXingHasFrames = 1;
constexpr uint32_t kXingHasBytes = 2;
constexpr uint32_t kXingHasToc = 4;
constexpr uint32_t kXingHasQuality = 8;

uint32_t read_be32(const uint8_t* p) {
    return uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | p[3];
}

bool same_stream(const Mp3FrameHeader& a, const Mp3FrameHeader& b) {
    return a.mpeg_version == b.mpeg_version && a.layer == b.layer &&
           a.sample_rate_hz == b.sample_rate_hz;
}

// Bytes of side information after the header (and its CRC) in a layer 3 frame.
size_t side_info_bytes(const Mp3FrameHeader& header) {
    if (header.mpeg_version == 1)
        return header.channels == 1 ? 17 : 32;
    return header.channels == 1 ? 9 : 17;
}

bool is_id3v2(const uint8_t* header) {
    return std::memcmp(header, "ID3", 3) == 0;
}

// Bytes of the ID3v2 tag whose 10-byte header is at `header`, the header included.
size_t id3v2_bytes(const uint8_t* header) {
    const uint8_t* size = header + 6;
    // Each of the four size bytes carries 7 bits. For example, size bytes 00 00 02 01 give 2 << 7
    // | 1 = 257, and 267 with the header.
    return kId3HeaderBytes + (size_t{size[0] & 0x7Fu} << 21 | size_t{size[1] & 0x7Fu} << 14 |
                              size_t{size[2] & 0x7Fu} << 7 | (size[3] & 0x7Fu));
}

// Tags skipped in front of the audio of a file read by its headers: more is garbage.
constexpr int kMaxId3Tags = 16;

// probe_mp3 over `bytes`, the bytes of a file of `file_bytes` from `base_offset` on, searching
// from `start` within them.
bool probe_bytes(std::span<const uint8_t> bytes, size_t start, uint64_t base_offset,
                 uint64_t file_bytes, int layer, Mp3StreamInfo& info, std::string& error) {
    info = {};
    size_t at = 0;
    // Offsets inside bytes are relative. base_offset turns them into file offsets below.
    if (!find_mp3_frame(bytes, start, layer, at, info.first_header)) {
        error = "no MPEG audio frame found";
        return false;
    }
    if (info.first_header.bit_rate_kbps == 0) {
        error = "free format stream";
        return false;
    }
    info.first_frame_offset = static_cast<size_t>(base_offset + at);
    info.tag = parse_mp3_tag_frame(bytes.subspan(at), info.first_header);
    const int rate = info.first_header.sample_rate_hz;
    // A tag with a frame count gives an exact length. For example, 1000 frames of 1152 samples
    // with delay 576 and padding 1000 give 1152000 - 1576 = 1150424 samples. Negative delay or
    // padding is counted as 0.
    if (info.tag.present && info.tag.frames > 0) {
        const int64_t delay = std::max(info.tag.encoder_delay, 0);
        const int64_t padding = std::max(info.tag.encoder_padding, 0);
        const int64_t total =
            int64_t{info.tag.frames} * info.first_header.samples_per_frame - delay - padding;
        info.total_samples = static_cast<uint64_t>(std::max<int64_t>(total, 0));
    } else {
        // Without a tag, the first bit rate is assumed for the whole stream. For example,
        // 1,000,000 bytes at 128 kbps and 44100 Hz give 8,000,000 * 44100 / 128000 = 2,756,250
        // samples.
        const uint64_t audio_bytes = file_bytes - info.first_frame_offset;
        info.total_samples = audio_bytes * 8 * rate /
                             (static_cast<uint64_t>(info.first_header.bit_rate_kbps) * 1000);
    }
    // The skip is only set when the tag gave a plausible delay; otherwise it stays 0.
    info.start_skip_samples =
        info.tag.encoder_delay >= 0 ? info.tag.encoder_delay + kDecoderDelaySamples : 0;
    info.valid = true;
    return true;
}

// Reads up to `count` bytes at `offset`; the number read.
size_t read_at(int fd, uint8_t* out, size_t count, uint64_t offset) {
    size_t got = 0;
    while (got < count) {
        // pread leaves the file position alone and may return fewer bytes than asked, so the loop
        // repeats. It retries on EINTR and stops at end of file or on another error.
        const ssize_t n = pread(fd, out + got, count - got, static_cast<off_t>(offset + got));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        got += static_cast<size_t>(n);
    }
    return got;
}

// The offset behind the ID3v2 tags at the start of an open file.
uint64_t skip_id3v2_in_file(int fd) {
    uint64_t offset = 0;
    uint8_t header[kId3HeaderBytes];
    // At most kMaxId3Tags tags are skipped. The offset may end beyond the file's size, which
    // probe_mp3_file handles with an empty window.
    for (int tag = 0; tag < kMaxId3Tags; ++tag) {
        if (read_at(fd, header, sizeof header, offset) != sizeof header || !is_id3v2(header))
            break;
        offset += id3v2_bytes(header);
    }
    return offset;
}

}  // namespace

bool parse_mp3_frame_header(const uint8_t* bytes, Mp3FrameHeader& header) {
    // Requires the 11 sync bits: 0xFF followed by the top three bits of the next byte set.
    if (bytes[0] != 0xFF || (bytes[1] & 0xE0) != 0xE0)
        return false;
    const int version_bits = (bytes[1] >> 3) & 3;
    const int layer_bits = (bytes[1] >> 1) & 3;
    const int bit_rate_index = bytes[2] >> 4;
    const int sample_rate_index = (bytes[2] >> 2) & 3;
    // These are the reserved version, reserved layer, bad bit-rate index and reserved sample-rate
    // values.
    if (version_bits == 1 || layer_bits == 0 || bit_rate_index == 15 || sample_rate_index == 3) {
        return false;
    }
    // Version bits 3, 2 and 0 map to 1, 2 and 25, where 25 is the code used for MPEG 2.5.
    header.mpeg_version = version_bits == 3 ? 1 : version_bits == 2 ? 2 : 25;
    header.layer = 4 - layer_bits;
    const int version_row = header.mpeg_version == 1 ? 0 : 1;
    const int rate_row = header.mpeg_version == 1 ? 0 : header.mpeg_version == 2 ? 1 : 2;
    header.bit_rate_kbps = kBitRatesKbps[version_row][header.layer - 1][bit_rate_index];
    header.sample_rate_hz = kSampleRatesHz[rate_row][sample_rate_index];
    // Channel mode 3 is mono; every other mode counts as two channels.
    header.channels = (bytes[3] >> 6) == 3 ? 1 : 2;
    header.has_crc = (bytes[1] & 1) == 0;
    const int padding = (bytes[2] >> 1) & 1;
    const int64_t bits_per_second = int64_t{header.bit_rate_kbps} * 1000;
    if (header.layer == 1) {
        header.samples_per_frame = 384;
        // For example, layer 1 at 32 kbps and 32000 Hz gives (12 * 32000 / 32000 + padding) * 4 =
        // 48 bytes without padding.
        header.frame_bytes =
            static_cast<int>((12 * bits_per_second / header.sample_rate_hz + padding) * 4);
    } else {
        const bool half_frame = header.layer == 3 && header.mpeg_version != 1;
        header.samples_per_frame = half_frame ? 576 : 1152;
        // For example, MPEG 1 layer 3 at 128 kbps and 44100 Hz gives 144 * 128000 / 44100 = 417
        // bytes after integer division, or 418 with padding.
        header.frame_bytes = static_cast<int>(
            (half_frame ? 72 : 144) * bits_per_second / header.sample_rate_hz + padding);
    }
    return true;
}

size_t skip_id3v2(std::span<const uint8_t> file, size_t offset) {
    while (offset + kId3HeaderBytes <= file.size() && is_id3v2(file.data() + offset)) {
        // Repeats for stacked tags. A tag claiming more bytes than remain stops the walk at the
        // end of the data.
        offset = std::min(file.size(), offset + id3v2_bytes(file.data() + offset));
    }
    return offset;
}

size_t skip_aid_header(std::span<const uint8_t> file, size_t offset) {
    if (offset + kAidHeaderBytes > file.size())
        return offset;
    const uint8_t* p = file.data() + offset;
    if (p[0] != 'A' || p[1] != 'i' || p[2] != 'D' || p[3] != 1)
        return offset;
    // The length is little-endian 16-bit and counts the bytes after the 6-byte header.
    const size_t length = p[4] | size_t{p[5]} << 8;
    return std::min(file.size(), offset + kAidHeaderBytes + length);
}

bool find_mp3_frame(std::span<const uint8_t> file, size_t from, int layer, size_t& at,
                    Mp3FrameHeader& header) {
    for (size_t pos = from; pos + kFrameHeaderBytes <= file.size(); ++pos) {
        if (!parse_mp3_frame_header(file.data() + pos, header))
            continue;
        if (layer != 0 && header.layer != layer)
            continue;
        const size_t next = pos + header.frame_bytes;
        Mp3FrameHeader next_header;
        // A candidate is rejected only when a following header is in range but does not parse, or
        // has another version, layer or sample rate. A candidate whose next header would lie past
        // the end, or whose frame size is 0, is accepted as it stands.
        if (header.frame_bytes > 0 && next + kFrameHeaderBytes <= file.size() &&
            (!parse_mp3_frame_header(file.data() + next, next_header) ||
             !same_stream(header, next_header))) {
            continue;
        }
        at = pos;
        return true;
    }
    return false;
}

Mp3TagInfo parse_mp3_tag_frame(std::span<const uint8_t> frame, const Mp3FrameHeader& header) {
    Mp3TagInfo info;
    if (header.layer != 3)
        return info;
    // The tag starts after the header, the optional 2-byte CRC and the side information. For MPEG
    // 1 stereo without CRC this is 4 + 32 = 36.
    size_t pos = kFrameHeaderBytes + (header.has_crc ? 2 : 0) + side_info_bytes(header);
    if (pos + 2 * kXingFieldBytes > frame.size())
        return info;
    const uint8_t* tag = frame.data() + pos;
    if (std::memcmp(tag, "Xing", 4) != 0 && std::memcmp(tag, "Info", 4) != 0)
        return info;
    info.present = true;
    const uint32_t flags = read_be32(tag + 4);
    pos += 2 * kXingFieldBytes;
    // The frame count is only read when its flag is set and it fits within the data.
    if ((flags & kXingHasFrames) && pos + kXingFieldBytes <= frame.size()) {
        info.frames = read_be32(frame.data() + pos);
    }
    pos += (flags & kXingHasFrames) ? kXingFieldBytes : 0;
    pos += (flags & kXingHasBytes) ? kXingFieldBytes : 0;
    pos += (flags & kXingHasToc) ? kXingTocBytes : 0;
    pos += (flags & kXingHasQuality) ? kXingFieldBytes : 0;
    // The LAME extension follows; like LAME's own reader, take the delay fields without
    // checking the encoder string (other encoders write their own name there) and drop
    // implausible values, which an old tag without the extension gives.
    if (pos + kLameDelayOffset + 3 > frame.size())
        return info;
    const uint8_t* delay = frame.data() + pos + kLameDelayOffset;
    // Two 12-bit fields are packed into 3 bytes: the delay is the first 12 bits and the padding
    // the last 12.
    const int encoder_delay = delay[0] << 4 | delay[1] >> 4;
    const int encoder_padding = (delay[1] & 0x0F) << 8 | delay[2];
    info.encoder_delay = encoder_delay <= kMaxPlausibleDelay ? encoder_delay : -1;
    info.encoder_padding = encoder_padding <= kMaxPlausibleDelay ? encoder_padding : -1;
    return info;
}

bool probe_mp3(std::span<const uint8_t> file, int layer, Mp3StreamInfo& info, std::string& error) {
    // ID3v2 tags come first, then an optional AiD header, and the frame search starts behind both.
    const size_t start = skip_aid_header(file, skip_id3v2(file, 0));
    return probe_bytes(file, start, 0, file.size(), layer, info, error);
}

bool probe_mp3_file(const std::string& path, int layer, Mp3StreamInfo& info, std::string& error) {
    info = {};
    // With O_NONBLOCK, opening a special file such as a FIFO does not block before fstat rejects
    // it.
    const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        error = "cannot open the file";
        return false;
    }
    struct stat file_info {};
    std::vector<uint8_t> window;
    uint64_t offset = 0;
    const bool regular = fstat(fd, &file_info) == 0 && S_ISREG(file_info.st_mode);
    if (regular) {
        // The tags are skipped in the file itself, so a large tag does not use up the probe
        // window.
        offset = skip_id3v2_in_file(fd);
        const auto file_bytes = static_cast<uint64_t>(file_info.st_size);
        window.resize(offset < file_bytes
                          ? std::min<uint64_t>(kMp3ProbeWindowBytes, file_bytes - offset)
                          : 0);
        window.resize(read_at(fd, window.data(), window.size(), offset));
    }
    // The descriptor is closed before parsing, because all the parsing works on the window in
    // memory.
    close(fd);
    if (!regular) {
        error = "not a regular file";
        return false;
    }
    return probe_bytes(window, skip_aid_header(window, 0), offset,
                       static_cast<uint64_t>(file_info.st_size), layer, info, error);
}

int mp3_layer_for_path(const std::string& path) {
    if (path.size() < 4)
        return -1;
    std::string suffix = path.substr(path.size() - 4);
    std::transform(suffix.begin(), suffix.end(), suffix.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (suffix == ".mp1")
        return 1;
    if (suffix == ".mp2")
        return 2;
    if (suffix == ".mp3")
        return 3;
    // Layer 0 makes find_mp3_frame accept frames of any layer. -1 marks a suffix that is not
    // recognised.
    if (suffix == ".mpg")
        return 0;
    return -1;
}

int mp3_duration_ms(const Mp3StreamInfo& info) {
    const int rate = info.first_header.sample_rate_hz;
    if (rate <= 0)
        return 0;
    // For example, 2,756,250 samples at 44100 Hz give 62,500 ms.
    return static_cast<int>(info.total_samples * 1000 / rate);
}

Mp3Decoder::Mp3Decoder() : hip_(hip_decode_init()) {}

// hip_ may be null if hip_decode_init failed, so it is only released when set.
Mp3Decoder::~Mp3Decoder() {
    if (hip_ != nullptr)
        hip_decode_exit(static_cast<hip_t>(hip_));
}

Mp3Decoder::Frame Mp3Decoder::decode(const uint8_t* bytes, size_t count, int16_t* left,
                                     int16_t* right) {
    mp3data_struct data{};
    Frame frame;
    // The samples of each channel are written to left and right, which must be large enough for
    // the decoded frame. A negative result is reported as an error frame.
    const int samples = hip_decode1_headers(static_cast<hip_t>(hip_), const_cast<uint8_t*>(bytes),
                                            count, left, right, &data);
    if (samples < 0) {
        frame.error = true;
        return frame;
    }
    frame.samples = samples;
    frame.channels = data.stereo;
    frame.sample_rate_hz = data.samplerate;
    return frame;
}

bool read_whole_file(const std::string& path, std::vector<uint8_t>& out) {
    std::ifstream file(path, std::ios::binary);
    if (!file)
        return false;
    out.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    // Reading to end of file sets eofbit and failbit, so only badbit marks a read failure.
    return !file.bad();
}

}  // namespace MFX::Audio
