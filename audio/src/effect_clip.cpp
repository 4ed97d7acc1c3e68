/*
 * Loads sound-effect WAV images into memory and hands out their samples chunk by chunk.
 * parse_wave_layout finds the data chunk at fixed offsets rather than by walking the chunk list,
 * and checks that the chunk fits inside the file. from_bytes keeps the image only when that check
 * passes and the rate is positive. take_chunk then reads forward until read_bytes_ reaches
 * data_bytes_.
 */
#include "effect_clip.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>

#include "lumo_log.h"

namespace MFX::Audio {

namespace {

constexpr uint32_t kFormatChunkSizeOffset = 16;
constexpr uint32_t kSampleRateOffset = 24;
constexpr uint32_t kDataChunkOffset = 36;
constexpr uint32_t kExtendedFormatChunkBytes = 18;
constexpr uint32_t kFactChunkBytes = 12;  // tag, size, one 32-bit value
constexpr uint32_t kChunkHeaderBytes = 8;

// Little-endian; the caller must make sure that offset + 4 lies within the file.
uint32_t read_le32(std::span<const uint8_t> file, uint32_t offset) {
    const uint8_t* p = file.data() + offset;
    return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}

bool has_tag(std::span<const uint8_t> file, uint32_t offset, const char* tag) {
    // The bounds test comes first, so a short file gives false instead of a read past its end.
    return offset + 4 <= file.size() && std::memcmp(file.data() + offset, tag, 4) == 0;
}

}  // namespace

WaveLayout parse_wave_layout(std::span<const uint8_t> file) {
    WaveLayout layout;
    // 44 bytes is the fixed 36-byte header plus one data chunk header.
    if (file.size() < kDataChunkOffset + kChunkHeaderBytes || !has_tag(file, 0, "RIFF") ||
        !has_tag(file, 8, "WAVE")) {
        debug_info("wrong format");
        return layout;
    }
    uint32_t data_chunk = kDataChunkOffset;
    // An 18-byte format chunk moves the data chunk from 36 to 38; a fact chunk behind it moves it
    // 12 further, for example to 50.
    if (read_le32(file, kFormatChunkSizeOffset) == kExtendedFormatChunkBytes)
        data_chunk += 2;
    if (has_tag(file, data_chunk, "fact"))
        data_chunk += kFactChunkBytes;
    if (data_chunk + kChunkHeaderBytes > file.size()) {
        debug_info("wrong format");
        return layout;
    }
    const uint32_t data_bytes = read_le32(file, data_chunk + 4);
    // The sum is taken in 64 bits, so a data length near 2^32 cannot wrap past the file-size
    // check. Example: data_chunk 36 gives samples from byte 44.
    const uint64_t header_bytes = data_chunk + kChunkHeaderBytes;
    if (header_bytes + data_bytes > file.size()) {
        debug_info("wave data length is wrong %d", static_cast<int>(data_bytes));
        return layout;
    }
    layout.valid = true;
    layout.data_offset = static_cast<uint32_t>(header_bytes);
    layout.data_bytes = data_bytes;
    layout.sample_rate_hz = static_cast<int>(read_le32(file, kSampleRateOffset));
    return layout;
}

EffectClip EffectClip::load(const std::string& path) {
    std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(path.c_str(), "rb"), std::fclose);
    if (!file) {
        debug_info("open file %s err", path.c_str());
        return {};
    }
    struct stat info {};
    if (fstat(fileno(file.get()), &info) != 0) {
        debug_info("fstat err");
        return {};
    }
    std::vector<uint8_t> bytes(static_cast<size_t>(info.st_size));
    // Shrinks to what was actually read, so a short read is not taken as zero-filled data.
    bytes.resize(std::fread(bytes.data(), 1, bytes.size(), file.get()));
    return from_bytes(std::move(bytes));
}

EffectClip EffectClip::from_bytes(std::vector<uint8_t> file) {
    EffectClip clip;
    const WaveLayout layout = parse_wave_layout(file);
    // A refused image or a zero rate gives an empty clip, for which has_data is false.
    if (!layout.valid || layout.sample_rate_hz <= 0)
        return clip;
    clip.file_ = std::move(file);
    clip.data_offset_ = layout.data_offset;
    // Rounded down to even so that no 16-bit sample is split; 1001 becomes 1000.
    clip.data_bytes_ = layout.data_bytes & ~1u;
    clip.sample_rate_hz_ = layout.sample_rate_hz;
    return clip;
}

bool EffectClip::take_chunk(uint8_t* destination, uint32_t chunk_bytes) {
    if (finished())
        return false;
    // Example: data 1000, read 960, chunk 320 gives 40 real bytes and 280 zero bytes.
    const uint32_t present = std::min(chunk_bytes, data_bytes_ - read_bytes_);
    std::memcpy(destination, file_.data() + data_offset_ + read_bytes_, present);
    std::memset(destination + present, 0, chunk_bytes - present);
    read_bytes_ += present;
    return true;
}

}  // namespace MFX::Audio
