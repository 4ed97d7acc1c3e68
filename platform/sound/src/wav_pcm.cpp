#include "wav_pcm.h"

#include <algorithm>
#include <cstring>

namespace lumo_sound_internal {

namespace {

uint32_t read_le32(const uint8_t* p) {
    return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}
uint16_t read_le16(const uint8_t* p) {
    return static_cast<uint16_t>(p[0] | p[1] << 8);
}

constexpr size_t kRiffHeaderBytes = 12;
constexpr size_t kChunkHeaderBytes = 8;
constexpr uint16_t kFormatPcm = 1;

}  // namespace

bool parse_wav_pcm(std::span<const uint8_t> bytes, wav_pcm& out, std::string& error) {
    if (bytes.size() < kRiffHeaderBytes || std::memcmp(bytes.data(), "RIFF", 4) != 0 ||
        std::memcmp(bytes.data() + 8, "WAVE", 4) != 0) {
        error = "not a RIFF/WAVE file";
        return false;
    }
    bool has_format = false;
    size_t pos = kRiffHeaderBytes;
    while (pos + kChunkHeaderBytes <= bytes.size()) {
        const uint8_t* chunk = bytes.data() + pos;
        const size_t size = read_le32(chunk + 4);
        const size_t body = pos + kChunkHeaderBytes;
        const size_t present = std::min(size, bytes.size() - body);
        if (std::memcmp(chunk, "fmt ", 4) == 0 && present >= 16) {
            if (read_le16(chunk + 8) != kFormatPcm || read_le16(chunk + 22) != 16) {
                error = "not 16-bit PCM";
                return false;
            }
            out.channels = read_le16(chunk + 10);
            out.sample_rate_hz = static_cast<int>(read_le32(chunk + 12));
            has_format = out.channels > 0 && out.sample_rate_hz > 0;
        } else if (std::memcmp(chunk, "data", 4) == 0 && has_format) {
            const size_t frame_bytes = size_t{2} * out.channels;
            const size_t usable = present - present % frame_bytes;
            out.samples.resize(usable / 2);
            std::memcpy(out.samples.data(), bytes.data() + body, usable);
            if (out.samples.empty())
                error = "no samples";
            return !out.samples.empty();
        }
        pos = body + size + (size & 1);
    }
    error = has_format ? "no data chunk" : "no usable format chunk";
    return false;
}

std::vector<int16_t> convert_pcm(const wav_pcm& in, int rate_hz, int channels) {
    if (in.sample_rate_hz == rate_hz && in.channels == channels)
        return in.samples;
    const size_t in_frames = in.samples.size() / in.channels;
    std::vector<float> mono(in_frames);
    for (size_t f = 0; f < in_frames; ++f) {
        int sum = 0;
        for (int c = 0; c < in.channels; ++c)
            sum += in.samples[f * in.channels + c];
        mono[f] = static_cast<float>(sum) / in.channels;
    }
    const size_t out_frames = in_frames * rate_hz / in.sample_rate_hz;
    std::vector<int16_t> out(out_frames * channels);
    const double step = static_cast<double>(in.sample_rate_hz) / rate_hz;
    for (size_t f = 0; f < out_frames; ++f) {
        const double at = f * step;
        const size_t i = static_cast<size_t>(at);
        const double frac = at - i;
        const float next = i + 1 < in_frames ? mono[i + 1] : mono[i];
        const auto value = static_cast<int16_t>(mono[i] + (next - mono[i]) * frac);
        for (int c = 0; c < channels; ++c)
            out[f * channels + c] = value;
    }
    return out;
}

}  // namespace lumo_sound_internal
