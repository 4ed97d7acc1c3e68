// A sound effect: a whole 16-bit PCM WAV file in memory, played one chunk per capture frame.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace MFX::Audio {

// Where the samples of a WAV image lie, by the fixed header layout the effects use.
struct WaveLayout {
    bool valid = false;
    uint32_t data_offset = 0;  // first sample byte
    uint32_t data_bytes = 0;
    int sample_rate_hz = 0;
};

// "RIFF"/"WAVE"; the data chunk at byte 36, or 38 after an 18-byte format chunk, or 12 bytes
// later behind a "fact" chunk; header plus data length must fit in the file. Logs "wrong format"
// or "wave data length is wrong %d" when refused.
WaveLayout parse_wave_layout(std::span<const uint8_t> file);

class EffectClip {
public:
    // Reads the file ("open file %s err" / "fstat err" when it cannot be read). A clip that fails
    // any check has no data.
    static EffectClip load(const std::string& path);
    // A clip over an image already in memory.
    static EffectClip from_bytes(std::vector<uint8_t> file);

    bool has_data() const { return data_bytes_ > 0; }
    bool finished() const { return read_bytes_ >= data_bytes_; }
    int sample_rate_hz() const { return sample_rate_hz_; }
    // Copies the next chunk of `chunk_bytes` (even) into `destination`, zero-padding a short last
    // chunk, and advances. Returns false when nothing is left.
    bool take_chunk(uint8_t* destination, uint32_t chunk_bytes);

private:
    std::vector<uint8_t> file_;
    uint32_t data_offset_ = 0;
    uint32_t data_bytes_ = 0;
    uint32_t read_bytes_ = 0;
    int sample_rate_hz_ = 0;
};

}  // namespace MFX::Audio
