// V4L2 capture devices through libv4l2, which converts any native format (YUYV, MJPEG, ...) to
// B,G,R. The device picture is cropped to the asked aspect and scaled to the asked size.
#include <fcntl.h>
#include <libv4l2.h>
#include <linux/videodev2.h>
#include <poll.h>
#include <sys/mman.h>

#include <array>
#include <cerrno>
#include <cstring>

#include "camera_source.h"
#include "lumo_log.h"
#include "picture_adjust.h"
#include "picture_scale.h"

namespace lumo_video {
namespace {

// Number of mmap buffers requested. The driver may grant a different count; fewer than two fails,
// and at most this many are mapped and used.
constexpr int kBufferCount = 4;
// The capture size asked of the device: the common 4:3 size every webcam offers.
constexpr int kPreferredCaptureWidth = 640;
constexpr int kPreferredCaptureHeight = 480;

// MAP_FAILED marks a slot as unmapped, so release unmaps only the slots that were actually mapped.
struct mapped_buffer {
    void* start = MAP_FAILED;
    size_t length = 0;
};

// Lifetime: open negotiates the format and starts streaming, read is called repeatedly, and
// release (run by the destructor or by the next open) stops streaming and frees the buffers.
class v4l2_camera_source final : public camera_source {
public:
    explicit v4l2_camera_source(std::string device_path) : device_path_(std::move(device_path)) {}
    ~v4l2_camera_source() override { release(); }

    // The device is always asked for 640 x 480, whatever size the caller wants; read crops the
    // device picture to the asked aspect and scales it to width x height.
    bool open(int width, int height, int frame_rate_fps) override {
        release();
        fd_ = v4l2_open(device_path_.c_str(), O_RDWR | O_NONBLOCK);
        if (fd_ < 0) {
            debug_info("camera %s open err: %s", device_path_.c_str(), std::strerror(errno));
            return false;
        }
        if (!set_format() || !start_streaming(frame_rate_fps)) {
            release();
            return false;
        }
        width_ = width;
        height_ = height;
        // Allows two frame intervals plus 100 ms; at 30 fps, 2000 / 30 + 100 gives 166 ms.
        wait_limit_ms_ = 2000 / frame_rate_fps + 100;
        // The crop is taken from the size the device actually agreed to, not from the size that
        // was asked for.
        crop_ = crop_to_aspect(native_.width, native_.height, width, height);
        return true;
    }

    // picture must hold width_ * height_ * 3 bytes. Whether or not the frame is used, the dequeued
    // buffer is queued again so the driver can refill it.
    bool read(uint8_t* picture) override {
        v4l2_buffer newest{};
        if (!dequeue_newest(&newest))
            return false;
        const mapped_buffer& buffer = buffers_[newest.index];
        // A short frame, or one flagged as an error, is not scaled and read returns false; picture
        // is then left unchanged.
        const size_t needed = size_t(bytes_per_line_) * native_.height;
        const bool complete = newest.bytesused >= needed && buffer.length >= needed &&
                              !(newest.flags & V4L2_BUF_FLAG_ERROR);
        if (complete) {
            // Byte offset of the crop origin: with x 80, y 0 and a stride of 1920, the offset is
            // 240.
            const uint8_t* source = static_cast<const uint8_t*>(buffer.start) +
                                    size_t(crop_.y) * bytes_per_line_ + size_t(crop_.x) * 3;
            scale_bgr24(source, bytes_per_line_, crop_.width, crop_.height, picture, width_ * 3,
                        width_, height_);
        }
        queue(newest);
        return complete;
    }

    lumo_picture_size native_size() const override { return native_; }

private:
    // libv4l2 converts the native format to BGR24 when the device lacks it. The driver may change
    // the size, so it is read back from format. Using the larger of bytesperline and width * 3
    // covers drivers that report a stride of 0.
    bool set_format() {
        v4l2_format format{};
        format.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        format.fmt.pix.width = kPreferredCaptureWidth;
        format.fmt.pix.height = kPreferredCaptureHeight;
        format.fmt.pix.pixelformat = V4L2_PIX_FMT_BGR24;
        format.fmt.pix.field = V4L2_FIELD_ANY;
        if (v4l2_ioctl(fd_, VIDIOC_S_FMT, &format) < 0 ||
            format.fmt.pix.pixelformat != V4L2_PIX_FMT_BGR24 || format.fmt.pix.width < 2 ||
            format.fmt.pix.height < 2) {
            debug_info("camera %s has no usable picture format: %s", device_path_.c_str(),
                       std::strerror(errno));
            return false;
        }
        native_ = {int(format.fmt.pix.width), int(format.fmt.pix.height)};
        bytes_per_line_ = std::max(int(format.fmt.pix.bytesperline), native_.width * 3);
        return true;
    }

    bool start_streaming(int frame_rate_fps) {
        v4l2_streamparm parm{};
        parm.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        parm.parm.capture.timeperframe = {1, uint32_t(frame_rate_fps)};
        v4l2_ioctl(fd_, VIDIOC_S_PARM, &parm);  // a device without rate control keeps its own

        v4l2_requestbuffers request{};
        request.count = kBufferCount;
        request.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        request.memory = V4L2_MEMORY_MMAP;
        // Fewer than two granted buffers counts as failure. If more than kBufferCount are granted,
        // only the first kBufferCount are mapped and queued.
        if (v4l2_ioctl(fd_, VIDIOC_REQBUFS, &request) < 0 || request.count < 2) {
            debug_info("camera %s buffer request err", device_path_.c_str());
            return false;
        }
        buffer_count_ = std::min<int>(request.count, kBufferCount);
        for (int index = 0; index < buffer_count_; ++index) {
            if (!map_and_queue(index))
                return false;
        }
        v4l2_buf_type type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        if (v4l2_ioctl(fd_, VIDIOC_STREAMON, &type) < 0) {
            debug_info("camera %s stream on err", device_path_.c_str());
            return false;
        }
        streaming_ = true;
        return true;
    }

    // The length is stored even if mmap fails; the MAP_FAILED check stops release from unmapping
    // that slot. On failure, open's release unmaps every slot mapped so far.
    bool map_and_queue(int index) {
        v4l2_buffer buffer{};
        buffer.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        buffer.memory = V4L2_MEMORY_MMAP;
        buffer.index = uint32_t(index);
        if (v4l2_ioctl(fd_, VIDIOC_QUERYBUF, &buffer) < 0)
            return false;
        buffers_[index].start = v4l2_mmap(nullptr, buffer.length, PROT_READ | PROT_WRITE,
                                          MAP_SHARED, fd_, buffer.m.offset);
        buffers_[index].length = buffer.length;
        if (buffers_[index].start == MAP_FAILED) {
            debug_info("camera %s buffer map err", device_path_.c_str());
            return false;
        }
        return queue(buffer);
    }

    bool queue(v4l2_buffer& buffer) { return v4l2_ioctl(fd_, VIDIOC_QBUF, &buffer) == 0; }

    // Waits for a picture, then takes every picture already waiting and keeps the newest, so that
    // a slower grabber always gets the latest picture rather than a stale one.
    bool dequeue_newest(v4l2_buffer* newest) {
        // A timeout or a poll error returns false without dequeuing anything. The fd is
        // non-blocking, so once the queue is empty DQBUF fails and ends the loop below.
        pollfd watch{fd_, POLLIN, 0};
        if (poll(&watch, 1, wait_limit_ms_) <= 0)
            return false;
        bool have = false;
        while (true) {
            v4l2_buffer buffer{};
            buffer.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
            buffer.memory = V4L2_MEMORY_MMAP;
            if (v4l2_ioctl(fd_, VIDIOC_DQBUF, &buffer) < 0)
                break;
            // An index beyond the mapped slots is ignored, because buffers_ has no mapping for it.
            if (buffer.index >= uint32_t(buffer_count_))
                continue;
            // The older buffer goes back to the driver, so a true result holds exactly one buffer,
            // which the caller must queue again.
            if (have)
                queue(*newest);
            *newest = buffer;
            have = true;
        }
        return have;
    }

    // Order matters: streaming stops before the buffers are unmapped, and both happen before the
    // fd is closed. If no device is open, release returns at once, so it can run repeatedly.
    void release() {
        if (fd_ < 0)
            return;
        if (streaming_) {
            v4l2_buf_type type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
            v4l2_ioctl(fd_, VIDIOC_STREAMOFF, &type);
        }
        for (mapped_buffer& buffer : buffers_) {
            if (buffer.start != MAP_FAILED)
                v4l2_munmap(buffer.start, buffer.length);
            buffer = mapped_buffer{};
        }
        v4l2_close(fd_);
        fd_ = -1;
        streaming_ = false;
        buffer_count_ = 0;
    }

    const std::string device_path_;
    int fd_ = -1;
    bool streaming_ = false;
    int buffer_count_ = 0;
    // Indexed by the V4L2 buffer index.
    std::array<mapped_buffer, kBufferCount> buffers_{};
    lumo_picture_size native_{0, 0};
    int bytes_per_line_ = 0;
    // Crop rectangle in native device pixels, applied to every read.
    crop_rect crop_{0, 0, 0, 0};
    int width_ = 0;
    int height_ = 0;
    int wait_limit_ms_ = 0;
};

}  // namespace

// The device is not touched until open is called.
std::unique_ptr<camera_source> make_v4l2_camera_source(const std::string& device_path) {
    return std::make_unique<v4l2_camera_source>(device_path);
}

}  // namespace lumo_video
