// A show recorded once for all player tests: 5 seconds of the test-pattern camera with a
// 440 Hz tone as the microphone.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "lumo_recorded_show.h"
#include "lumo_test_support.h"
#include "lumo_test_tone.h"
#include "lumo_wav_writer.h"

// Records one show per test suite. SetUpTestSuite writes 3 × 44100 samples of a kToneHz tone as a
// WAV file in a shared temporary folder, then has lumo_show record kSeconds of the test-pattern
// camera into show.flv with that WAV as microphone. Each SetUp fails its test when that recording
// failed, and selects the null playback device through LUMO_PLAYBACK_DEVICE.
class RecordedShow : public ::testing::Test {
public:
    static constexpr int kSeconds = 5;
    static constexpr int kToneHz = 440;

    static void SetUpTestSuite() {
        dir_ = std::make_unique<lumo_test::TempDir>();
        const std::string wav = dir_->file("tone.wav");
        lumo_test::write_file(wav, lumo_test::make_wav(lumo_test::tone(3 * 44100, kToneHz, 8000)));
        flv_ = dir_->file("show.flv");
        recorded_ = lumo_test::record_show(dir_->path().string(), flv_, kSeconds, wav);
    }
    static void TearDownTestSuite() { dir_.reset(); }

protected:
    void SetUp() override {
        ASSERT_TRUE(recorded_) << "lumo_show could not record " << flv_;
        setenv("LUMO_PLAYBACK_DEVICE", "null", 1);
    }
    static std::string file(const std::string& name) { return dir_->file(name); }

    static inline std::unique_ptr<lumo_test::TempDir> dir_;
    static inline std::string flv_;
    static inline bool recorded_ = false;
};
