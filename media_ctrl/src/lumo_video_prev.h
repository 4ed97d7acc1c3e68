// Picture effects of the camera pipeline: each one does one thing to a camera picture.
#pragma once

#include <memory>
#include <string>
#include <vector>

class picture_mix;

// Base of picture effects, run in list order on the camera's processing thread under the
// camera lock.
class lumo_video_prev {
public:
    lumo_video_prev(std::string name, bool one_shot)
        : name_(std::move(name)), one_shot_(one_shot) {}
    virtual ~lumo_video_prev() = default;
    // Works on the B,G,R picture in place. 0 on success.
    virtual int process(unsigned char* picture, int picture_bytes, int width, int height) = 0;
    // The file path the effect was made for.
    const std::string& name() const { return name_; }
    // True: the effect is removed and deleted right after it ran once.
    bool one_shot() const { return one_shot_; }

private:
    std::string name_;
    bool one_shot_;
};

// A picture file laid over every camera picture.
class lumo_video_effects final : public lumo_video_prev {
public:
    // Null when the picture file cannot be loaded.
    static std::unique_ptr<lumo_video_effects> create(const char* path);
    ~lumo_video_effects() override;
    int process(unsigned char* picture, int picture_bytes, int width, int height) override;

private:
    lumo_video_effects(const char* path, std::unique_ptr<picture_mix> mix);
    std::unique_ptr<picture_mix> mix_;
};

// One-shot snapshot: the next picture, scaled to 80 x 80, saved as a 24-bit bitmap file.
class lumo_camera_photo final : public lumo_video_prev {
public:
    explicit lumo_camera_photo(const char* path);
    int process(unsigned char* picture, int picture_bytes, int width, int height) override;

private:
    std::vector<unsigned char> small_;       // the 80 x 80 picture, top-down
    std::vector<unsigned char> file_bytes_;  // header and bottom-up rows
};
