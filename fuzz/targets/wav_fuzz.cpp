// WAV files as they come, through both readers: the WAV-file microphone's (parsed, then played a
// few blocks converted to two capture formats) and the sound effects' (parsed, then taken chunk
// by chunk).
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "effect_clip.h"
#include "wav_pcm.h"

namespace {

constexpr size_t kBlockFrames = 441;

void play_as_microphone(std::span<const uint8_t> file) {
    lumo_sound_internal::wav_pcm pcm;
    std::string error;
    if (!lumo_sound_internal::parse_wav_pcm(file, pcm, error))
        return;
    std::vector<int16_t> block(kBlockFrames * 2);
    lumo_sound_internal::pcm_loop mono(pcm, 44100, 1);
    lumo_sound_internal::pcm_loop stereo(pcm, 48000, 2);
    for (int i = 0; i < 4; ++i) {
        mono.read(block.data(), kBlockFrames);
        stereo.read(block.data(), kBlockFrames);
    }
}

void play_as_effect(std::span<const uint8_t> file) {
    MFX::Audio::EffectClip clip =
        MFX::Audio::EffectClip::from_bytes(std::vector<uint8_t>(file.begin(), file.end()));
    std::vector<uint8_t> chunk(kBlockFrames * 2);
    for (int i = 0; i < 64 && clip.take_chunk(chunk.data(), static_cast<uint32_t>(chunk.size()));
         ++i) {
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::span<const uint8_t> file(data, size);
    play_as_microphone(file);
    play_as_effect(file);
    return 0;
}
