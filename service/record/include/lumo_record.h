// The FLV file writer of a recording.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "lumo_media_frame.h"
#include "lumo_thread.h"

// Writes the frames handed to it into one FLV file on a writer thread of its own. The file
// starts with a video key frame; the metadata (duration, file size) is rewritten at close. A
// write error (full disk, I/O error) cuts the file back to its last whole tag and stops the
// recording; the file stays playable.
class lumo_record : public _lumo_thread_base {
public:
    // Media tag bodies must fit this buffer.
    static constexpr size_t kTagBufferBytes = 512 * 1024;

    // Creates path and writes the file head. sps and pps are the encoder's parameter sets (whole
    // NAL units without start codes), asc the AAC AudioSpecificConfig. When the file cannot be
    // created or the head not written, the recorder stays idle and discards what it is given.
    lumo_record(const std::string& path, const uint8_t* sps, size_t sps_len, const uint8_t* pps,
                size_t pps_len, const uint8_t* asc, size_t asc_len);
    ~lumo_record() override;
    lumo_record(const lumo_record&) = delete;
    lumo_record& operator=(const lumo_record&) = delete;

    // True from a successful creation until close or a write error.
    bool is_running() const;

    // Hands over one frame (any thread; the bytes are copied). Until the first video key frame
    // every frame is dropped; a frame whose timestamp is already queued is dropped.
    void put_frame(const uint8_t* data, size_t length, uint32_t stamp, int kind);

    // Stops the writer, writes what is still queued, rewrites the metadata and closes the file.
    // Safe to call more than once.
    void close();

    // Figures of what was written, for callers and tests.
    uint32_t video_tags_written() const { return video_tags_; }
    uint32_t audio_tags_written() const { return audio_tags_; }

    int run() override;

private:
    bool write_head(const uint8_t* sps, size_t sps_len, const uint8_t* pps, size_t pps_len,
                    const uint8_t* asc, size_t asc_len);
    bool write_tag(uint8_t tag_type, uint32_t stamp, const uint8_t* body, size_t body_len);
    bool write_all(const uint8_t* data, size_t length);
    void write_frame(const lumo_media_frame& frame);
    void write_queued_frames();
    void fail_write();
    void rewrite_metadata();

    std::string path_;
    int fd_ = -1;
    lumo_thread_mutex mutex_;
    lumo_thread_base thread_;
    lumo_thread_sem wake_;
    bool waiting_for_key_frame_ = true;
    std::unique_ptr<uint8_t[]> tag_buffer_;
    uint64_t metadata_body_offset_ = 0;
    double video_duration_ms_ = 0;
    double bytes_written_ = 0;
    uint64_t whole_tags_end_ = 0;
    std::atomic<bool> running_{false};
    bool closed_ = false;
    lumo_ordered_frames queue_;
    uint32_t video_tags_ = 0;
    uint32_t audio_tags_ = 0;
};
