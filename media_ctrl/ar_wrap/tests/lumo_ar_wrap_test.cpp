// The camera pipeline's background replacement with real files: a PNG picture written by the
// video library and a lossless video made by the ffmpeg tool, decoded by the video library.
#include "lumo_ar_wrap.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "lumoVideo.h"
#include "lumo_test_support.h"

namespace {

// Pictures are 160 x 120 with three bytes per pixel, 57600 bytes in all.
constexpr int kWidth = 160;
constexpr int kHeight = 120;
constexpr int kPictureBytes = kWidth * kHeight * 3;

using picture = std::vector<unsigned char>;

struct bgr {
    unsigned char b, g, r;
};

picture solid(bgr colour) {
    picture p(kPictureBytes);
    for (int i = 0; i < kWidth * kHeight; ++i) {
        p[i * 3] = colour.b;
        p[i * 3 + 1] = colour.g;
        p[i * 3 + 2] = colour.r;
    }
    return p;
}

// A quiet room: smooth gradients, no edges.
picture make_room() {
    picture p(kPictureBytes);
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            unsigned char* px = &p[(y * kWidth + x) * 3];
            // Blue runs 60..99 across and green 80..119 down, so neighbouring pixels differ by at
            // most one.
            px[0] = static_cast<unsigned char>(60 + 40 * x / kWidth);
            px[1] = static_cast<unsigned char>(80 + 40 * y / kHeight);
            px[2] = static_cast<unsigned char>(110);
        }
    }
    return p;
}

// The room with a presenter: a red and cyan checkerboard of 4-pixel cells in the given box.
picture with_presenter(picture p, int left, int top, int width, int height) {
    for (int y = top; y < top + height; ++y) {
        for (int x = left; x < left + width; ++x) {
            // Cells are 4 x 4 from the box's corner; even cells are red (B 0, G 0, R 255) and odd
            // cells cyan (255, 255, 0).
            const bool odd = ((x - left) / 4 + (y - top) / 4) % 2 != 0;
            unsigned char* px = &p[(y * kWidth + x) * 3];
            px[0] = odd ? 255 : 0;
            px[1] = odd ? 255 : 0;
            px[2] = odd ? 0 : 255;
        }
    }
    return p;
}

bgr pixel_at(const picture& p, int x, int y) {
    const unsigned char* px = &p[(y * kWidth + x) * 3];
    return {px[0], px[1], px[2]};
}

bool same(bgr a, bgr b) {
    return a.b == b.b && a.g == b.g && a.r == b.r;
}

// Matches either checkerboard colour, so a test point may fall in any cell.
bool is_presenter(bgr c) {
    return (c.b == 0 && c.g == 0 && c.r == 255) || same(c, {255, 255, 0});
}

const bgr kGreen{0, 200, 0};

class ArWrap : public ::testing::Test {
protected:
    // The video library is initialised before the wrapper and shut down only after the wrapper,
    // with its decoder thread, is gone.
    void SetUp() override {
        lumo_video_init();
        ar_ = lumo_ar::create(kWidth, kHeight);
        ASSERT_NE(ar_, nullptr);
    }
    void TearDown() override {
        ar_.reset();
        lumo_video_destory();
    }

    picture process(picture p) {
        ar_->process(p.data());
        return p;
    }

    // Feeds the 20 pictures that pass unchanged and the 21st, which becomes the room.
    void learn_room() {
        // Any picture serves for the first 20, since they are only counted.
        for (int i = 0; i < lumo_ar::kFramesBeforeLearning; ++i)
            process(room_);
        process(room_);
        ASSERT_TRUE(ar_->is_learned());
    }

    std::string green_picture_file() {
        const std::string path = dir_.file("green.png");
        const picture green = solid(kGreen);
        EXPECT_EQ(lumo_create_picture(path.c_str(), green.data(), kWidth, kHeight, 0), 0);
        return path;
    }

    lumo_test::TempDir dir_;
    std::unique_ptr<lumo_ar> ar_;
    const picture room_ = make_room();
};

TEST_F(ArWrap, FirstTwentyPicturesPassUnchangedAndTheTwentyFirstIsTheRoom) {
    // The presenter box covers x 30..89 and y 20..99.
    const picture busy = with_presenter(room_, 30, 20, 60, 80);
    for (int i = 0; i < lumo_ar::kFramesBeforeLearning; ++i) {
        SCOPED_TRACE(i);
        // Pictures before learning come back byte for byte, presenter included.
        EXPECT_EQ(process(busy), busy);
        EXPECT_FALSE(ar_->is_learned());
    }
    // The 21st picture is learned and still returned unchanged.
    EXPECT_EQ(process(room_), room_);
    EXPECT_TRUE(ar_->is_learned());
    // Learned but nothing to replace with yet: pictures pass unchanged.
    EXPECT_EQ(process(busy), busy);

    ASSERT_EQ(ar_->set_background(lumo_ar::kPictureFile, green_picture_file().c_str()), 0);
    EXPECT_TRUE(ar_->is_replacing());
    // Every pixel matches the learned room, so the whole picture becomes the background.
    EXPECT_EQ(process(room_), solid(kGreen));
    const picture out = process(busy);
    // (60, 60) lies inside the presenter box; (130, 100) lies outside it and takes the background.
    EXPECT_TRUE(is_presenter(pixel_at(out, 60, 60)));
    EXPECT_TRUE(same(pixel_at(out, 130, 100), kGreen));
}

TEST_F(ArWrap, SuspendShowsTheCameraAgainUntilTheNextBackground) {
    learn_room();
    const std::string green = green_picture_file();
    ASSERT_EQ(ar_->set_background(lumo_ar::kPictureFile, green.c_str()), 0);
    EXPECT_EQ(process(room_), solid(kGreen));
    // Suspend needs no path and returns 0 directly.
    EXPECT_EQ(ar_->set_background(lumo_ar::kSuspend, nullptr), 0);
    EXPECT_FALSE(ar_->is_replacing());
    EXPECT_EQ(process(room_), room_);
    ASSERT_EQ(ar_->set_background(lumo_ar::kPictureFile, green.c_str()), 0);
    EXPECT_EQ(process(room_), solid(kGreen));
}

TEST_F(ArWrap, FailedBackgroundChangeKeepsThePreviousBackground) {
    learn_room();
    ASSERT_EQ(ar_->set_background(lumo_ar::kPictureFile, green_picture_file().c_str()), 0);
    const std::string missing = dir_.file("missing.mp4");
    struct change_case {
        int cmd;
        const char* path;
    };
    // Unknown cmd 7 reaches neither branch and keeps result at -1; after each failure the green
    // picture must still be in place.
    for (const change_case c :
         {change_case{lumo_ar::kVideoFile, missing.c_str()},
          change_case{lumo_ar::kVideoFile, nullptr},
          change_case{lumo_ar::kPictureFile, missing.c_str()}, change_case{7, missing.c_str()}}) {
        SCOPED_TRACE(testing::Message() << "cmd " << c.cmd);
        EXPECT_EQ(ar_->set_background(c.cmd, c.path), -1);
        EXPECT_TRUE(ar_->is_replacing());
        EXPECT_EQ(process(room_), solid(kGreen));
    }
}

TEST_F(ArWrap, ScaleAndPositionAreReadByTheNextPicture) {
    learn_room();
    ASSERT_EQ(ar_->set_background(lumo_ar::kPictureFile, green_picture_file().c_str()), 0);
    // A presenter of 40 x 40 around the picture centre (80, 60).
    const picture busy = with_presenter(room_, 60, 40, 40, 40);
    // At scale 0 and the default centre position, the presenter is drawn where the camera saw it.
    EXPECT_TRUE(is_presenter(pixel_at(process(busy), 80, 60)));

    // Moving the position 50 pixels right puts the presenter around (130, 60) and uncovers the
    // centre.
    ar_->set_position(kWidth / 2 + 50, kHeight / 2);
    picture out = process(busy);
    EXPECT_TRUE(same(pixel_at(out, 80, 60), kGreen));
    EXPECT_TRUE(is_presenter(pixel_at(out, 130, 60)));

    // Twice as large about the centre: the presenter now reaches 35 pixels from it.
    ar_->set_position(kWidth / 2, kHeight / 2);
    ar_->set_scale(1.0f);
    out = process(busy);
    // A point 35 pixels off on each axis falls inside the enlarged presenter, while one 45 pixels
    // off falls outside it.
    EXPECT_FALSE(same(pixel_at(out, 80 + 35, 60 + 35), kGreen));
    EXPECT_TRUE(same(pixel_at(out, 80 + 45, 60 + 45), kGreen));
}

// A lossless video of `count` pictures, picture i all of blue value first_blue + 10 * i.
std::string make_video(const lumo_test::TempDir& dir, const std::string& name, int count,
                       int first_blue = 10) {
    const std::string raw_path = dir.file(name + ".bgr");
    {
        // The raw BGR frames are written to one file, which is closed before ffmpeg reads it.
        std::ofstream raw(raw_path, std::ios::binary);
        for (int i = 0; i < count; ++i) {
            const picture p = solid({static_cast<unsigned char>(first_blue + 10 * i), 40, 90});
            raw.write(reinterpret_cast<const char*>(p.data()),
                      static_cast<std::streamsize>(p.size()));
        }
    }
    const std::string path = dir.file(name + ".mkv");
    // ffv1 is lossless, so decoded pictures keep the exact blue values the tests compare.
    const std::string command =
        "ffmpeg -nostdin -hide_banner -loglevel error -y -f rawvideo -pix_fmt bgr24 -s " +
        std::to_string(kWidth) + "x" + std::to_string(kHeight) + " -r 20 -i " + raw_path +
        " -c:v ffv1 -pix_fmt bgr0 " + path;
    // A missing ffmpeg tool fails here; the path is returned anyway.
    EXPECT_EQ(std::system(command.c_str()), 0);
    return path;
}

TEST_F(ArWrap, VideoBackgroundPlaysInChunksAndLoops) {
    constexpr int kVideoPictures = 15;
    const std::string video = make_video(dir_, "loop", kVideoPictures);
    learn_room();
    ASSERT_EQ(ar_->set_background(lumo_ar::kVideoFile, video.c_str()), 0);
    EXPECT_TRUE(ar_->is_replacing());
    // Runs past four chunk boundaries and through the 15-picture loop: picture n shows blue 10 +
    // 10 * (n % 15), so n 16 shows 20.
    for (int n = 0; n < 4 * lumo_ar_video_chunks::kChunkFrames + 5; ++n) {
        SCOPED_TRACE(n);
        // At each boundary the test waits until the decoder thread has filled the spare chunk,
        // because next_chunk switches chunks only when the spare one is ready; otherwise the lent
        // chunk plays again.
        if (n > 0 && n % lumo_ar_video_chunks::kChunkFrames == 0) {
            ASSERT_TRUE(lumo_test::wait_until([&] { return ar_->next_video_chunk_ready(); }));
        }
        const picture out = process(room_);
        EXPECT_EQ(out[0], 10 + 10 * (n % kVideoPictures));
        EXPECT_EQ(out, solid({static_cast<unsigned char>(10 + 10 * (n % kVideoPictures)), 40, 90}));
    }
}

// Number of this process's threads called name.
int threads_called(const std::string& name) {
    int count = 0;
    // On Linux each thread has a directory under /proc/self/task whose comm file holds its name.
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
        std::ifstream comm(task.path() / "comm");
        std::string line;
        std::getline(comm, line);
        count += line == name ? 1 : 0;
    }
    return count;
}

TEST_F(ArWrap, DecoderThreadRunsFromTheFirstVideoUntilTheWrapperGoes) {
    const std::string video = make_video(dir_, "short", 3);
    learn_room();
    ASSERT_EQ(ar_->set_background(lumo_ar::kPictureFile, green_picture_file().c_str()), 0);
    // A picture background starts no decoder thread.
    EXPECT_EQ(threads_called("ar-video"), 0);
    ASSERT_EQ(ar_->set_background(lumo_ar::kVideoFile, video.c_str()), 0);
    ASSERT_EQ(ar_->set_background(lumo_ar::kVideoFile, video.c_str()), 0);
    // Opening a second video reuses the running thread.
    EXPECT_EQ(threads_called("ar-video"), 1);
    // The 3-picture video fills its chunks by looping: 0, 1, 2, 0, ...
    EXPECT_EQ(process(room_)[0], 10);
    EXPECT_EQ(process(room_)[0], 20);
    EXPECT_EQ(process(room_)[0], 30);
    EXPECT_EQ(process(room_)[0], 10);
    // Destroying the wrapper destroys its video chunks, which stop the thread.
    ar_.reset();
    EXPECT_EQ(threads_called("ar-video"), 0);
}

TEST_F(ArWrap, NewVideoReplacesTheOldOneFromItsFirstPicture) {
    const std::string first = make_video(dir_, "first", 15, 10);
    // The second video's blues are 15, 25, ..., 125, so none of its pictures can be mistaken for
    // the first video's 10, 20, and so on.
    const std::string second = make_video(dir_, "second", 12, 15);
    learn_room();
    ASSERT_EQ(ar_->set_background(lumo_ar::kVideoFile, first.c_str()), 0);
    for (int n = 0; n < 3; ++n)
        EXPECT_EQ(process(room_)[0], 10 + 10 * n);
    // Changed while the decoder thread is filling the next chunk of the first video.
    ASSERT_EQ(ar_->set_background(lumo_ar::kVideoFile, second.c_str()), 0);
    // The first picture after the change is 15 even though the first video's chunk was partly
    // played, because open refills the lent chunk from the new video.
    for (int n = 0; n < 3 * lumo_ar_video_chunks::kChunkFrames; ++n) {
        SCOPED_TRACE(n);
        if (n > 0 && n % lumo_ar_video_chunks::kChunkFrames == 0) {
            ASSERT_TRUE(lumo_test::wait_until([&] { return ar_->next_video_chunk_ready(); }));
        }
        // At n 12 the video wraps back to its first picture, 15.
        EXPECT_EQ(process(room_)[0], 15 + 10 * (n % 12));
    }
}

TEST(ArWrapCreate, RefusedSizeGivesNoWrapper) {
    // Initial refuses both sizes, so create returns null before allocating a wrapper.
    EXPECT_EQ(lumo_ar::create(0, 360), nullptr);
    EXPECT_EQ(lumo_ar::create(1920, 1080), nullptr);
}

}  // namespace
