// Fixtures of the audio engine tests: test signals, MP3 files made with the ffmpeg program, and
// signal comparison.
#pragma once

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "lumo_test_support.h"
#include "lumo_test_tone.h"
#include "lumo_wav_writer.h"

namespace audio_test {

using lumo_test::tone;

// Encodes `samples` (mono) into an MP3 file with the ffmpeg program; `extra` adds ffmpeg output
// options (for example "-write_xing 0 -id3v2_version 0"). True on success.
inline bool make_mp3(const lumo_test::TempDir& dir, const std::string& name,
                     const std::vector<int16_t>& samples, int rate_hz = 44100,
                     const std::string& extra = "") {
    const std::string wav = dir.file(name + ".src.wav");
    lumo_test::write_file(wav, lumo_test::make_wav(samples, {.sample_rate_hz = rate_hz}));
    const std::string command = "ffmpeg -nostdin -y -loglevel error -i '" + wav +
                                "' -c:a libmp3lame -b:a 128k " + extra + " '" + dir.file(name) +
                                "'";
    return std::system(command.c_str()) == 0;
}

// Normalised cross-correlation of a and b (b shifted by lag samples), over their overlap.
inline double correlation(const std::vector<int16_t>& a, const std::vector<int16_t>& b, int lag) {
    double ab = 0, aa = 0, bb = 0;
    for (size_t i = 0; i < a.size(); ++i) {
        const long j = static_cast<long>(i) + lag;
        if (j < 0 || j >= static_cast<long>(b.size()))
            continue;
        const double x = a[i];
        const double y = b[j];
        ab += x * y;
        aa += x * x;
        bb += y * y;
    }
    return aa > 0 && bb > 0 ? ab / std::sqrt(aa * bb) : 0.0;
}

// The best correlation over lags 0..max_lag and the lag that gives it.
inline std::pair<double, int> best_correlation(const std::vector<int16_t>& a,
                                               const std::vector<int16_t>& b, int max_lag) {
    std::pair<double, int> best{-2.0, 0};
    for (int lag = 0; lag <= max_lag; ++lag) {
        const double c = correlation(a, b, lag);
        if (c > best.first)
            best = {c, lag};
    }
    return best;
}

}  // namespace audio_test
