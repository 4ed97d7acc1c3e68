/*
 * Builds the byte pieces of an FLV recording for the writer to put together: the file header, the
 * onMetaData script body in AMF0, the 11-byte tag header, the AVC and AAC sequence-header bodies,
 * and audio and video media bodies. Video arrives as Annex-B access units and leaves as NAL units,
 * each behind a 4-byte big-endian length, which is the form the sequence header's configuration
 * record announces. Every multi-byte field is written big-endian. media_body builds into a
 * caller's buffer so that the body can sit right behind the room for its tag header.
 */
#include "lumo_flv.h"

#include <cstring>
#include <span>
#include <string>

#include "annexb.h"

namespace lumo_flv {

namespace {

constexpr uint8_t kAmfNumber = 0;
constexpr uint8_t kAmfBoolean = 1;
constexpr uint8_t kAmfString = 2;
constexpr uint8_t kAmfEcmaArray = 8;
constexpr uint8_t kAacSoundHeader = 0xAF;  // AAC, 44 kHz, 16-bit, stereo flag as players expect
constexpr uint8_t kVideoKeyAvc = 0x17;
constexpr uint8_t kVideoInterAvc = 0x27;

// Appends big-endian AMF0 pieces to a vector it borrows by reference, so the vector must outlive
// the writer. The sequence-header code also uses it on a plain tag body for its byte and u16
// helpers.
class AmfWriter {
public:
    explicit AmfWriter(std::vector<uint8_t>& out) : out_(out) {}
    void byte(uint8_t b) { out_.push_back(b); }
    void u16(uint16_t v) {
        byte(static_cast<uint8_t>(v >> 8));
        byte(static_cast<uint8_t>(v));
    }
    void u32(uint32_t v) {
        u16(static_cast<uint16_t>(v >> 16));
        u16(static_cast<uint16_t>(v));
    }
    // An AMF0 key or string: a 16-bit length, then the bytes with no terminator.
    void name(const std::string& s) {
        u16(static_cast<uint16_t>(s.size()));
        out_.insert(out_.end(), s.begin(), s.end());
    }
    void number(const std::string& key, double value) {
        name(key);
        byte(kAmfNumber);
        // The double's bit pattern goes out high word first; for example, 1.0 is written as 3F F0
        // 00 00 00 00 00 00.
        uint64_t bits;
        std::memcpy(&bits, &value, sizeof bits);
        u32(static_cast<uint32_t>(bits >> 32));
        u32(static_cast<uint32_t>(bits));
    }
    void boolean(const std::string& key, bool value) {
        name(key);
        byte(kAmfBoolean);
        byte(value ? 1 : 0);
    }

private:
    std::vector<uint8_t>& out_;
};

using nal_list = std::vector<std::span<const uint8_t>>;

// The NAL units of an access unit; a frame without start codes is one NAL unit.
nal_list nal_units(const uint8_t* frame, size_t length) {
    const std::span<const uint8_t> whole(frame, length);
    nal_list units = lumo_video::split_annexb(whole);
    if (units.empty())
        units.push_back(whole);
    return units;
}

// Gives the exact body size media_body needs: the tag overhead plus a length field for each unit.
// In the test, units of 2, 2 and 3 bytes take 5 + 3×4 + 7 = 24 bytes.
size_t video_body_size(const nal_list& units) {
    size_t size = kVideoTagOverhead;
    for (const auto& unit : units)
        size += kNalLengthBytes + unit.size();
    return size;
}

}  // namespace

void put_u32_be(uint8_t* out, uint32_t value) {
    out[0] = static_cast<uint8_t>(value >> 24);
    out[1] = static_cast<uint8_t>(value >> 16);
    out[2] = static_cast<uint8_t>(value >> 8);
    out[3] = static_cast<uint8_t>(value);
}

std::vector<uint8_t> file_header() {
    // Signature, version 1, flags, the 9-byte header length, then the first previous-tag size of
    // zero: 13 bytes in all.
    return {'F', 'L', 'V', 1, 5, 0, 0, 0, 9, 0, 0, 0, 0};
}

// Both values go into fixed-width 8-byte numbers, so the body's length never depends on them. The
// writer relies on this to overwrite the placeholder body in place. With 11 entries and the end
// marker the body comes to 244 bytes.
std::vector<uint8_t> metadata_body(double duration_s, double file_size_bytes) {
    std::vector<uint8_t> body;
    body.reserve(kMetadataBodyBytes);
    AmfWriter amf(body);
    amf.byte(kAmfString);
    amf.name("onMetaData");
    amf.byte(kAmfEcmaArray);
    // ECMA array count, equal to the 11 entries written below.
    amf.u32(11);
    amf.number("duration", duration_s);
    amf.number("width", 480);
    amf.number("height", 360);
    amf.number("framerate", 20);
    amf.number("videocodecid", 7);
    amf.number("audiodatarate", 62.5);
    amf.number("audiosamplerate", 44100);
    amf.number("audiosamplesize", 16);
    amf.boolean("stereo", true);
    amf.number("audiocodecid", 10);
    amf.number("filesize", file_size_bytes);
    // An empty key followed by 9 closes the object.
    amf.byte(0);
    amf.byte(0);
    amf.byte(9);
    return body;
}

// Fills 11 bytes: type, 24-bit body size, the low 24 bits of the stamp, a zero extension byte and
// a zero stream id. A stamp of 0x01234567 is stored as 23 45 67.
void write_tag_header(uint8_t* out, uint8_t tag_type, uint32_t body_size, uint32_t stamp_ms) {
    out[0] = tag_type;
    out[1] = static_cast<uint8_t>(body_size >> 16);
    out[2] = static_cast<uint8_t>(body_size >> 8);
    out[3] = static_cast<uint8_t>(body_size);
    out[4] = static_cast<uint8_t>(stamp_ms >> 16);
    out[5] = static_cast<uint8_t>(stamp_ms >> 8);
    out[6] = static_cast<uint8_t>(stamp_ms);
    out[7] = 0;  // timestamp extension: the recording keeps 24-bit stamps
    out[8] = out[9] = out[10] = 0;
}

std::vector<uint8_t> video_sequence_body(const uint8_t* sps, size_t sps_len, const uint8_t* pps,
                                         size_t pps_len) {
    // The record copies sps[1..3], so an SPS shorter than 4 bytes is refused, and both lengths
    // must fit their 16-bit fields. An empty result tells callers there is no usable header.
    if (sps == nullptr || sps_len < 4 || sps_len > 0xFFFF || pps == nullptr || pps_len > 0xFFFF) {
        return {};
    }
    // Tag head (key frame, packet type 0, zero composition time), then configuration version 1,
    // and profile, compatibility and level taken from the SPS after its NAL header byte. 0xFF
    // announces 4-byte NAL lengths and 0xE1 one SPS.
    std::vector<uint8_t> body = {kVideoKeyAvc, 0, 0, 0, 0, 1, sps[1], sps[2], sps[3], 0xFF, 0xE1};
    AmfWriter w(body);
    w.u16(static_cast<uint16_t>(sps_len));
    body.insert(body.end(), sps, sps + sps_len);
    // Count of PPS units: one.
    w.byte(1);
    w.u16(static_cast<uint16_t>(pps_len));
    body.insert(body.end(), pps, pps + pps_len);
    return body;
}

std::vector<uint8_t> audio_sequence_body(const uint8_t* asc, size_t asc_len) {
    // A null config gives a bare two-byte header.
    const size_t config_len = asc != nullptr ? asc_len : 0;
    std::vector<uint8_t> body(2 + config_len);
    body[0] = kAacSoundHeader;
    body[1] = 0;  // AAC sequence header
    if (config_len > 0)
        std::memcpy(body.data() + 2, asc, config_len);
    return body;
}

// Keeps the first SPS and the first PPS of the access unit. If either is missing, its span data is
// null and video_sequence_body returns empty.
std::vector<uint8_t> video_sequence_body_of(const uint8_t* access_unit, size_t length) {
    std::span<const uint8_t> sps;
    std::span<const uint8_t> pps;
    for (const auto& unit : lumo_video::split_annexb({access_unit, length})) {
        const uint8_t type = lumo_video::nal_type(unit);
        if (type == lumo_video::kNalTypeSps && sps.empty())
            sps = unit;
        else if (type == lumo_video::kNalTypePps && pps.empty())
            pps = unit;
    }
    return video_sequence_body(sps.data(), sps.size(), pps.data(), pps.size());
}

// Returns the body size written into out, or 0 when the body would exceed capacity. Every body has
// a head, so 0 is never a real size.
size_t media_body(uint8_t* out, size_t capacity, bool is_video, bool is_key_frame,
                  const uint8_t* frame, size_t frame_len) {
    if (!is_video) {
        // Checking capacity first keeps the subtraction from wrapping.
        if (capacity < kAudioTagOverhead || frame_len > capacity - kAudioTagOverhead)
            return 0;
        out[0] = kAacSoundHeader;
        // Packet type 1 is a raw AAC frame; 0 would be the sequence header.
        out[1] = 1;
        std::memcpy(out + kAudioTagOverhead, frame, frame_len);
        return kAudioTagOverhead + frame_len;
    }
    const nal_list units = nal_units(frame, frame_len);
    const size_t body_size = video_body_size(units);
    if (body_size > capacity)
        return 0;
    out[0] = is_key_frame ? kVideoKeyAvc : kVideoInterAvc;
    // Packet type 1 (NAL units) and a zero composition time offset.
    out[1] = 1;
    out[2] = out[3] = out[4] = 0;
    uint8_t* at = out + kVideoTagOverhead;
    for (const auto& unit : units) {
        // Each start code is replaced by the unit's 4-byte length. The room was already checked
        // against video_body_size.
        put_u32_be(at, static_cast<uint32_t>(unit.size()));
        std::memcpy(at + kNalLengthBytes, unit.data(), unit.size());
        at += kNalLengthBytes + unit.size();
    }
    return body_size;
}

}  // namespace lumo_flv
