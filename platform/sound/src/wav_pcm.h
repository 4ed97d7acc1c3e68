// Reading 16-bit PCM WAV files for the WAV-file microphone (internal).
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace lumo_sound_internal {

struct wav_pcm {
    int sample_rate_hz = 0;
    int channels = 0;
    std::vector<int16_t> samples;  // interleaved
};

// Parses a RIFF/WAVE image by walking its chunks: needs a "fmt " chunk with PCM format 1 and
// 16 bits, and a "data" chunk (a data length running past the end is cut to the bytes present).
// False, with `error` set, otherwise.
bool parse_wav_pcm(std::span<const uint8_t> bytes, wav_pcm& out, std::string& error);

// Converts interleaved PCM (unchanged when the format already matches) to `channels` (mono is the
// mean of the inputs, more channels repeat the mono signal) and `rate_hz` (linear interpolation).
std::vector<int16_t> convert_pcm(const wav_pcm& in, int rate_hz, int channels);

}  // namespace lumo_sound_internal
