// The reader decodes a recorded show: every picture at 480 x 360 in order on the recording's
// clock, and the microphone's tone as stereo sound.
#include "media_file_reader.h"

#include <gtest/gtest.h>

#include "player_fixture.h"
#include "test_pattern.h"

using lumo_player::media_file_reader;

using ReaderOfARecordedShow = RecordedShow;

TEST_F(ReaderOfARecordedShow, DecodesEveryPictureInOrderTwentyAPerSecondAndTheTone) {
    media_file_reader reader;
    ASSERT_TRUE(reader.open(flv_));
    // The recording starts with the first key frame after the camera came up.
    EXPECT_GT(reader.length_ms(), 2000);
    EXPECT_LE(reader.length_ms(), kSeconds * 1000);
    std::vector<int> numbers;
    std::vector<int64_t> picture_ms;
    std::vector<int16_t> left;
    for (auto item = reader.next(); item != media_file_reader::item::end; item = reader.next()) {
        ASSERT_NE(media_file_reader::item::error, item);
        if (item == media_file_reader::item::picture) {
            numbers.push_back(lumo_video::read_test_pattern_number(reader.picture(), 480, 360));
            picture_ms.push_back(reader.picture_ms());
        } else {
            for (int i = 0; i < reader.sound_frames(); ++i)
                left.push_back(reader.sound()[2 * i]);
        }
    }
    ASSERT_GT(numbers.size(), 60u);
    for (size_t i = 1; i < numbers.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(numbers[i - 1] + 1, numbers[i]);
        EXPECT_GT(picture_ms[i], picture_ms[i - 1]);
    }
    // The service records at most 20 pictures a second (fewer on a loaded machine), each
    // stamped with its capture time.
    const double interval = static_cast<double>(picture_ms.back() - picture_ms.front()) /
                            static_cast<double>(picture_ms.size() - 1);
    EXPECT_GE(interval, 45);
    EXPECT_LE(interval, 150);
    EXPECT_NEAR(picture_ms.back(), reader.length_ms(), 100);
    // Sound at 44100 Hz for about the length of the file; the microphone's tone dominates.
    EXPECT_NEAR(static_cast<double>(left.size()) / 44.1, reader.length_ms(), 600);
    const std::vector<int16_t> middle(left.begin() + left.size() / 4,
                                      left.begin() + left.size() / 4 + 22050);
    EXPECT_GT(lumo_test::tone_share(middle, kToneHz), 0.8);
}

TEST_F(ReaderOfARecordedShow, SeekGoesToTheKeyFrameBeforeTheTarget) {
    media_file_reader reader;
    ASSERT_TRUE(reader.open(flv_));
    ASSERT_TRUE(reader.seek_ms(3000));
    auto item = reader.next();
    while (item == media_file_reader::item::sound)
        item = reader.next();
    ASSERT_EQ(media_file_reader::item::picture, item);
    EXPECT_LE(reader.picture_ms(), 3000);
    EXPECT_GT(reader.picture_ms(), 0);
}

TEST(MediaFileReader, RefusesFilesItCannotPlay) {
    lumo_test::TempDir dir;
    lumo_test::write_file(dir.file("empty.flv"), {});
    lumo_test::write_file(dir.file("text.flv"), {'h', 'e', 'l', 'l', 'o'});
    const std::vector<uint8_t> header = {'F', 'L', 'V', 1, 5, 0, 0, 0, 9, 0, 0, 0, 0};
    lumo_test::write_file(dir.file("header-only.flv"), header);
    for (const char* name : {"missing.flv", "empty.flv", "text.flv", "header-only.flv"}) {
        SCOPED_TRACE(name);
        media_file_reader reader;
        EXPECT_FALSE(reader.open(dir.file(name)));
        EXPECT_EQ(media_file_reader::item::error, reader.next());
    }
}
