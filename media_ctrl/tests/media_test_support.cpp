/*
 * Helpers for the controller tests. recording_endpoint stands in for the controller's media sink:
 * it keeps every delivered block under one mutex, can stall deliveries until release(), and serves
 * queued blocks to readers. The log helpers send the library log to one temporary file for the
 * whole process and search its full text. decode_h264 runs access units through libavcodec and
 * copies each decoded frame into tight I420 planes. make_still_camera_file uses the ffmpeg program
 * to turn a still picture into the file camera's video.
 */
#include "media_test_support.h"

extern "C" {
#include <libavcodec/avcodec.h>
}

#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>

#include "lumoVideo.h"
#include "lumo_camera_ids.h"
#include "lumo_log.h"
#include "lumo_test_support.h"

namespace media_test {

// Blocks while hold_deliveries is set, then appends a copy of the data with its stamp and media
// type 0; the predicate wait re-checks the flag, so a spurious wakeup does not let a delivery
// through.
int recording_endpoint::on_media_data(const unsigned char* data, int length, uint32_t stamp) {
    std::unique_lock<std::mutex> guard(lock_);
    released_.wait(guard, [this] { return !holding_; });
    received_.push_back({std::vector<unsigned char>(data, data + length), stamp, 0});
    return 0;
}

// *length gives the buffer's capacity on entry and the block's size on return.
int recording_endpoint::read_media_data(unsigned char* buffer, int* length, uint32_t* stamp,
                                        int* media_type) {
    // Counted before the lock on every call, including calls that find nothing to read.
    ++reads_;
    std::lock_guard<std::mutex> guard(lock_);
    // An empty queue or a front block larger than the buffer gives -1, leaves the outputs
    // untouched and keeps the block queued.
    if (to_read_.empty() || static_cast<int>(to_read_.front().bytes.size()) > *length)
        return -1;
    // Moved out before pop_front destroys the front element.
    const block b = std::move(to_read_.front());
    to_read_.pop_front();
    std::copy(b.bytes.begin(), b.bytes.end(), buffer);
    *length = static_cast<int>(b.bytes.size());
    *stamp = b.stamp;
    *media_type = b.media_type;
    return 0;
}

void recording_endpoint::notify_state(int code) {
    std::lock_guard<std::mutex> guard(lock_);
    states_.push_back(code);
}

void recording_endpoint::queue_block(std::vector<unsigned char> bytes, uint32_t stamp,
                                     int media_type) {
    std::lock_guard<std::mutex> guard(lock_);
    to_read_.push_back({std::move(bytes), stamp, media_type});
}

void recording_endpoint::release() {
    {
        // The flag is cleared under the lock so a waiting delivery cannot miss it; the notify
        // follows after unlocking.
        std::lock_guard<std::mutex> guard(lock_);
        holding_ = false;
    }
    released_.notify_all();
}

size_t recording_endpoint::received_count() {
    std::lock_guard<std::mutex> guard(lock_);
    return received_.size();
}

// Returns a copy, so the caller can inspect it without holding the lock.
std::vector<recording_endpoint::block> recording_endpoint::received() {
    std::lock_guard<std::mutex> guard(lock_);
    return received_;
}

std::vector<int> recording_endpoint::states() {
    std::lock_guard<std::mutex> guard(lock_);
    return states_;
}

namespace {

lumo_test::TempDir& log_dir() {
    // A function-local static: one directory for the whole process, so every test logs to the same
    // file and the searches see everything logged since the start.
    static lumo_test::TempDir dir;
    return dir;
}

std::string read_log() {
    std::ifstream file(log_dir().file("halvorn.log"));
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

}  // namespace

void capture_log() {
    vfs_log_init(log_dir().file("halvorn.log").c_str());
}

bool log_contains(const std::string& text) {
    return read_log().find(text) != std::string::npos;
}

size_t log_count(const std::string& text) {
    const std::string log = read_log();
    size_t count = 0;
    // The search restarts at at + 1, so overlapping matches count: "aa" occurs twice in "aaa".
    for (size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + 1))
        ++count;
    return count;
}

double decoded_picture::mean(const std::vector<unsigned char>& plane, int x0, int y0, int x1,
                             int y1) const {
    // The plane is recognised by its address: only y is full size, and any other plane is halved
    // in both directions.
    const int shift = &plane == &y ? 0 : 1;
    const int plane_width = width >> shift;
    double sum = 0;
    int count = 0;
    // Luma coordinates are halved for chroma: x0 = 10 and x1 = 30 read columns 5..14 of u.
    for (int row = y0 >> shift; row < y1 >> shift; ++row)
        for (int col = x0 >> shift; col < x1 >> shift; ++col, ++count)
            sum += plane[static_cast<size_t>(row) * plane_width + col];
    return count ? sum / count : 0;
}

std::vector<decoded_picture> decode_h264(const std::vector<std::vector<unsigned char>>& units) {
    std::vector<decoded_picture> pictures;
    const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_H264);
    std::unique_ptr<AVCodecContext, void (*)(AVCodecContext*)> context(
        avcodec_alloc_context3(codec), [](AVCodecContext* c) { avcodec_free_context(&c); });
    // Failing to set up the decoder gives an empty result.
    if (!context || avcodec_open2(context.get(), codec, nullptr) < 0)
        return pictures;
    AVPacket* packet = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    // Takes every frame the decoder has ready at this point.
    auto drain = [&] {
        while (avcodec_receive_frame(context.get(), frame) == 0) {
            decoded_picture p;
            p.width = frame->width;
            p.height = frame->height;
            auto copy_plane = [&](int index, int w, int h, std::vector<unsigned char>& out) {
                out.resize(static_cast<size_t>(w) * h);
                // Copies row by row because linesize may be wider than the visible width.
                for (int row = 0; row < h; ++row)
                    std::copy_n(frame->data[index] + row * frame->linesize[index], w,
                                out.data() + static_cast<size_t>(row) * w);
            };
            copy_plane(0, p.width, p.height, p.y);
            // Chroma planes at half width and half height, as in I420.
            copy_plane(1, p.width / 2, p.height / 2, p.u);
            copy_plane(2, p.width / 2, p.height / 2, p.v);
            pictures.push_back(std::move(p));
        }
    };
    for (const auto& unit : units) {
        packet->data = const_cast<unsigned char*>(unit.data());
        packet->size = static_cast<int>(unit.size());
        // Frames are taken only after the decoder accepts a unit.
        if (avcodec_send_packet(context.get(), packet) == 0)
            drain();
    }
    // A null packet flushes the decoder so that frames it held back still come out.
    avcodec_send_packet(context.get(), nullptr);
    drain();
    av_frame_free(&frame);
    av_packet_free(&packet);
    return pictures;
}

int test_pattern_camera_id() {
    return lumo_test::camera_id_of_kind(LUMO_CAMERA_TEST_PATTERN);
}

int file_camera_id() {
    return lumo_test::camera_id_of_kind(LUMO_CAMERA_FILE);
}

bool make_still_camera_file(const std::string& folder, const std::vector<unsigned char>& bgr) {
    const std::string picture = folder + "/still.png";
    const std::string video = folder + "/still.mkv";
    if (lumo_create_picture(picture.c_str(), bgr.data(), 480, 360, 0) != 0)
        return false;
    // Loops the picture for 2 s at 20 fps into lossless ffv1 with the bgr0 pixel format.
    const std::string command = "ffmpeg -nostdin -loglevel error -y -loop 1 -i '" + picture +
                                "' -t 2 -r 20 -c:v ffv1 -pix_fmt bgr0 '" + video + "'";
    if (std::system(command.c_str()) != 0)
        return false;
    lumo_camera_set_file(video.c_str());
    return true;
}

std::vector<unsigned char> two_colour_picture() {
    std::vector<unsigned char> bgr(480 * 360 * 3);
    for (int y = 0; y < 360; ++y) {
        for (int x = 0; x < 480; ++x) {
            unsigned char* p = &bgr[(static_cast<size_t>(y) * 480 + x) * 3];
            // Rows 40..59 form a white band; elsewhere the left half has red 220 and the right
            // half blue 220, in B,G,R order.
            const bool band = y >= 40 && y < 60;
            p[0] = band ? 255 : (x < 240 ? 0 : 220);
            p[1] = band ? 255 : 0;
            p[2] = band ? 255 : (x < 240 ? 220 : 0);
        }
    }
    return bgr;
}

}  // namespace media_test

// fontconfig (used by the subtitle renderer) keeps a one-time allocation without a pointer to
// it; that is the system library's, not a leak of the controller.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libfontconfig.so\n";
}
