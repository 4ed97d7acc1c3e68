/*
 * Builds the list of cameras: V4L2 capture nodes found under /dev and ordered by their video
 * number, then a fixed test-pattern entry, then the file camera. The file camera's path is the one
 * stored by lumo_camera_set_file or, when none is stored, the LUMO_CAMERA_FILE environment
 * variable. The list is built anew on every call, so a camera's position, which is its device id,
 * can shift when nodes appear or vanish between calls. camera_file_lock guards the stored path
 * because the setter and the readers may run on different threads. lumo_camera_list copies entries
 * into the fixed-size C records.
 */
#include "camera_list.h"

#include <fcntl.h>
#include <linux/videodev2.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>

#include "lumoVideo.h"

namespace lumo_video {
namespace {

std::mutex camera_file_lock;
std::string camera_file_setting;

// The N of "videoN", or -1 for other names.
int video_node_number(const std::string& name) {
    constexpr std::string_view kPrefix = "video";
    // The name must start with "video" and have something after it: "video" alone gives -1.
    if (name.size() <= kPrefix.size() || name.compare(0, kPrefix.size(), kPrefix) != 0)
        return -1;
    int number = 0;
    for (size_t i = kPrefix.size(); i < name.size(); ++i) {
        // Any non-digit gives -1, for example "video1a". The 100000 cap keeps number*10+9 within
        // int range.
        if (name[i] < '0' || name[i] > '9' || number > 100000)
            return -1;
        number = number * 10 + (name[i] - '0');
    }
    return number;
}

// The card name when the node captures video with streaming I/O; "" otherwise (metadata nodes,
// output devices, nodes that cannot be opened).
std::string capture_card_name(const std::string& device_path) {
    // The node is opened only for the capability query and is closed right after it.
    const int fd = ::open(device_path.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return {};
    v4l2_capability capability{};
    const bool queried = ioctl(fd, VIDIOC_QUERYCAP, &capability) == 0;
    ::close(fd);
    if (!queried)
        return {};
    // When V4L2_CAP_DEVICE_CAPS is set, device_caps describes this node, while capabilities covers
    // the whole device.
    const uint32_t caps = (capability.capabilities & V4L2_CAP_DEVICE_CAPS)
                              ? capability.device_caps
                              : capability.capabilities;
    if (!(caps & V4L2_CAP_VIDEO_CAPTURE) || !(caps & V4L2_CAP_STREAMING))
        return {};
    const char* card = reinterpret_cast<const char*>(capability.card);
    // card is not always NUL-terminated, so its length is bounded by the field size.
    return std::string(card, strnlen(card, sizeof(capability.card)));
}

std::vector<camera_entry> v4l2_cameras() {
    std::vector<std::pair<int, std::string>> nodes;
    // The error_code form means a missing or unreadable /dev gives no V4L2 entries instead of
    // throwing.
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/dev", error)) {
        const int number = video_node_number(entry.path().filename().string());
        if (number >= 0)
            nodes.emplace_back(number, entry.path().string());
    }
    // Pairs sort by number first, so video2 comes before video10.
    std::sort(nodes.begin(), nodes.end());
    std::vector<camera_entry> cameras;
    for (const auto& [number, path] : nodes) {
        const std::string card = capture_card_name(path);
        if (!card.empty())
            cameras.push_back({LUMO_CAMERA_V4L2, card, path});
    }
    return cameras;
}

}  // namespace

std::string camera_file_path() {
    {
        std::lock_guard<std::mutex> guard(camera_file_lock);
        // A stored path wins over the environment; the lock is released before getenv.
        if (!camera_file_setting.empty())
            return camera_file_setting;
    }
    const char* from_environment = std::getenv("LUMO_CAMERA_FILE");
    return from_environment ? from_environment : "";
}

std::vector<camera_entry> list_cameras() {
    std::vector<camera_entry> cameras = v4l2_cameras();
    cameras.push_back({LUMO_CAMERA_TEST_PATTERN, "Test pattern camera", ""});
    const std::string file = camera_file_path();
    const std::string file_name = std::filesystem::path(file).filename().string();
    cameras.push_back(
        {LUMO_CAMERA_FILE, file.empty() ? "File camera" : "File camera (" + file_name + ")", file});
    return cameras;
}

}  // namespace lumo_video

void lumo_camera_set_file(const char* path) {
    std::lock_guard<std::mutex> guard(lumo_video::camera_file_lock);
    lumo_video::camera_file_setting = path ? path : "";
}

int lumo_camera_list(lumo_camera_info* cameras, int max_count) {
    // A null array with max_count 0 is allowed and just returns the count.
    if (!cameras && max_count > 0)
        return -1;
    const std::vector<lumo_video::camera_entry> entries = lumo_video::list_cameras();
    for (int id = 0; id < max_count && id < int(entries.size()); ++id) {
        lumo_camera_info& info = cameras[id];
        // Each record is zeroed first, so bytes after the copied strings are zero.
        info = lumo_camera_info{};
        info.device_id = id;
        info.kind = entries[id].kind;
        // snprintf cuts names longer than 259 characters and always terminates them.
        std::snprintf(info.name, sizeof(info.name), "%s", entries[id].name.c_str());
        std::snprintf(info.device_path, sizeof(info.device_path), "%s",
                      entries[id].device_path.c_str());
    }
    // The full count is returned even when only max_count entries were written.
    return int(entries.size());
}
