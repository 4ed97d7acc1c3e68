// Reading MPEG audio files: tag skipping, frame sync, the Xing/Info and LAME tags (pure functions
// over byte buffers), and a small wrapper of LAME's decoder.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace MFX::Audio {

struct Mp3FrameHeader {
    int mpeg_version = 0;   // 1, 2, or 25 (MPEG 2.5)
    int layer = 0;          // 1, 2 or 3
    int bit_rate_kbps = 0;  // 0 for a free-format stream
    int sample_rate_hz = 0;
    int channels = 0;
    int samples_per_frame = 0;
    int frame_bytes = 0;  // 0 for a free-format stream
    bool has_crc = false;
};

// Parses the 4 header bytes at `bytes`; false when they are not a valid frame header (sync,
// version, layer, bit-rate and sample-rate indexes).
bool parse_mp3_frame_header(const uint8_t* bytes, Mp3FrameHeader& header);

// Offset behind any ID3v2 tags at `offset` ("ID3", size in four 7-bit bytes, plus 10 bytes of
// header), clamped to the file size.
size_t skip_id3v2(std::span<const uint8_t> file, size_t offset);
// Offset behind an AID header ('A', 'i', 'D', 1, then a 16-bit little-endian length) at
// `offset`, or `offset` when there is none.
size_t skip_aid_header(std::span<const uint8_t> file, size_t offset);
// The first frame header at or after `from` whose layer is `layer` (0: any) and, when the next
// frame lies inside the file, is followed by a header of the same stream. False when none.
bool find_mp3_frame(std::span<const uint8_t> file, size_t from, int layer, size_t& at,
                    Mp3FrameHeader& header);

// What the Xing/Info frame (and the LAME tag inside it) says.
struct Mp3TagInfo {
    bool present = false;
    uint32_t frames = 0;     // audio frames, without the tag frame; 0 when not given
    int encoder_delay = -1;  // samples, -1 without a LAME tag
    int encoder_padding = -1;
};
// Reads the Xing/Info tag of the frame at the start of `frame`.
Mp3TagInfo parse_mp3_tag_frame(std::span<const uint8_t> frame, const Mp3FrameHeader& header);

struct Mp3StreamInfo {
    bool valid = false;
    size_t first_frame_offset = 0;
    Mp3FrameHeader first_header;
    Mp3TagInfo tag;
    uint64_t total_samples = 0;  // per channel, after trimming delay and padding when known
    int start_skip_samples = 0;  // decoded samples to drop at the start
};

// The decoder's own delay in samples on top of the encoder delay.
constexpr int kDecoderDelaySamples = 528 + 1;

// Finds the audio of `file` (layer from the file name: 1, 2 or 3, 0 for ".mpg") and its length.
// False with `error` set for a file without MPEG audio or a free-format stream.
bool probe_mp3(std::span<const uint8_t> file, int layer, Mp3StreamInfo& info, std::string& error);
// The same for the file at `path`, read only as far as its headers: the ID3v2 tags are skipped
// and at most kMp3ProbeWindowBytes behind them are read. Only a regular file is read (a FIFO or a
// device is refused without waiting on it).
constexpr size_t kMp3ProbeWindowBytes = 65536;
bool probe_mp3_file(const std::string& path, int layer, Mp3StreamInfo& info, std::string& error);
// The expected layer for a file name by its last four characters, compared without regard to
// case: ".mp1" 1, ".mp2" 2, ".mp3" 3, ".mpg" 0; -1 for any other name.
int mp3_layer_for_path(const std::string& path);
// total samples * 1000 / rate, truncated; 0 when the rate is not positive.
int mp3_duration_ms(const Mp3StreamInfo& info);

// LAME's MP3 decoder (hip). Decoding feeds the file about 1 KB at a time and drains every frame
// with zero-length calls, so that no frame stays behind in the decoder.
class Mp3Decoder {
public:
    // Maximum samples per channel that one decoded frame can produce.
    static constexpr int kMaxFrameSamples = 1152;
    // Bytes fed per decode step.
    static constexpr size_t kFeedBytes = 1024;

    Mp3Decoder();
    ~Mp3Decoder();
    Mp3Decoder(const Mp3Decoder&) = delete;
    Mp3Decoder& operator=(const Mp3Decoder&) = delete;
    bool valid() const { return hip_ != nullptr; }

    // Result of one decode step.
    struct Frame {
        int samples = 0;  // per channel; 0: more data needed
        int channels = 0;
        int sample_rate_hz = 0;
        bool error = false;
    };
    // Feeds `bytes` (possibly none) and decodes at most one frame into left/right (room for
    // kMaxFrameSamples each).
    Frame decode(const uint8_t* bytes, size_t count, int16_t* left, int16_t* right);

private:
    void* hip_;
};

// Reads a whole file into `out`; false when it cannot be read.
bool read_whole_file(const std::string& path, std::vector<uint8_t>& out);

}  // namespace MFX::Audio
