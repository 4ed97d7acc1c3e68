/*
 * Drives capture buffers the way a consumer does: a test opens a buffer on a device or a test
 * source, starts it, waits on the event it signals and copies whole segments out of the ring from
 * a read offset up to the capture position. The WAV-file microphone reads files written into a
 * temporary folder and named through lumo_sound_set_mic_file. A failed open must come back as a
 * null buffer.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "capture_source.h"
#include "lumo_sound_capture.h"
#include "lumo_test_support.h"
#include "lumo_wav_writer.h"

namespace {

// 20 ms at 44100 Hz is 882 samples, 1764 bytes; 30 segments make a 52920-byte ring.
constexpr uint32_t kSegmentBytes = 1764;  // 20 ms of 44100 Hz mono
constexpr uint32_t kSegments = 30;

// Takes the first listed device of the kind, or a value-initialised info when there is none.
lumo_capture_device_info device_of_kind(lumo_capture_kind kind) {
    for (const auto& device : lumo_sound_list_capture_devices()) {
        if (device.kind == kind)
            return device;
    }
    return {};
}

// Reads `segments` segments as a consumer would: wait for the event, copy what was captured.
std::vector<int16_t> capture_segments(lumo_capture_buffer& buffer, lumo_event& event,
                                      int segments) {
    std::vector<int16_t> out;
    // Reading starts at offset 0, so the ring is taken to fill from its start.
    uint32_t read_offset = 0;
    std::vector<uint8_t> segment(kSegmentBytes);
    // A timed-out wait ends the loop early, leaving too few samples for the caller's size check.
    while (static_cast<int>(out.size()) < segments * static_cast<int>(kSegmentBytes / 2)) {
        if (!event.wait(5000))
            break;
        // One signal may stand for several segments, so all of them are drained; the offset wraps
        // modulo buffer_bytes, back to 0 after 30 segments.
        while (read_offset != buffer.capture_position()) {
            buffer.read(read_offset, segment.data(), kSegmentBytes);
            read_offset = (read_offset + kSegmentBytes) % buffer.buffer_bytes();
            // The bytes are taken as host-order 16-bit samples: 882 per segment.
            const auto* samples = reinterpret_cast<const int16_t*>(segment.data());
            out.insert(out.end(), samples, samples + kSegmentBytes / 2);
        }
    }
    return out;
}

// Only the end of the list is fixed, whatever devices come before it.
TEST(CaptureDeviceList, EndsWithTheWavMicrophoneAndTheSilentDevice) {
    const auto devices = lumo_sound_list_capture_devices();
    ASSERT_GE(devices.size(), 2u);
    EXPECT_EQ(devices[devices.size() - 2].kind, lumo_capture_kind::wav_file);
    EXPECT_EQ(devices[devices.size() - 2].name, "WAV File Microphone");
    EXPECT_EQ(devices.back().kind, lumo_capture_kind::silent);
    EXPECT_EQ(devices.back().name, "Silent Microphone");
}

TEST(CaptureBuffer, WavMicrophonePlaysTheFileInOrderAndLoops) {
    lumo_test::TempDir dir;
    // Five segments are 4410 samples, so the 3000-sample file loops once and captured[i] must
    // equal the file sample i % 3000.
    const auto file_samples = lumo_test::ramp_samples(3000);
    lumo_test::write_file(dir.file("mic.wav"), lumo_test::make_wav(file_samples));
    lumo_sound_set_mic_file(dir.file("mic.wav"));
    lumo_event event;
    auto buffer = lumo_capture_buffer::create(device_of_kind(lumo_capture_kind::wav_file),
                                              {44100, 1}, kSegmentBytes, kSegments, &event);
    ASSERT_NE(buffer, nullptr);
    EXPECT_EQ(buffer->buffer_bytes(), kSegmentBytes * kSegments);
    ASSERT_TRUE(buffer->start());
    const auto captured = capture_segments(*buffer, event, 5);
    buffer->stop();
    lumo_sound_set_mic_file("");
    ASSERT_EQ(captured.size(), 5u * kSegmentBytes / 2);
    for (size_t i = 0; i < captured.size(); ++i) {
        ASSERT_EQ(captured[i], file_samples[i % file_samples.size()]) << "sample " << i;
    }
}

TEST(CaptureBuffer, SilentDeviceDeliversZeros) {
    lumo_event event;
    auto buffer = lumo_capture_buffer::create(device_of_kind(lumo_capture_kind::silent), {44100, 1},
                                              kSegmentBytes, kSegments, &event);
    ASSERT_NE(buffer, nullptr);
    ASSERT_TRUE(buffer->start());
    const auto captured = capture_segments(*buffer, event, 3);
    buffer->stop();
    ASSERT_EQ(captured.size(), 3u * kSegmentBytes / 2);
    for (int16_t s : captured)
        ASSERT_EQ(s, 0);
}

TEST(CaptureBuffer, UnusableDevicesFailToOpen) {
    lumo_test::TempDir dir;
    // Six bytes: a RIFF tag with no room for its size or any chunk.
    lumo_test::write_file(dir.file("bad.wav"), {'R', 'I', 'F', 'F', 0, 0});
    // 8 kB declaring 1 Hz: converting it whole to 44100 Hz would take hundreds of megabytes.
    lumo_test::write_file(dir.file("one_hz.wav"), lumo_test::make_wav(lumo_test::ramp_samples(4096),
                                                                      {.sample_rate_hz = 1}));
    lumo_event event;
    struct Case {
        const char* name;
        lumo_capture_device_info device;
        std::string mic_file;
    };
    // A file that cannot be opened, one that does not parse, one below kWavMinRateHz and a card
    // number taken to be absent.
    const Case cases[] = {
        {"missing mic file", {lumo_capture_kind::wav_file, "", "", -1}, dir.file("none.wav")},
        {"corrupt mic file", {lumo_capture_kind::wav_file, "", "", -1}, dir.file("bad.wav")},
        {"mic file at 1 Hz", {lumo_capture_kind::wav_file, "", "", -1}, dir.file("one_hz.wav")},
        {"missing ALSA device", {lumo_capture_kind::alsa, "", "hw:97,0", 97}, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        lumo_sound_set_mic_file(c.mic_file);
        EXPECT_EQ(
            lumo_capture_buffer::create(c.device, {44100, 1}, kSegmentBytes, kSegments, &event),
            nullptr);
    }
    lumo_sound_set_mic_file("");
}

TEST(CaptureBuffer, AlsaPathCapturesFromAnAlsaPcmAndStops) {
    // ALSA's "null" PCM needs no card: it exercises the ALSA open, read and stop path.
    lumo_event event;
    auto buffer = lumo_capture_buffer::create({lumo_capture_kind::alsa, "null", "null", -1},
                                              {44100, 1}, kSegmentBytes, kSegments, &event);
    ASSERT_NE(buffer, nullptr);
    ASSERT_TRUE(buffer->start());
    // The null PCM keeps no samples, so only the signal and the stop are checked.
    EXPECT_TRUE(event.wait(5000));
    buffer->stop();
    EXPECT_FALSE(buffer->is_running());
}

// A sound card that delivers `good_segments` segments of 0x1111 and then disappears.
class vanishing_source : public lumo_capture_source {
public:
    explicit vanishing_source(int good_segments) : left_(good_segments) {}
    bool paced_by_device() const override { return true; }
    bool read_segment(uint8_t* destination, uint32_t bytes, const std::atomic<bool>&) override {
        // The count goes on falling past zero, so every read after the good ones fails.
        if (left_-- <= 0)
            return false;
        // Each byte 0x11 makes each 16-bit sample 0x1111 in either byte order.
        std::memset(destination, 0x11, bytes);
        return true;
    }

private:
    int left_;
};

TEST(CaptureBuffer, ADeviceThatDisappearsIsFollowedBySilenceAtTheSamePace) {
    lumo_event event;
    // Eight segments are awaited although the source fails after three, so the buffer must go on
    // delivering, with zeros.
    auto buffer = make_capture_buffer_on_source(std::make_unique<vanishing_source>(3), {44100, 1},
                                                kSegmentBytes, kSegments, &event);
    ASSERT_NE(buffer, nullptr);
    ASSERT_TRUE(buffer->start());
    const auto captured = capture_segments(*buffer, event, 8);
    buffer->stop();
    ASSERT_EQ(captured.size(), 8u * kSegmentBytes / 2);
    // 3 segments of 882 samples: samples 0 to 2645 are 0x1111.
    const size_t good = 3 * kSegmentBytes / 2;
    for (size_t i = 0; i < captured.size(); ++i) {
        ASSERT_EQ(captured[i], i < good ? 0x1111 : 0) << "sample " << i;
    }
}

TEST(CaptureBuffer, StopEndsTheThreadAndRestartContinues) {
    lumo_event event;
    // 16000 Hz stereo is 4 bytes a frame: a 1280-byte segment is 320 frames, 20 ms.
    auto buffer = lumo_capture_buffer::create(device_of_kind(lumo_capture_kind::silent), {16000, 2},
                                              1280, 4, &event);
    ASSERT_NE(buffer, nullptr);
    ASSERT_TRUE(buffer->start());
    EXPECT_TRUE(lumo_test::wait_until([&] { return buffer->capture_position() != 0; }));
    buffer->stop();
    EXPECT_FALSE(buffer->is_running());
    // A second start after stop must succeed and signal again.
    ASSERT_TRUE(buffer->start());
    EXPECT_TRUE(event.wait(5000));
    buffer->stop();
}

}  // namespace
