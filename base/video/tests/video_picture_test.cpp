// Picture overlays (PNG with alpha, animated GIF) and picture files (BMP, PNG, JPEG).
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <memory>
#include <opencv2/imgcodecs.hpp>
#include <vector>

#include "lumoVideo.h"
#include "lumo_test_support.h"
#include "video_test_support.h"

namespace {

using bytes = std::vector<uint8_t>;

bytes uniform_picture(int width, int height, uint8_t b, uint8_t g, uint8_t r) {
    // The size is taken in size_t before multiplying. Pixels are packed as B, G, R with no row
    // padding.
    bytes picture(size_t(width) * height * 3);
    for (size_t i = 0; i < picture.size(); i += 3) {
        picture[i] = b;
        picture[i + 1] = g;
        picture[i + 2] = r;
    }
    return picture;
}

bytes pixel_at(const bytes& picture, int width, int x, int y) {
    // For pixel (60,10) in a picture 80 wide, the offset is (10·80 + 60)·3 = 2580.
    const size_t offset = (size_t(y) * width + x) * 3;
    return bytes(picture.begin() + offset, picture.begin() + offset + 3);
}

// The library is initialised before each test and destroyed after it.
class VideoPictureMix : public ::testing::Test {
protected:
    void SetUp() override { lumo_video_init(); }
    void TearDown() override { lumo_video_destory(); }
    lumo_test::TempDir folder_;
};

// A 40 x 30 PNG in four quadrants: transparent, opaque red, half-transparent blue, and opaque
// green, drawn over a grey 80 x 60 picture (the overlay is stretched to cover it).
TEST_F(VideoPictureMix, PngAlphaDecidesHowMuchOfTheOverlayShows) {
    // The overlay has 30 rows and 40 columns. Scalars are B, G, R, A, and Rect takes x, y, width,
    // height. Top-right becomes red, bottom-left half blue and bottom-right green, while top-left
    // keeps alpha 0.
    cv::Mat overlay(30, 40, CV_8UC4, cv::Scalar(255, 255, 255, 0));
    overlay(cv::Rect(20, 0, 20, 15)).setTo(cv::Scalar(0, 0, 255, 255));
    overlay(cv::Rect(0, 15, 20, 15)).setTo(cv::Scalar(255, 0, 0, 128));
    overlay(cv::Rect(20, 15, 20, 15)).setTo(cv::Scalar(0, 255, 0, 255));
    const std::string path = folder_.file("sticker.png");
    ASSERT_TRUE(cv::imwrite(path, overlay));

    std::unique_ptr<picture_mix> mix(create_picture_mix(path.c_str()));
    ASSERT_NE(mix, nullptr);
    bytes picture = uniform_picture(80, 60, 100, 100, 100);
    // The overlay is stretched by 2 in each direction. Samples (10,10), (60,10), (60,50) and
    // (10,50) fall in the top-left, top-right, bottom-right and bottom-left quadrants.
    ASSERT_EQ(mix->draw(picture.data(), 80, 60), 0);
    EXPECT_EQ(pixel_at(picture, 80, 10, 10), (bytes{100, 100, 100}));  // transparent
    EXPECT_EQ(pixel_at(picture, 80, 60, 10), (bytes{0, 0, 255}));      // opaque red
    EXPECT_EQ(pixel_at(picture, 80, 60, 50), (bytes{0, 255, 0}));      // opaque green
    const bytes half = pixel_at(picture, 80, 10, 50);                  // blue at 128/255
    // Blue at alpha 128 over grey 100 gives B (255·128 + 100·127)/255 ≈ 177.8. G and R are
    // 100·127/255 ≈ 49.8, so the expected values are 178 and 50 within 1.
    EXPECT_NEAR(half[0], 178, 1);
    EXPECT_NEAR(half[1], 50, 1);
    EXPECT_NEAR(half[2], 50, 1);
}

TEST_F(VideoPictureMix, AnimatedGifAdvancesByItsFrameDelays) {
    // Red for 0.5 s, then blue for 0.5 s, looping.
    const std::string path = folder_.file("blink.gif");
    // Each input lasts 0.5 s at 2 frames per second, giving one red and one blue frame,
    // concatenated into a two-frame GIF.
    ASSERT_TRUE(video_test::run_ffmpeg(
        "-f lavfi -i color=c=red:s=32x32:r=2:d=0.5 -f lavfi -i color=c=blue:s=32x32:r=2:d=0.5 "
        "-filter_complex \"[0][1]concat=n=2:v=1\" -r 2 " +
        path));
    std::unique_ptr<picture_mix> mix(create_picture_mix(path.c_str()));
    ASSERT_NE(mix, nullptr);

    // The time is taken before the first draw, so the elapsed time measured once blue appears
    // covers everything since red was first shown.
    const auto first_draw = std::chrono::steady_clock::now();
    bytes picture = uniform_picture(64, 48, 0, 0, 0);
    ASSERT_EQ(mix->draw(picture.data(), 64, 48), 0);
    const bytes first = pixel_at(picture, 64, 32, 24);
    EXPECT_GT(first[2], 200);  // red
    EXPECT_LT(first[0], 60);

    bool saw_blue = false;
    // Each poll draws again and samples the centre pixel (32,24). The lambda returns true once
    // that pixel is blue.
    EXPECT_TRUE(lumo_test::wait_until([&] {
        mix->draw(picture.data(), 64, 48);
        const bytes now = pixel_at(picture, 64, 32, 24);
        saw_blue = now[0] > 150 && now[2] < 60;  // the GIF palette keeps blue at 170
        return saw_blue;
    }));
    // Blue cannot show before red's half second is over.
    EXPECT_GE(std::chrono::steady_clock::now() - first_draw, std::chrono::milliseconds(450));
    EXPECT_TRUE(lumo_test::wait_until([&] {
        mix->draw(picture.data(), 64, 48);
        return pixel_at(picture, 64, 32, 24)[2] > 200;  // red again: the animation loops
    }));
}

TEST_F(VideoPictureMix, TransparentGifPixelsLeaveThePicture) {
    // Left half transparent, right half opaque red.
    const std::string path = folder_.file("half.gif");
    // The alpha is 0 for X < 16 and 255 otherwise. The palette reserves a transparent entry, and
    // alpha_threshold 128 puts each pixel either in that entry or in opaque red.
    ASSERT_TRUE(video_test::run_ffmpeg(
        "-f lavfi -i \"color=c=red:s=32x32:d=1:r=2,format=rgba,"
        "geq=r='255':g='0':b='0':a='if(lt(X,16),0,255)'\" -vf "
        "\"split[a][b];[a]palettegen=reserve_transparent=1[p];[b][p]paletteuse=alpha_threshold="
        "128\" " +
        path));
    std::unique_ptr<picture_mix> mix(create_picture_mix(path.c_str()));
    ASSERT_NE(mix, nullptr);
    bytes picture = uniform_picture(64, 64, 10, 200, 30);
    ASSERT_EQ(mix->draw(picture.data(), 64, 64), 0);
    // On the 64-wide picture, x=5 maps into the transparent left half and x=60 into the red right
    // half.
    EXPECT_EQ(pixel_at(picture, 64, 5, 30), (bytes{10, 200, 30}));
    EXPECT_EQ(pixel_at(picture, 64, 60, 30), (bytes{0, 0, 255}));
}

TEST_F(VideoPictureMix, BadFilesAndPicturesAreRefused) {
    const std::string text = folder_.file("fake.png");
    std::ofstream(text) << "not a picture";
    // A missing file, a text file with a .png ending, and a null path must each yield no mix.
    EXPECT_EQ(create_picture_mix(folder_.file("missing.png").c_str()), nullptr);
    EXPECT_EQ(create_picture_mix(text.c_str()), nullptr);
    EXPECT_EQ(create_picture_mix(nullptr), nullptr);

    cv::Mat overlay(8, 8, CV_8UC4, cv::Scalar(1, 2, 3, 255));
    const std::string path = folder_.file("ok.png");
    ASSERT_TRUE(cv::imwrite(path, overlay));
    std::unique_ptr<picture_mix> mix(create_picture_mix(path.c_str()));
    ASSERT_NE(mix, nullptr);
    bytes picture = uniform_picture(8, 8, 9, 9, 9);
    EXPECT_EQ(mix->draw(nullptr, 8, 8), -1);
    EXPECT_EQ(mix->draw(picture.data(), 0, 8), -1);
    EXPECT_EQ(mix->draw(picture.data(), 8, -1), -1);
    // Refused draws must leave every byte of the picture as it was.
    EXPECT_EQ(picture, uniform_picture(8, 8, 9, 9, 9));
}

// The fixture only provides a temporary folder; it does not initialise the library.
class VideoPictureFile : public ::testing::Test {
protected:
    lumo_test::TempDir folder_;
};

// A picture with detail, so that a swapped channel or a flipped row would show.
bytes sample_picture(int width, int height) {
    bytes picture(size_t(width) * height * 3);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            uint8_t* pixel = &picture[(size_t(y) * width + x) * 3];
            // For the sizes used, up to 64x64, x·4 ≤ 252, y·4 ≤ 252 and 200−x ≥ 137, so no channel
            // wraps in the uint8_t conversion.
            pixel[0] = uint8_t(x * 4);
            pixel[1] = uint8_t(y * 4);
            pixel[2] = uint8_t(200 - x);
        }
    }
    return picture;
}

TEST_F(VideoPictureFile, WritesTheFormatNamedByTheEnding) {
    struct file_case {
        const char* name;
        const char* magic;
        double min_psnr_db;
    };
    // The expected file starts are the standard BMP, PNG and JPEG signatures. "shot.PNG" shows
    // that the ending is matched regardless of case. psnr_db returns 99 only for identical
    // buffers, so the two lossless formats must round-trip exactly, while JPEG needs 30 dB.
    const file_case cases[] = {{"shot.bmp", "BM", 99.0},
                               {"shot.PNG", "\x89PNG", 99.0},
                               {"shot.jpg", "\xff\xd8\xff", 30.0},
                               {"shot.jpeg", "\xff\xd8\xff", 30.0}};
    const bytes picture = sample_picture(50, 40);
    for (const file_case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = folder_.file(c.name);
        ASSERT_EQ(lumo_create_picture(path.c_str(), picture.data(), 50, 40, 0), 0);
        std::ifstream file(path, std::ios::binary);
        // None of the signatures contains a zero byte, so strlen gives their full length.
        std::string head(std::strlen(c.magic), '\0');
        file.read(head.data(), std::streamsize(head.size()));
        EXPECT_EQ(head, c.magic);
        // IMREAD_COLOR yields packed 8-bit B, G, R, the same layout as picture, so the bytes can
        // be compared directly.
        const cv::Mat read_back = cv::imread(path, cv::IMREAD_COLOR);
        ASSERT_EQ(read_back.cols, 50);
        ASSERT_EQ(read_back.rows, 40);
        EXPECT_GE(video_test::psnr_db(read_back.data, picture.data(), picture.size()),
                  c.min_psnr_db);
    }
}

TEST_F(VideoPictureFile, JpegQualityChangesTheFileSize) {
    const bytes picture = sample_picture(64, 64);
    const std::string low = folder_.file("low.jpg");
    const std::string high = folder_.file("high.jpg");
    // The last argument is the JPEG quality; 10 must produce a smaller file than 100.
    ASSERT_EQ(lumo_create_picture(low.c_str(), picture.data(), 64, 64, 10), 0);
    ASSERT_EQ(lumo_create_picture(high.c_str(), picture.data(), 64, 64, 100), 0);
    EXPECT_LT(std::filesystem::file_size(low), std::filesystem::file_size(high));
}

TEST_F(VideoPictureFile, BadRequestsFailWithoutAFile) {
    const bytes picture = sample_picture(4, 4);
    struct bad_case {
        std::string path;
        const uint8_t* picture;
        int width, height;
    };
    // The cases are an unsupported .gif, no ending, a final name with no ending under a folder
    // named dir.png, a null picture, zero width, negative height and missing folders. Each must
    // return -1 and leave no file behind.
    const bad_case cases[] = {
        {folder_.file("shot.gif"), picture.data(), 4, 4},
        {folder_.file("shot"), picture.data(), 4, 4},
        {folder_.file("dir.png/shot"), picture.data(), 4, 4},
        {folder_.file("none.png"), nullptr, 4, 4},
        {folder_.file("zero.png"), picture.data(), 0, 4},
        {folder_.file("neg.bmp"), picture.data(), 4, -4},
        {folder_.file("no/such/folder.png"), picture.data(), 4, 4},
    };
    for (const bad_case& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(lumo_create_picture(c.path.c_str(), c.picture, c.width, c.height, 0), -1);
        EXPECT_FALSE(std::filesystem::exists(c.path));
    }
    // A null path is refused as well.
    EXPECT_EQ(lumo_create_picture(nullptr, picture.data(), 4, 4, 0), -1);
}

}  // namespace
