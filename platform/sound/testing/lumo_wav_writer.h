// Test helper: writes 16-bit PCM WAV files, optionally with extra chunks or a lying header.
#pragma once

#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

namespace lumo_test {

struct wav_layout {
    int sample_rate_hz = 44100;
    int channels = 1;
    bool format_chunk_18_bytes = false;  // 18-byte format chunk (cbSize 0)
    bool fact_chunk = false;             // "fact" chunk between format and data
    int64_t data_length_adjust = 0;      // added to the true data length in the header
};

inline void put_le(std::vector<uint8_t>& out, uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i)
        out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

// The bytes of a WAV file holding `samples` (interleaved).
inline std::vector<uint8_t> make_wav(const std::vector<int16_t>& samples,
                                     const wav_layout& layout = {}) {
    const uint32_t data_bytes = static_cast<uint32_t>(samples.size() * 2);
    const uint32_t format_bytes = layout.format_chunk_18_bytes ? 18 : 16;
    std::vector<uint8_t> out;
    out.reserve(64 + data_bytes);
    const auto tag = [&out](const char* t) {
        for (int i = 0; i < 4; ++i)
            out.push_back(static_cast<uint8_t>(t[i]));
    };
    tag("RIFF");
    put_le(out, 4 + 8 + format_bytes + (layout.fact_chunk ? 12 : 0) + 8 + data_bytes, 4);
    tag("WAVE");
    tag("fmt ");
    put_le(out, format_bytes, 4);
    put_le(out, 1, 2);
    put_le(out, layout.channels, 2);
    put_le(out, layout.sample_rate_hz, 4);
    put_le(out, layout.sample_rate_hz * layout.channels * 2, 4);
    put_le(out, layout.channels * 2, 2);
    put_le(out, 16, 2);
    if (layout.format_chunk_18_bytes)
        put_le(out, 0, 2);
    if (layout.fact_chunk) {
        tag("fact");
        put_le(out, 4, 4);
        put_le(out, static_cast<uint32_t>(samples.size() / layout.channels), 4);
    }
    tag("data");
    put_le(out, static_cast<uint32_t>(data_bytes + layout.data_length_adjust), 4);
    for (int16_t s : samples)
        put_le(out, static_cast<uint16_t>(s), 2);
    return out;
}

inline void write_file(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
}

// A ramp that never repeats within 32768 samples: sample i is (i * 7) wrapped to 16 bits.
inline std::vector<int16_t> ramp_samples(size_t count) {
    std::vector<int16_t> out(count);
    for (size_t i = 0; i < count; ++i)
        out[i] = static_cast<int16_t>((i * 7) & 0xFFFF);
    return out;
}

}  // namespace lumo_test
