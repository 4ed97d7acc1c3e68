// The exported functions: argument checks, the handle's buffers and the per-picture sequence
// (classify, clean, choose the background, place the presenter, compose).
#include "lumo_ar.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <exception>
#include <memory>
#include <new>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <vector>

#include "lumo_log.h"
#include "mask_cleaner.h"
#include "pixel_model.h"
#include "placement.h"
#include "room_edges.h"

struct lumo_ar_handle {
    lumo_ar_handle(int width, int height, int thread_count)
        : width(width),
          height(height),
          thread_count(thread_count),
          pixel_count(static_cast<size_t>(width) * height),
          picture_bytes(pixel_count * 3) {}

    // The workers go first: one that answered late may still read the frame and write the mask
    // buffer until it is joined.
    ~lumo_ar_handle() {
        if (model)
            model->stop();
    }
    lumo_ar_handle(const lumo_ar_handle&) = delete;
    lumo_ar_handle& operator=(const lumo_ar_handle&) = delete;

    // Images that wrap or hold pictures of the handle's size; created once by Initial.
    void create_images() {
        frame.create(height, width, CV_8UC3);
        grey.create(height, width, CV_8UC1);
        mask.create(height, width, CV_8UC1);
        room_edges = cv::Mat(height, width, CV_8UC1, cv::Scalar(0));
        matrix.create(2, 3, CV_32F);
        room_image = cv::Mat(height, width, CV_8UC3, room.data());
        replacement_image = cv::Mat(height, width, CV_8UC3, replacement.data());
        cleaner = std::make_unique<ar_engine::mask_cleaner>(width, height);
        composition = std::make_unique<ar_engine::composition_images>(width, height);
    }

    const int width;
    const int height;
    const int thread_count;
    const size_t pixel_count;
    const size_t picture_bytes;

    std::vector<uint8_t> room;         // the learned empty room (SetOrgBack)
    std::vector<uint8_t> replacement;  // the still replacement, scaled to the handle's size
    std::vector<uint8_t> mask_buffer;  // written by the workers: 255 = presenter, 0 = room
    std::unique_ptr<ar_engine::pixel_model> model;
    bool model_started = false;

    cv::Mat frame;       // copy of the current camera picture
    cv::Mat grey;        // the current picture in grey
    cv::Mat mask;        // the cleaned presenter mask of the current picture
    cv::Mat room_edges;  // edge map of the learned room
    cv::Mat matrix;      // scale-and-move matrix of the current picture
    cv::Mat room_image;
    cv::Mat replacement_image;
    std::unique_ptr<ar_engine::mask_cleaner> cleaner;
    std::unique_ptr<ar_engine::composition_images> composition;

    // The lent video chunk; video_index is the next picture to show.
    const unsigned char* video_frames = nullptr;
    int video_frame_count = 0;
    int video_index = 0;
    bool video_mode = false;

    lumo_ar_chunk_callback chunk_callback = nullptr;
    void* chunk_context = nullptr;
};

namespace {

// Runs body, turning any exception (OpenCV errors, failed allocations) into a logged -1 so that
// nothing leaves the library by throwing.
template <typename Body>
int guarded(const char* function_name, Body&& body) {
    try {
        return body();
    } catch (const std::exception& e) {
        debug_info("%s: %s", function_name, e.what());
    } catch (...) {
        debug_info("%s: unknown failure", function_name);
    }
    return -1;
}

// Allocates a buffer; on failure logs failure_message and returns false.
bool allocate(std::vector<uint8_t>& buffer, size_t bytes, const char* failure_message) {
    try {
        buffer.assign(bytes, 0);
        return true;
    } catch (const std::bad_alloc&) {
        debug_info("%s", failure_message);
        return false;
    }
}

bool size_is_valid(int width, int height) {
    return width >= 1 && height >= 1 && width <= LUMO_AR_MAX_WIDTH && height <= LUMO_AR_MAX_HEIGHT;
}

std::unique_ptr<lumo_ar_handle> create_handle(int width, int height, int thread_count) {
    std::unique_ptr<lumo_ar_handle> h(new (std::nothrow)
                                          lumo_ar_handle(width, height, thread_count));
    if (!h) {
        debug_info("Initial: malloc pHandle error!");
        return nullptr;
    }
    if (!allocate(h->room, h->picture_bytes, "Initial: malloc pOrgBack error!") ||
        !allocate(h->replacement, h->picture_bytes, "Initial: malloc pRepImage error!") ||
        !allocate(h->mask_buffer, h->pixel_count, "Initial: malloc pMask error!")) {
        return nullptr;
    }
    h->model.reset(new (std::nothrow) ar_engine::pixel_model);
    if (!h->model) {
        debug_info("Initial: malloc pGMMHandle error!");
        return nullptr;
    }
    h->create_images();
    return h;
}

// The refused scale as the whole number the log line shows (NaN shows as 0).
int printable_scale(float scale) {
    if (std::isnan(scale))
        return 0;
    return static_cast<int>(std::clamp(scale, -1.0e6f, 1.0e6f));
}

bool capture_arguments_are_valid(const lumo_ar_handle* h, const unsigned char* in,
                                 const unsigned char* out, float scale, int x, int y) {
    if (h == nullptr) {
        debug_info("Capture: pHandle is NULL!");
        return false;
    }
    if (in == nullptr || out == nullptr) {
        debug_info("Capture: InImage or OutImage is NULL!");
        return false;
    }
    if (!(scale <= LUMO_AR_MAX_SCALE && scale >= -LUMO_AR_MAX_SCALE)) {
        debug_info("Capture: ScalarNum[%d] > 5 or < -5!", printable_scale(scale));
        return false;
    }
    if (x < 0 || x > h->width) {
        debug_info("Capture: x[%d] > %d or < 0!", x, h->width);
        return false;
    }
    if (y < 0 || y > h->height) {
        debug_info("Capture: y[%d] > %d or < 0!", y, h->height);
        return false;
    }
    return true;
}

// Builds the room model and starts the workers at the first picture; a failure is only logged
// (every later picture then shows the replacement alone).
void start_model_once(lumo_ar_handle& h) {
    if (h.model_started)
        return;
    h.model->start(h.room_image, h.thread_count);
    h.model_started = true;
}

// Classifies and cleans the current frame into h.mask. Returns 1 when more than two thirds of
// the picture changed (the mask then keeps the whole picture), else 0.
int find_presenter(lumo_ar_handle& h) {
    const int presenter_pixels = h.model->classify(h.frame.data, h.mask_buffer.data());
    if (presenter_pixels < 0) {
        // A worker did not answer in time: this picture shows the replacement alone.
        h.mask.setTo(cv::Scalar(0));
        return 0;
    }
    if (static_cast<size_t>(presenter_pixels) > 2 * h.pixel_count / 3) {
        h.mask.setTo(cv::Scalar(255));
        return 1;
    }
    std::memcpy(h.mask.data, h.mask_buffer.data(), h.pixel_count);
    if (presenter_pixels > 0)
        h.cleaner->clean(h.mask, h.grey, h.room_edges);
    return 0;
}

// The background of the current picture: the next picture of the lent chunk (asking the callback
// for a new chunk when it is used up, playing it again when none comes), or the still picture.
const uint8_t* next_background(lumo_ar_handle& h) {
    if (h.video_mode && h.video_index >= h.video_frame_count && h.chunk_callback != nullptr) {
        h.chunk_callback(h.chunk_context);
    }
    if (!h.video_mode || h.video_frame_count == 0)
        return h.replacement.data();
    if (h.video_index >= h.video_frame_count)
        h.video_index = 0;
    return h.video_frames + static_cast<size_t>(h.video_index++) * h.picture_bytes;
}

}  // namespace

extern "C" int Initial(lumo_ar_handle** handle, int width, int height, int thread_count) {
    if (handle == nullptr) {
        debug_info("Initial: ppHandle is NULL!");
        return -1;
    }
    if (!size_is_valid(width, height)) {
        debug_info("Initial: Width or Height is invalid!");
        return -1;
    }
    if (thread_count < 1 || thread_count > LUMO_AR_MAX_THREADS) {
        debug_info("Initial: ThreadNum is invalid, must be greater than [0], less than [%d]!",
                   LUMO_AR_MAX_THREADS);
        return -1;
    }
    return guarded("Initial", [&] {
        std::unique_ptr<lumo_ar_handle> h = create_handle(width, height, thread_count);
        if (!h)
            return -1;
        *handle = h.release();
        debug_info("Initial finish!");
        return 0;
    });
}

extern "C" int SetOrgBack(lumo_ar_handle* handle, const unsigned char* picture) {
    if (handle == nullptr) {
        debug_info("SetOrgBack: pHandle is NULL!");
        return -1;
    }
    if (picture == nullptr) {
        debug_info("SetOrgBack: pOrgBack is NULL!");
        return -1;
    }
    return guarded("SetOrgBack", [&] {
        lumo_ar_handle& h = *handle;
        h.model->settle();
        std::memcpy(h.room.data(), picture, h.picture_bytes);
        std::memcpy(h.frame.data, picture, h.picture_bytes);
        cv::cvtColor(h.frame, h.grey, cv::COLOR_BGR2GRAY);
        ar_engine::build_room_edges(h.grey, h.room_edges);
        const double variance = ar_engine::signed_grey_variance(h.grey);
        debug_info("SetOrgBack finish!");
        return variance > ar_engine::kTexturedRoomVariance ? 1 : 0;
    });
}

extern "C" int SetRepImage(lumo_ar_handle* handle, const char* path) {
    if (handle == nullptr) {
        debug_info("SetRepImage: pHandle is NULL!");
        return -1;
    }
    if (path == nullptr) {
        debug_info("SetRepImage: FileName is NULL!");
        return -1;
    }
    return guarded("SetRepImage", [&] {
        lumo_ar_handle& h = *handle;
        const cv::Mat loaded = cv::imread(path, cv::IMREAD_COLOR);
        if (loaded.empty()) {
            debug_info("SetRepImage: Read background image failed!");
            return -1;
        }
        cv::resize(loaded, h.replacement_image, h.replacement_image.size(), 0, 0, cv::INTER_LINEAR);
        h.video_frame_count = 1;
        h.video_index = 0;
        h.video_mode = false;
        debug_info("SetRepImage finish!");
        return 0;
    });
}

extern "C" int SetRepVideo(lumo_ar_handle* handle, const unsigned char* frames, int frame_count) {
    if (handle == nullptr) {
        debug_info("SetRepVideo: pHandle is NULL!");
        return -1;
    }
    if (frames == nullptr) {
        debug_info("SetRepBack: pRepVideo is NULL!");
        return -1;
    }
    if (frame_count < 0) {
        debug_info("SetRepBack: FrameNum[%d] < [0]!", frame_count);
        return -1;
    }
    handle->video_frames = frames;
    handle->video_frame_count = frame_count;
    handle->video_index = 0;
    handle->video_mode = true;
    debug_info("SetRepVideo finish!");
    return 0;
}

extern "C" int Capture(lumo_ar_handle* handle, const unsigned char* in, unsigned char* out,
                       int& result, float scale, int x, int y) {
    if (!capture_arguments_are_valid(handle, in, out, scale, x, y))
        return -1;
    return guarded("Capture", [&] {
        lumo_ar_handle& h = *handle;
        h.model->settle();
        std::memcpy(h.frame.data, in, h.picture_bytes);
        cv::cvtColor(h.frame, h.grey, cv::COLOR_BGR2GRAY);
        start_model_once(h);
        result = find_presenter(h);
        const cv::Mat background(h.height, h.width, CV_8UC3,
                                 const_cast<uint8_t*>(next_background(h)));
        ar_engine::placement_matrix(scale, x, y, h.width, h.height, h.matrix);
        cv::Mat output(h.height, h.width, CV_8UC3, out);
        ar_engine::compose(h.frame, h.mask, background, h.matrix, *h.composition, output);
        return 0;
    });
}

extern "C" int SetCallBack(lumo_ar_handle* handle, lumo_ar_chunk_callback func, void* context) {
    if (handle == nullptr) {
        debug_info("SetRepVideo: pHandle is NULL!");
        return -1;
    }
    if (func == nullptr || context == nullptr) {
        debug_info("SetRepVideo: func or param is NULL!");
        return -1;
    }
    handle->chunk_callback = func;
    handle->chunk_context = context;
    return 0;
}

extern "C" int Release(lumo_ar_handle** handle) {
    if (handle == nullptr || *handle == nullptr)
        return 0;
    delete *handle;
    *handle = nullptr;
    debug_info("Release finish!");
    return 0;
}
