/*
 * Implements two picture effects: an overlay drawn from a loaded picture file on every picture,
 * and a one-shot snapshot that scales the next picture and writes it as a bitmap file whose header
 * is prepared once.
 */
#include "lumo_video_prev.h"

#include <cstdio>
#include <cstring>

#include "bmp_snapshot.h"
#include "lumoVideo.h"

std::unique_ptr<lumo_video_effects> lumo_video_effects::create(const char* path) {
    std::unique_ptr<picture_mix> mix(create_picture_mix(path));
    // Creation fails here, so an effect, which can only be built through create, always holds a
    // mix.
    if (!mix)
        return nullptr;
    return std::unique_ptr<lumo_video_effects>(new lumo_video_effects(path, std::move(mix)));
}

lumo_video_effects::lumo_video_effects(const char* path, std::unique_ptr<picture_mix> mix)
    : lumo_video_prev(path, false), mix_(std::move(mix)) {}

lumo_video_effects::~lumo_video_effects() = default;

int lumo_video_effects::process(unsigned char* picture, int, int width, int height) {
    mix_->draw(picture, width, height);
    return 0;
}

lumo_camera_photo::lumo_camera_photo(const char* path)
    : lumo_video_prev(path, true), small_(kSnapshotPixelBytes), file_bytes_(kSnapshotFileBytes) {
    const auto header = bmp_header(kSnapshotSide, kSnapshotSide);
    std::memcpy(file_bytes_.data(), header.data(), header.size());
}

int lumo_camera_photo::process(unsigned char* picture, int, int width, int height) {
    // A failed scale returns -1 before the file is opened, so no file is written.
    if (PicScale_bgr242bgr24(picture, small_.data(), width, height, kSnapshotSide, kSnapshotSide) !=
        0)
        return -1;
    bmp_rows_bottom_up(small_.data(), kSnapshotSide, kSnapshotSide,
                       file_bytes_.data() + kBmpHeaderBytes);
    // The file is rewritten whole on each run.
    std::FILE* file = std::fopen(name().c_str(), "wb");
    if (!file)
        return 0;  // a file that cannot be created is skipped
    std::fwrite(file_bytes_.data(), 1, file_bytes_.size(), file);
    std::fclose(file);
    return 0;
}
