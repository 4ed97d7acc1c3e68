/*
 * Parses a RIFF/WAVE byte image into 16-bit PCM samples and plays them in a loop at another rate
 * and channel count. parse_wav_pcm walks the chunks after the 12-byte header, takes rate and
 * channels from a 16-bit PCM "fmt " chunk, and copies the whole frames of the first "data" chunk
 * that follows it. pcm_loop::read copies samples through unchanged when the formats match.
 * Otherwise it mixes each input frame to mono, interpolates linearly at a fractional position and
 * writes that value to every output channel.
 */
#include "wav_pcm.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <utility>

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
    // "RIFF" must be at byte 0 and "WAVE" at byte 8.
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
        // The declared size is clamped to the bytes actually present, so a truncated file still
        // yields what it holds.
        const size_t present = std::min(size, bytes.size() - body);
        if (std::memcmp(chunk, "fmt ", 4) == 0 && present >= 16) {
            // Relative to the chunk start, the format tag is at 8, channels at 10, rate at 12 and
            // bits per sample at 22.
            if (read_le16(chunk + 8) != kFormatPcm || read_le16(chunk + 22) != 16) {
                error = "not 16-bit PCM";
                return false;
            }
            out.channels = read_le16(chunk + 10);
            const uint32_t rate_hz = read_le32(chunk + 12);
            if (rate_hz < kWavMinRateHz || rate_hz > kWavMaxRateHz) {
                error = "sample rate of " + std::to_string(rate_hz) + " Hz, usable are " +
                        std::to_string(kWavMinRateHz) + " to " + std::to_string(kWavMaxRateHz);
                return false;
            }
            out.sample_rate_hz = static_cast<int>(rate_hz);
            // Zero channels leaves has_format false, so a later data chunk is skipped.
            has_format = out.channels > 0;
        } else if (std::memcmp(chunk, "data", 4) == 0 && has_format) {
            const size_t frame_bytes = size_t{2} * out.channels;
            // A partial trailing frame is dropped: 1001 stereo bytes give 1000 bytes, which is 500
            // samples.
            const size_t usable = present - present % frame_bytes;
            if (usable == 0) {
                error = "no samples";
                return false;
            }
            out.samples.resize(usable / 2);
            std::memcpy(out.samples.data(), bytes.data() + body, usable);
            return true;
        }
        // Chunks are padded to an even size: a 7-byte body is followed by the next chunk 8 bytes
        // on.
        pos = body + size + (size & 1);
    }
    error = has_format ? "no data chunk" : "no usable format chunk";
    return false;
}

pcm_loop::pcm_loop(wav_pcm pcm, int rate_hz, int channels)
    : in_(std::move(pcm)),
      in_frames_(in_.samples.size() / in_.channels),
      channels_(channels),
      same_format_(in_.sample_rate_hz == rate_hz && in_.channels == channels),
      step_(static_cast<double>(in_.sample_rate_hz) / rate_hz) {}

float pcm_loop::mono_at(size_t frame) const {
    int sum = 0;
    for (int c = 0; c < in_.channels; ++c)
        sum += in_.samples[frame * in_.channels + c];
    // The average of all input channels.
    return static_cast<float>(sum) / in_.channels;
}

void pcm_loop::read(int16_t* out, size_t frames) {
    if (same_format_) {
        // Whole runs up to the loop's end at a time: the device thread does this every block.
        size_t wanted = frames * channels_;
        while (wanted > 0) {
            // Copies up to the end of the samples, then next_sample_ wraps to 0 and the copy
            // continues from the start.
            const size_t run = std::min(wanted, in_.samples.size() - next_sample_);
            std::copy_n(in_.samples.begin() + static_cast<std::ptrdiff_t>(next_sample_), run, out);
            out += run;
            wanted -= run;
            next_sample_ = (next_sample_ + run) % in_.samples.size();
        }
        return;
    }
    for (size_t f = 0; f < frames; ++f) {
        const auto i = static_cast<size_t>(position_);
        const double frac = position_ - static_cast<double>(i);
        const float here = mono_at(i);
        // At the last frame the next one wraps to frame 0, so interpolation crosses the loop's
        // seam.
        const float next = mono_at((i + 1) % in_frames_);
        // With here 100, next 200 and frac 0.25, the value is 125.
        const auto value = static_cast<int16_t>(here + (next - here) * frac);
        for (int c = 0; c < channels_; ++c)
            out[f * channels_ + c] = value;
        position_ += step_;
        // Wraps the fractional position back into the input range, so the loop repeats without
        // end.
        while (position_ >= static_cast<double>(in_frames_))
            position_ -= static_cast<double>(in_frames_);
    }
}

}  // namespace lumo_sound_internal
