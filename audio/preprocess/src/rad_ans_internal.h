// The sub-band noise suppressor: per band a noise estimate that adapts when speech is unlikely,
// the decision-directed prior SNR and the log-spectral amplitude gain, held above a floor set by
// the suppression level. One frame of delay.
#pragma once

#include <cstdint>
#include <vector>

#include "lsa_gain.h"
#include "rad_ans_subband.h"
#include "speech_likelihood.h"

namespace MFX::Audio {

// Built at set-up (allocates there), then process_frame allocates nothing. One thread.
class CRadANS_internal {
public:
    static constexpr int kMinLevel = 0;
    static constexpr int kMaxLevel = 4;

    // rate_hz: 16000; interval_ms: frame length; level: clamped to 0 .. 4.
    CRadANS_internal(int rate_hz, int interval_ms, int level);

    int frame_samples() const { return frame_samples_; }
    int level() const { return level_; }
    // -(9 + 3.01 * level) dB, not below -96 dB, and its linear value.
    double floor_db() const { return floor_db_; }
    float gain_floor() const { return gain_floor_; }

    // Suppresses noise in one frame of frame_samples() samples; output may equal input. The
    // output is the frame before this one, cleaned.
    void process_frame(const int16_t* input, int16_t* output);

    // The noise smoothing factor a = 0.95 + 0.05 * T(trunc(99.9 * p)) for a likelihood p, with
    // T(i) = 1 / (1 + e^(-(i - 15) / 5)).
    static float noise_smoothing(float likelihood);

private:
    // Noise, SNR and gain update of every band (steps 1 to 5 per band).
    void update_gains(float smoothing);
    // Floors the gains and applies them to both parts of every band.
    void apply_gains();

    int frame_samples_;
    int lag_range_;
    int band_count_;
    int level_;
    double floor_db_;
    float gain_floor_;
    int32_t frame_counter_ = 0;

    std::vector<float> noise_power_;         // 1e-16 at start
    std::vector<float> gain_;                // 0 at start
    std::vector<float> previous_posterior_;  // 0 at start
    std::vector<float> time_buffer_;
    std::vector<float> real_;
    std::vector<float> imaginary_;
    std::vector<float> band_power_;
    SpeechLikelihood likelihood_;
    const LsaGainTable& gain_table_;
    CRadAns_SbAnal analysis_;
    CRadAns_SbSynth synthesis_;
};

}  // namespace MFX::Audio
