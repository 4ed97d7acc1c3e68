// A scripted media controller for dispatcher tests: every operation is a mock method, so a test
// decides what the camera, voice and encoder report and checks which operations were called.
#pragma once

#include <gmock/gmock.h>

#include "lumo_media_ctrl.h"

// Each method overrides a virtual of lumo_media_ctrl through gMock. The fixture wraps it in
// NiceMock, so calls nobody scripted are allowed: methods returning int give 0, void methods do
// nothing, and out-parameters are left unwritten.
class mock_media_ctrl : public lumo_media_ctrl {
public:
    MOCK_METHOD(int, open_camera, (int, int), (override));
    MOCK_METHOD(int, close_camera, (), (override));
    MOCK_METHOD(int, set_video_effects, (int, const char*), (override));
    MOCK_METHOD(int, start_video_record, (void*), (override));
    MOCK_METHOD(int, stop_video_record, (), (override));
    // The WebSocket fixture scripts this one to save its table argument and return 0.
    MOCK_METHOD(int, start_recv, (media_channel_table*, int), (override));
    MOCK_METHOD(int, stop_recv, (), (override));
    MOCK_METHOD(int, start_voice_send, (media_channel_table*, int), (override));
    MOCK_METHOD(int, stop_voice_send, (), (override));
    MOCK_METHOD(int, start_ar, (), (override));
    MOCK_METHOD(int, stop_ar, (), (override));
    MOCK_METHOD(int, lumo_set_ar_background, (int, const char*), (override));
    MOCK_METHOD(int, videofile_play, (void*), (override));
    MOCK_METHOD(int, videofile_stop, (), (override));
    MOCK_METHOD(int, open_voice, (int, int, lumo_tone_val*), (override));
    MOCK_METHOD(int, close_voice, (), (override));
    MOCK_METHOD(int, start_audio_record, (const char*), (override));
    MOCK_METHOD(int, stop_audio_record, (), (override));
    MOCK_METHOD(int, set_mute, (int), (override));
    MOCK_METHOD(int, musicfile_play, (const char*, const char*, lumo_media_data*, lumo_music_step*),
                (override));
    MOCK_METHOD(int, musicfile_pause, (), (override));
    MOCK_METHOD(int, musicfile_stop, (), (override));
    MOCK_METHOD(int, set_voice_channel, (int), (override));
    MOCK_METHOD(int, set_voice_volume, (int), (override));
    MOCK_METHOD(int, music_shift, (int), (override));
    MOCK_METHOD(int, intercut_play, (void*), (override));
    MOCK_METHOD(int, intercut_stop, (), (override));
    MOCK_METHOD(int, lumo_set_lrc, (void*), (override));
    MOCK_METHOD(int, lumo_set_osd, (int, lumo_osd_t*, const char*), (override));
    MOCK_METHOD(int, lumo_set_thin, (int, int), (override));
    // Unscripted, the photo buffer and length out-parameters stay as the caller passed them.
    MOCK_METHOD(int, lumo_take_photo, (int, const char*, char**, int*), (override));
    MOCK_METHOD(void, lumo_destory_photo, (void*), (override));
    MOCK_METHOD(int, set_rgb, (int, double, double, double), (override));
    MOCK_METHOD(int, set_micphone_volume, (int), (override));
    MOCK_METHOD(int, three_dimensions_camera_xchange, (), (override));
    MOCK_METHOD(int, lumo_voice_effect, (int, lumo_tone_val*), (override));
    MOCK_METHOD(int, lumo_set_ar_scale, (float), (override));
    MOCK_METHOD(int, lumo_set_ar_position, (int, int), (override));
    MOCK_METHOD(int, lumo_noise_reduction, (int), (override));
    MOCK_METHOD(int, lumo_play_effects, (const char*), (override));
    MOCK_METHOD(int, lumo_mirror_turn_round, (int), (override));
    MOCK_METHOD(void, set_white_level, (int), (override));
    MOCK_METHOD(void, set_dermabrasion_level, (int), (override));
    MOCK_METHOD(void, set_dermabrasion, (int), (override));
    MOCK_METHOD(void, set_white, (int), (override));
    MOCK_METHOD(void, beauty_reset, (int), (override));
    // The four out-parameters are the SPS pointer and length and the PPS pointer and length;
    // report_mock_param_sets fills them.
    MOCK_METHOD(int, get_x264_encode_info, (void**, int*, void**, int*), (override));
    MOCK_METHOD(int, get_h264enc_level, (), (override));
    MOCK_METHOD(int, set_pre_display, (int), (override));
    MOCK_METHOD(int, get_thumbnail, (const char*, const char*, int, int), (override));
    MOCK_METHOD(void, set_dream, (int), (override));
    MOCK_METHOD(void, set_dream_level, (int), (override));
    // Unscripted, this returns 0 and writes nothing into the buffer or the length.
    MOCK_METHOD(int, get_aac_encode_info, (unsigned char*, int*), (override));
};

// Parameter sets a scripted encoder reports (a short SPS and PPS, NAL header byte first).
inline const uint8_t MOCK_SPS[] = {0x67, 0x42, 0xC0, 0x1E, 0x95};
// Both arrays are inline constants with static storage, so pointers handed out to them stay valid
// for the whole test program.
inline const uint8_t MOCK_PPS[] = {0x68, 0xCE, 0x3C, 0x80};

// Makes the controller report MOCK_SPS and MOCK_PPS as its encoder's parameter sets.
inline void report_mock_param_sets(mock_media_ctrl& ctrl) {
    // ON_CALL only sets the default, so the call may happen any number of times, and a test's
    // EXPECT_CALL can still override it. The const_cast is there because the interface takes
    // void**. Nothing may write through the returned pointers.
    ON_CALL(ctrl, get_x264_encode_info(::testing::_, ::testing::_, ::testing::_, ::testing::_))
        .WillByDefault(::testing::Invoke([](void** sps, int* sps_len, void** pps, int* pps_len) {
            *sps = const_cast<uint8_t*>(MOCK_SPS);
            *sps_len = sizeof MOCK_SPS;
            *pps = const_cast<uint8_t*>(MOCK_PPS);
            *pps_len = sizeof MOCK_PPS;
            // Returns 0, the same result the fixture scripts for start_recv.
            return 0;
        }));
}
