/*
 * Tests CIniConfig, which loads Config.ini and reads or writes integer settings by CIniKey and
 * text settings by CIniText. Each setter writes the file at once, creating it if needed, and a
 * later load reads the values back. Reading keeps the defaults for missing keys, clamps the beauty
 * levels, matches sections and keys without regard to case, and keeps unrelated lines. Folder
 * paths that no longer exist fall back to a default folder, which is created. volume_for_service
 * maps volumes outside 0 to 100 to 75.
 */
#include "settings/ini_config.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "assistant_test_util.h"

namespace {

using lumo_test::read_file;
using lumo_test::write_file;

// The section and key name a setting is stored under in the file, as they stand there, and the
// value get returns when the file lacks it.
struct key_case {
    CIniKey key;
    const char* section;
    const char* name;
    int fallback;
};

const key_case kKeys[] = {
    {CIniKey::audio_input, "ADVANCED_AUDIO", "audio_input", 0},
    {CIniKey::audio_output, "ADVANCED_AUDIO", "aduio_output", 0},
    {CIniKey::music_mode, "PLAY_MODE", "music_mode", 1},
    {CIniKey::music_volume, "VOLUME", "mus", 75},
    {CIniKey::mic_volume, "VOLUME", "mus_mic", 75},
    {CIniKey::camera, "OPT", "opt1", 0},
    {CIniKey::ktv_mode, "KTV_MODE", "ktv", 1},
    {CIniKey::ar_selected, "AR_SELECTED", "last_selected", -1},
    {CIniKey::denoise, "MUS_DENOISE", "denoise", 0},
    {CIniKey::echo, "MUS_DENOISE", "bowel", 0},
    {CIniKey::inhibition, "MUS_DENOISE", "inhibition", 0},
    {CIniKey::special_effect, "SPE_STATE", "bea_select", -1},
    {CIniKey::flip, "OPT", "flip", 1},
    {CIniKey::whitening, "BEAUTY", "white", 5},
    {CIniKey::smoothing, "BEAUTY", "buffing", 7},
    {CIniKey::beauty_on, "BEAUTY", "start", 0},
    {CIniKey::recording_time, "RECORDING", "time", 0},
};

}  // namespace

TEST(IniConfig, MissingFileKeepsTheDefaultsAndTheFirstSetterCreatesIt) {
    lumo_test::TempDir dir;
    CIniConfig config(dir.path().string());
    // load returns false for a missing file. The default folders lie under the folder given to the
    // constructor.
    EXPECT_FALSE(config.load(dir.file("Config.ini")));
    for (const auto& c : kKeys) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.fallback, config.get(c.key));
    }
    EXPECT_EQ(dir.file("halvorn录制目录/"), config.text(CIniText::video_path));
    EXPECT_EQ(dir.file("halvorn录制目录/海报/"), config.text(CIniText::picture_path));
    EXPECT_EQ("", config.text(CIniText::last_song));
    EXPECT_EQ("", config.text(CIniText::recording_path));

    config.set(CIniKey::ktv_mode, 2);
    // The first setter creates the file holding only the section and key it sets.
    EXPECT_EQ("[KTV_MODE]\nktv=2\n", read_file(dir.file("Config.ini")));
}

TEST(IniConfig, EverySetterWritesItsKeyAndALaterLoadReadsIt) {
    lumo_test::TempDir dir;
    const std::string file = dir.file("Config.ini");
    CIniConfig config(dir.path().string());
    config.load(file);
    int value = 1;
    for (const auto& c : kKeys) {
        SCOPED_TRACE(c.name);
        // Values run 1, 2, 3… in table order, so music_volume gets 4 and mic_volume 5. Whitening
        // and smoothing would get 14 and 15 and be clamped, so they use 3, which lies in both
        // ranges.
        const int stored = c.key == CIniKey::whitening || c.key == CIniKey::smoothing ? 3 : value;
        config.set(c.key, stored);
        EXPECT_EQ(stored, config.get(c.key));
        ++value;
    }
    config.set_text(CIniText::last_song, "/music/一首歌.mp3");
    config.set_text(CIniText::recording_path, "/videos/20260101.flv");

    CIniConfig again(dir.path().string());
    ASSERT_TRUE(again.load(file));
    value = 1;
    for (const auto& c : kKeys) {
        SCOPED_TRACE(c.name);
        const int stored = c.key == CIniKey::whitening || c.key == CIniKey::smoothing ? 3 : value;
        EXPECT_EQ(stored, again.get(c.key));
        ++value;
    }
    EXPECT_EQ("/music/一首歌.mp3", again.text(CIniText::last_song));
    EXPECT_EQ("/videos/20260101.flv", again.text(CIniText::recording_path));
    const std::string text = read_file(file);
    EXPECT_NE(std::string::npos, text.find("[VOLUME]\nmus=4\nmus_mic=5\n")) << text;
    // The last song is stored under the key "mus" in section PLAYING.
    EXPECT_NE(std::string::npos, text.find("[PLAYING]\nmus=/music/一首歌.mp3\n")) << text;
}

TEST(IniConfig, BeautyLevelsAreClampedAfterReadingButTheFileKeepsItsValue) {
    const struct {
        const char* white;
        const char* buffing;
        int whitening;
        int smoothing;
    } cases[] = {
        {"12", "-1", 10, 0},
        {"-3", "15", 0, 14},
        {"4", "9", 4, 9},
        {"abc", "", 5, 7},  // no number: the default
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.white) + "/" + c.buffing);
        lumo_test::TempDir dir;
        const std::string file = dir.file("Config.ini");
        const std::string text =
            std::string("[BEAUTY]\nwhite=") + c.white + "\nbuffing=" + c.buffing + "\n";
        write_file(file, text);
        CIniConfig config(dir.path().string());
        ASSERT_TRUE(config.load(file));
        EXPECT_EQ(c.whitening, config.get(CIniKey::whitening));
        EXPECT_EQ(c.smoothing, config.get(CIniKey::smoothing));
        // Clamping changes only the value in memory; the file still holds the text as written.
        EXPECT_NE(std::string::npos, read_file(file).find(text));
    }
}

TEST(IniConfig, SettersClampTheBeautyLevels) {
    lumo_test::TempDir dir;
    CIniConfig config(dir.path().string());
    config.load(dir.file("Config.ini"));
    config.set(CIniKey::whitening, 12);
    config.set(CIniKey::smoothing, -4);
    EXPECT_EQ(10, config.get(CIniKey::whitening));
    EXPECT_EQ(0, config.get(CIniKey::smoothing));
    // Setters clamp as well, and the file receives the clamped values.
    EXPECT_NE(std::string::npos,
              read_file(dir.file("Config.ini")).find("[BEAUTY]\nwhite=10\nbuffing=0\n"));
}

TEST(IniConfig, KeysAndSectionsMatchWithoutCaseAndOtherLinesStay) {
    lumo_test::TempDir dir;
    const std::string file = dir.file("Config.ini");
    // "[volume]" matches VOLUME, and " MUS = 30 " is read as 30 after trimming.
    write_file(file, "; kept comment\n[volume]\n  MUS = 30 \nother=x\n\n[OPT]\nflip=0\n");
    CIniConfig config(dir.path().string());
    ASSERT_TRUE(config.load(file));
    EXPECT_EQ(30, config.get(CIniKey::music_volume));
    EXPECT_EQ(0, config.get(CIniKey::flip));
    config.set(CIniKey::music_volume, 40);
    config.set(CIniKey::mic_volume, 50);
    const std::string text = read_file(file);
    // The matched line is rewritten in place as "mus=40"; mus_mic is added at the end of its
    // section, before the blank line, and the comment and the other key stay.
    EXPECT_EQ(0u,
              text.find("; kept comment\n[volume]\nmus=40\nother=x\nmus_mic=50\n\n[OPT]\nflip=0\n"))
        << text;
}

TEST(IniConfig, VanishedFolderIsReplacedByTheDefaultWhichIsCreated) {
    lumo_test::TempDir dir;
    const std::string file = dir.file("Config.ini");
    const std::string kept = dir.file("kept/");
    std::filesystem::create_directories(kept);
    write_file(file,
               "[PATH]\nmyVideo_path=" + dir.file("gone/") + "\nmyPicture_path=" + kept + "\n");
    CIniConfig config(dir.path().string());
    ASSERT_TRUE(config.load(file));
    EXPECT_EQ(config.default_video_path(), config.text(CIniText::video_path));
    EXPECT_TRUE(std::filesystem::is_directory(config.default_video_path()));
    EXPECT_EQ(kept, config.text(CIniText::picture_path));
    EXPECT_NE(std::string::npos,
              read_file(file).find("myVideo_path=" + config.default_video_path()));
}

TEST(IniConfig, VolumeOutsideItsRangeIsSentAs75) {
    const struct {
        int stored;
        int sent;
    } cases[] = {{150, 75}, {-1, 75}, {0, 0}, {100, 100}, {42, 42}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored);
        EXPECT_EQ(c.sent, CIniConfig::volume_for_service(c.stored));
    }
}
