// The engine object behind the exported mfx_audio_stream_ functions.
#pragma once

#include <string>
#include <vector>

#include "aac_clock.h"
#include "aac_encode_stream.h"
#include "fdk_aac_enc.h"
#include "line_in_control.h"
#include "mfx_block_queue.h"
#include "mfx_blocks.h"
#include "preprocess_stream.h"
#include "voice_capture.h"
#include "voice_capture_stream.h"
#include "voice_mixed_stream.h"

// Blocks between two pipeline threads. The producer waits for room, so a late consumer holds the
// capture back instead of losing blocks.
constexpr uint32_t kStageQueueBlocks = 4;
// Blocks held for a caller's wait_one_ thread: about a second at 20 ms, so that a consumer thread
// that a loaded machine leaves waiting for a few hundred ms loses nothing. The pipeline never
// waits for these consumers (one may not pull at all): a full queue drops the newest block.
constexpr uint32_t kConsumerQueueBlocks = 50;

// One engine: the queues between the threads, the devices, the coder and the four streams.
// Members are declared so that the queues outlive every thread that uses them.
struct mfx_audio_stream {
    mfx_audio_stream();
    ~mfx_audio_stream();

    int open();
    void close();

    std::vector<std::string> line_in_names;

    MFX::BlockQueue<MFX::CaptureFrame> raw_frames{kStageQueueBlocks};
    MFX::BlockQueue<MFX::PcmBlock> voice_output{kConsumerQueueBlocks};
    MFX::BlockQueue<MFX::StampedBlock> music_output{MFX::Audio::kMusicQueueBlocks};
    MFX::BlockQueue<MFX::StampedBlock> effect_output{kConsumerQueueBlocks};
    MFX::BlockQueue<MFX::CaptureFrame> preprocessed_frames{kStageQueueBlocks};
    MFX::BlockQueue<MFX::StampedBlock> mix_to_encoder{kStageQueueBlocks};
    MFX::BlockQueue<MFX::StampedBlock> mixed_voice_output{kConsumerQueueBlocks};
    MFX::BlockQueue<MFX::StampedBlock> aac_output{kConsumerQueueBlocks};

    // Where each wait_one_ call puts the block it took (one consumer thread per queue).
    MFX::PcmBlock last_voice;
    MFX::StampedBlock last_music;
    MFX::StampedBlock last_effect;
    MFX::StampedBlock last_mixed_voice;
    MFX::StampedBlock last_aac;

    MFX::Audio::VoiceCapture capture;
    MFX::Audio::CaptureParameters capture_parameters;
    MFX::Audio::VolumeInTracker volume_in{capture};
    MFX::Audio::FDKAACEnc aac_coder;
    MFX::Audio::VoiceCaptureStream capture_stream{capture, raw_frames, music_output, effect_output};
    MFX::Audio::PreprocessStream preprocess_stream{raw_frames, preprocessed_frames, voice_output};
    MFX::Audio::VoiceMixedStream mixed_stream{preprocessed_frames, mix_to_encoder,
                                              mixed_voice_output};
    MFX::Audio::AACEncodeStream aac_stream{aac_coder, mix_to_encoder, aac_output};

    // Pipeline values; zero until the caller sets them.
    int line_in_device_id = 0;
    int sample_rate_hz = 0;
    int interval_ms = 0;
    int channels = 0;
    int encode_type = 0;  // the caller's type + 1: the AAC audio object type
    int transport_type = 0;
    int encode_bit_rate = 0;
    int strip_adts_header = 1;
    int bits_per_sample = 16;

    MFX::Audio::AacClock aac_clock;
};
