#include <fstream>
#include <iterator>

#include "capture_source.h"
#include "lumo_log.h"
#include "wav_pcm.h"

namespace {

// Plays a WAV file converted to the capture format, from the start again after its end.
class wav_file_capture_source : public lumo_capture_source {
public:
    explicit wav_file_capture_source(std::vector<int16_t> samples) : samples_(std::move(samples)) {}

    bool paced_by_device() const override { return false; }

    bool read_segment(uint8_t* destination, uint32_t bytes, const std::atomic<bool>&) override {
        auto* out = reinterpret_cast<int16_t*>(destination);
        for (uint32_t i = 0; i < bytes / 2; ++i) {
            out[i] = samples_[next_];
            next_ = (next_ + 1) % samples_.size();
        }
        return true;
    }

private:
    std::vector<int16_t> samples_;
    size_t next_ = 0;
};

}  // namespace

std::unique_ptr<lumo_capture_source> make_wav_file_capture_source(const std::string& path,
                                                                  const lumo_sound_format& format) {
    if (path.empty()) {
        debug_info("WAV microphone: no file set (LUMO_MIC_FILE)");
        return nullptr;
    }
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        debug_info("WAV microphone: cannot open %s", path.c_str());
        return nullptr;
    }
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(file)),
                                     std::istreambuf_iterator<char>());
    lumo_sound_internal::wav_pcm pcm;
    std::string error;
    if (!lumo_sound_internal::parse_wav_pcm(bytes, pcm, error)) {
        debug_info("WAV microphone: %s: %s", path.c_str(), error.c_str());
        return nullptr;
    }
    auto samples = lumo_sound_internal::convert_pcm(pcm, format.sample_rate_hz, format.channels);
    if (samples.empty()) {
        debug_info("WAV microphone: %s: too short", path.c_str());
        return nullptr;
    }
    return std::make_unique<wav_file_capture_source>(std::move(samples));
}
