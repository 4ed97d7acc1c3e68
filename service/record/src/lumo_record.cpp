/*
 * Records audio and video frames into an FLV file: producers call put_frame and a writer thread
 * does the file I/O. The constructor opens the file, writes the header and a placeholder metadata
 * tag, and starts the thread. put_frame drops frames until a key frame yields a video sequence
 * header, then queues frames under the mutex and wakes the thread. write_pending swaps the queue
 * and the pending header out under the mutex and writes them with it released. Closing, or a write
 * failure, rewrites the metadata in place with the duration and size before the file is closed.
 */
#include "lumo_record.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <mutex>

#include "lumo_flv.h"
#include "lumo_log.h"

namespace {

// The bytes a tag adds around its body: the header before it and the previous-tag size after it.
constexpr size_t kTagFrameBytes = lumo_flv::kTagHeaderBytes + lumo_flv::kPreviousTagSizeBytes;

// A file-size limit raises SIGXFSZ on the write that crosses it, and its default action ends the
// process. Ignored, the write fails with EFBIG instead and the recording stops like on a full
// disk. A handler the host program installed is left alone.
void ignore_file_size_signal() {
    static std::once_flag once;
    std::call_once(once, [] {
        struct sigaction current {};
        if (sigaction(SIGXFSZ, nullptr, &current) == 0 && current.sa_handler == SIG_DFL)
            signal(SIGXFSZ, SIG_IGN);
    });
}

}  // namespace

lumo_record::lumo_record(const std::string& path, const uint8_t* asc, size_t asc_len)
    : path_(path), audio_config_(asc, asc != nullptr ? asc + asc_len : asc) {
    ignore_file_size_signal();
    fd_ = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd_ < 0) {
        debug_info("record open %s error: %s", path.c_str(), strerror(errno));
        return;
    }
    // Holds a whole tag: header room, up to kTagBufferBytes of body and the trailing size.
    // write_head already needs it.
    tag_buffer_.reset(new uint8_t[kTagBufferBytes + kTagFrameBytes]);
    if (!write_head()) {
        debug_info("record %s: cannot write the file head", path.c_str());
        ::close(fd_);
        fd_ = -1;
        return;
    }
    // Set before the thread starts so that run() enters its loop.
    running_ = true;
    if (thread_.start(this, "flv-write") != 0) {
        running_ = false;
        // close() still finishes the file with its header and metadata.
        close();
    }
}

lumo_record::~lumo_record() {
    close();
}

bool lumo_record::is_running() const {
    return running_;
}

bool lumo_record::write_head() {
    const std::vector<uint8_t> header = lumo_flv::file_header();
    if (!write_all(header.data(), header.size()))
        return false;
    // The metadata body starts after the 13-byte file header and its 11-byte tag header, at offset
    // 24. rewrite_metadata overwrites it there.
    metadata_body_offset_ = header.size() + lumo_flv::kTagHeaderBytes;
    // Zero duration and size stay as placeholders until the file is finished.
    const std::vector<uint8_t> metadata = lumo_flv::metadata_body(0, 0);
    return write_tag(lumo_flv::kTagScript, 0, metadata.data(), metadata.size());
}

// The sequence headers go right before the first media tag, made from its parameter sets.
bool lumo_record::write_sequence_headers(const std::vector<uint8_t>& video_header) {
    if (!write_tag(lumo_flv::kTagVideo, 0, video_header.data(), video_header.size()))
        return false;
    // Without an audio config no audio header is written, which matches put_frame dropping audio.
    if (audio_config_.empty())
        return true;
    const std::vector<uint8_t> audio =
        lumo_flv::audio_sequence_body(audio_config_.data(), audio_config_.size());
    return write_tag(lumo_flv::kTagAudio, 0, audio.data(), audio.size());
}

bool lumo_record::write_all(const uint8_t* data, size_t length) {
    // Loops over short writes. EINTR is retried, and a zero return counts as failure so the loop
    // cannot spin.
    while (length > 0) {
        ssize_t n = ::write(fd_, data, length);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        data += n;
        length -= static_cast<size_t>(n);
        // Counts every byte written, including those of a tag that later fails; fail_write winds
        // the count back.
        bytes_written_ += static_cast<double>(n);
    }
    return true;
}

// Writes header, body and previous-tag size as one piece; the body may already sit in the tag
// buffer right after the room for the header.
bool lumo_record::write_tag(uint8_t tag_type, uint32_t stamp, const uint8_t* body,
                            size_t body_len) {
    uint8_t* tag = tag_buffer_.get();
    uint8_t* tag_body = tag + lumo_flv::kTagHeaderBytes;
    // Bodies that write_frame built in place skip the copy.
    if (body != tag_body)
        std::memcpy(tag_body, body, body_len);
    lumo_flv::write_tag_header(tag, tag_type, static_cast<uint32_t>(body_len), stamp);
    // The previous-tag size is the body plus the 11-byte header. For example, a 5-byte body writes
    // 20 bytes, with 16 in the last four.
    lumo_flv::put_u32_be(tag_body + body_len,
                         static_cast<uint32_t>(body_len + lumo_flv::kTagHeaderBytes));
    if (!write_all(tag, body_len + kTagFrameBytes))
        return false;
    // Advanced only after a whole tag is out, so it marks where fail_write truncates.
    whole_tags_end_ = static_cast<uint64_t>(bytes_written_);
    return true;
}

void lumo_record::put_frame(const uint8_t* data, size_t length, uint32_t stamp, int kind) {
    // Null or empty frames are dropped, and so are frames arriving after a stop or a failed open.
    if (!running_ || data == nullptr || length == 0)
        return;
    const bool is_video = lumo_is_video_kind(kind);
    if (!is_video && audio_config_.empty())
        return;
    lumo_mutex guard(mutex_);
    if (waiting_for_key_frame_) {
        // Audio and non-key frames before the first usable key frame are dropped, so the file
        // starts with a key frame.
        if (!is_video || !lumo_is_key_frame(kind, data, length))
            return;
        pending_video_header_ = lumo_flv::video_sequence_body_of(data, length);
        // A key frame without both an SPS and a PPS is dropped and the wait goes on.
        if (pending_video_header_.empty())
            return;
        waiting_for_key_frame_ = false;
    }
    // insert refuses a duplicate stamp and kind, and that frame is silently lost.
    queue_.insert(data, length, stamp, kind);
    // Lets run() return from its wait on wake_.
    wake_.unlock();
}

int lumo_record::run() {
    // Each wake writes everything queued so far. close() clears running_ and wakes the thread to
    // end this loop.
    while (running_) {
        wake_.lock(LUMO_INFINITE);
        write_pending();
    }
    return 0;
}

// Writer thread, or close() after it stopped: takes what was handed over under the mutex and
// writes it with the mutex released.
void lumo_record::write_pending() {
    std::vector<uint8_t> video_header;
    lumo_ordered_frames batch;
    {
        lumo_mutex guard(mutex_);
        video_header.swap(pending_video_header_);
        batch = std::move(queue_);
        // Leaves queue_ empty with a zero video count, whatever the move left behind.
        queue_.clear();
    }
    if (fd_ < 0)
        return;
    // The header is handed over together with the key frame that follows it in the same batch, so
    // it is written before that frame.
    if (!video_header.empty() && !write_sequence_headers(video_header)) {
        fail_write();
        return;
    }
    // A failing write sets fd_ to -1, which ends the loop and drops the rest of the batch.
    while (!batch.empty() && fd_ >= 0)
        write_frame(batch.pop_front());
}

void lumo_record::write_frame(const lumo_media_frame& frame) {
    const bool is_video = lumo_is_video_kind(frame.kind);
    // The key flag is worked out again from the bytes, so the tag's frame type follows the NAL
    // type.
    const bool is_key = lumo_is_key_frame(frame.kind, frame.bytes.data(), frame.bytes.size());
    uint8_t* body = tag_buffer_.get() + lumo_flv::kTagHeaderBytes;
    // The body is built in the tag buffer right after the header room, where write_tag recognizes
    // it and skips the copy.
    const size_t body_len = lumo_flv::media_body(body, kTagBufferBytes, is_video, is_key,
                                                 frame.bytes.data(), frame.bytes.size());
    if (body_len == 0) {
        debug_info("record: frame of %zu bytes does not fit the tag buffer", frame.bytes.size());
        // An oversized frame is logged and skipped, and recording goes on.
        return;
    }
    const uint8_t tag_type = is_video ? lumo_flv::kTagVideo : lumo_flv::kTagAudio;
    if (!write_tag(tag_type, frame.stamp, body, body_len)) {
        fail_write();
        return;
    }
    if (is_video) {
        // Each video tag counts 50 ms, in line with the framerate of 20 in the metadata; 200 tags
        // give a duration of 10.0 s.
        video_duration_ms_ += 50;
        ++video_tags_;
    } else {
        ++audio_tags_;
    }
}

// A failed write leaves a partial tag at the end: cut it off and stop recording.
void lumo_record::fail_write() {
    debug_info("record %s write error: %s", path_.c_str(), strerror(errno));
    if (ftruncate(fd_, static_cast<off_t>(whole_tags_end_)) != 0) {
        debug_info("record %s: cannot cut the partial tag", path_.c_str());
    }
    // The file size written to the metadata then matches the truncated file.
    bytes_written_ = static_cast<double>(whole_tags_end_);
    running_ = false;
    rewrite_metadata();
    ::close(fd_);
    fd_ = -1;
}

void lumo_record::rewrite_metadata() {
    const std::vector<uint8_t> body =
        lumo_flv::metadata_body(video_duration_ms_ / 1000.0, bytes_written_);
    // The body's length never changes, so it overwrites the placeholder exactly.
    if (pwrite(fd_, body.data(), body.size(), static_cast<off_t>(metadata_body_offset_)) !=
        static_cast<ssize_t>(body.size())) {
        debug_info("record %s: cannot rewrite the metadata", path_.c_str());
    }
}

void lumo_record::close() {
    // Clearing running_ and waking the writer ends run()'s loop before the thread is stopped.
    running_ = false;
    wake_.unlock();
    thread_.stop();
    // Only the first call finishes the file, so the destructor does nothing more after an explicit
    // close. A file whose open or head failed has fd_ at -1 and is skipped.
    if (closed_.exchange(true) || fd_ < 0)
        return;
    // Writes the frames queued after the writer's last pass.
    write_pending();
    // fail_write has already rewritten the metadata and closed the file.
    if (fd_ < 0)
        return;
    rewrite_metadata();
    ::close(fd_);
    fd_ = -1;
    tag_buffer_.reset();
}
