/*
 * Builds the WAV-file microphone. The factory reads the whole file, parses it with parse_wav_pcm
 * and wraps the samples in a pcm_loop that converts them to the capture rate and channel count.
 * read_segment pulls bytes / frame_bytes frames from the loop and never fails. It has no pacing of
 * its own, so the buffer's clock paces it.
 */
#include <fstream>
#include <iterator>

#include "capture_source.h"
#include "lumo_log.h"
#include "wav_pcm.h"

namespace {

// Plays a WAV file converted to the capture format, from the start again after its end.
class wav_file_capture_source : public lumo_capture_source {
public:
    wav_file_capture_source(lumo_sound_internal::wav_pcm pcm, const lumo_sound_format& format)
        : loop_(std::move(pcm), format.sample_rate_hz, format.channels),
          frame_bytes_(static_cast<uint32_t>(format.bytes_per_frame())) {}

    bool paced_by_device() const override { return false; }

    bool read_segment(uint8_t* destination, uint32_t bytes, const std::atomic<bool>&) override {
        // Writes 16-bit samples straight into the segment: 3840 bytes with 4-byte frames is 960
        // frames.
        loop_.read(reinterpret_cast<int16_t*>(destination), bytes / frame_bytes_);
        return true;
    }

private:
    lumo_sound_internal::pcm_loop loop_;
    const uint32_t frame_bytes_;
};

}  // namespace

std::unique_ptr<lumo_capture_source> make_wav_file_capture_source(const std::string& path,
                                                                  const lumo_sound_format& format) {
    if (path.empty()) {
        // The log line names LUMO_MIC_FILE, where the path is expected to be set.
        debug_info("WAV microphone: no file set (LUMO_MIC_FILE)");
        return nullptr;
    }
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        debug_info("WAV microphone: cannot open %s", path.c_str());
        return nullptr;
    }
    // The whole file is read into memory before parsing.
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(file)),
                                     std::istreambuf_iterator<char>());
    lumo_sound_internal::wav_pcm pcm;
    std::string error;
    if (!lumo_sound_internal::parse_wav_pcm(bytes, pcm, error)) {
        debug_info("WAV microphone: %s: %s", path.c_str(), error.c_str());
        return nullptr;
    }
    return std::make_unique<wav_file_capture_source>(std::move(pcm), format);
}
