// FLV byte layout of the recordings: pure builders over byte buffers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace lumo_flv {

constexpr uint8_t kTagAudio = 8;
constexpr uint8_t kTagVideo = 9;
constexpr uint8_t kTagScript = 18;
constexpr size_t kTagHeaderBytes = 11;
constexpr size_t kPreviousTagSizeBytes = 4;
constexpr size_t kMetadataBodyBytes = 244;
constexpr size_t kVideoTagOverhead = 5;  // frame type/codec, packet type, composition time
constexpr size_t kNalLengthBytes = 4;    // before each NAL unit of a video tag
constexpr size_t kAudioTagOverhead = 2;  // sound format, packet type

// The 9-byte file header ("FLV", version 1, audio and video) and the first previous-tag size 0.
std::vector<uint8_t> file_header();

// The 244-byte AMF0 body of the "onMetaData" tag.
std::vector<uint8_t> metadata_body(double duration_s, double file_size_bytes);

// The 11-byte tag header: type, 24-bit body size, timestamp (low 24 bits, extension byte 0),
// stream id 0.
void write_tag_header(uint8_t* out, uint8_t tag_type, uint32_t body_size, uint32_t stamp_ms);

// Body of the video sequence header: the AVC configuration record. sps and pps are whole NAL
// units without start codes, each beginning with its NAL header byte; profile, compatibility and
// level are the three SPS bytes after that header. Empty when the SPS is shorter than 4 bytes.
std::vector<uint8_t> video_sequence_body(const uint8_t* sps, size_t sps_len, const uint8_t* pps,
                                         size_t pps_len);

// Body of the video sequence header made from the parameter sets carried by an Annex-B access
// unit (its first SPS and first PPS). Empty when the unit carries no SPS or no PPS.
std::vector<uint8_t> video_sequence_body_of(const uint8_t* access_unit, size_t length);

// Body of the audio sequence header: AAC, then the encoder's AudioSpecificConfig.
std::vector<uint8_t> audio_sequence_body(const uint8_t* asc, size_t asc_len);

// Writes the body of a media tag into out (capacity bytes). Returns the body size, or 0 when it
// does not fit. Video: key-frame flag, AVC NALU packet, composition time 0, then each NAL unit of
// the Annex-B access unit behind its own 32-bit length, without start codes (a frame without
// start codes is one NAL unit). Audio: AAC raw packet, the frame.
size_t media_body(uint8_t* out, size_t capacity, bool is_video, bool is_key_frame,
                  const uint8_t* frame, size_t frame_len);

void put_u32_be(uint8_t* out, uint32_t value);

}  // namespace lumo_flv
