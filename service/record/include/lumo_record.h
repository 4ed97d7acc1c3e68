// The FLV file writer of a recording.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "lumo_media_frame.h"
#include "lumo_thread.h"

// Writes the frames handed to it into one FLV file on a writer thread of its own. The file
// starts with a video key frame that carries its parameter sets; the sequence headers are made
// from those, so they describe the frames that follow. The metadata (duration, file size) is
// rewritten at close. A write error (full disk, file-size limit, I/O error) cuts the file back to
// its last whole tag and stops the recording; the file stays playable. The writer writes with no
// lock held: frames are handed over under a mutex and written after it is released.
class lumo_record : public _lumo_thread_base {
public:
    // Media tag bodies must fit this buffer.
    static constexpr size_t kTagBufferBytes = 512 * 1024;

    // Creates path and writes the file header and the metadata. asc is the AAC encoder's
    // AudioSpecificConfig; without one (asc_len 0) the file gets no audio. When the file cannot
    // be created or the head not written, the recorder stays idle and discards what it is given.
    lumo_record(const std::string& path, const uint8_t* asc, size_t asc_len);
    ~lumo_record() override;
    lumo_record(const lumo_record&) = delete;
    lumo_record& operator=(const lumo_record&) = delete;

    // True from a successful creation until close or a write error.
    bool is_running() const;

    // Hands over one frame (any thread; the bytes are copied). Until a video key frame with its
    // SPS and PPS every frame is dropped; a duplicate (same kind and timestamp) is dropped.
    void put_frame(const uint8_t* data, size_t length, uint32_t stamp, int kind);

    // Stops the writer, writes what is still queued, rewrites the metadata and closes the file.
    // Safe to call more than once.
    void close();

    // Figures of what was written, for callers and tests.
    uint32_t video_tags_written() const { return video_tags_; }
    uint32_t audio_tags_written() const { return audio_tags_; }

    int run() override;

private:
    bool write_head();
    bool write_tag(uint8_t tag_type, uint32_t stamp, const uint8_t* body, size_t body_len);
    bool write_all(const uint8_t* data, size_t length);
    bool write_sequence_headers(const std::vector<uint8_t>& video_header);
    void write_frame(const lumo_media_frame& frame);
    void write_pending();
    void fail_write();
    void rewrite_metadata();

    std::string path_;
    const std::vector<uint8_t> audio_config_;
    int fd_ = -1;
    lumo_thread_mutex mutex_;  // guards queue_, pending_video_header_, waiting_for_key_frame_
    lumo_thread_base thread_;
    lumo_thread_sem wake_;
    bool waiting_for_key_frame_ = true;
    std::vector<uint8_t> pending_video_header_;
    lumo_ordered_frames queue_;
    // Written only by the writer thread, or by close() after the writer has stopped.
    std::unique_ptr<uint8_t[]> tag_buffer_;
    uint64_t metadata_body_offset_ = 0;
    double video_duration_ms_ = 0;
    double bytes_written_ = 0;
    uint64_t whole_tags_end_ = 0;
    std::atomic<bool> running_{false};
    std::atomic<bool> closed_{false};
    std::atomic<uint32_t> video_tags_{0};
    std::atomic<uint32_t> audio_tags_{0};
};
