#include "lumo_show_cli.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

bool parse(std::vector<const char*> args, lumo_show_options& options, std::string& error) {
    args.insert(args.begin(), "lumo_show");
    return lumo_show_parse(static_cast<int>(args.size()), args.data(), options, error);
}

}  // namespace

TEST(ShowOptions, EveryOptionIsTaken) {
    lumo_show_options options;
    std::string error;
    ASSERT_TRUE(parse(
        {"--camera", "test", "--mic", "song.wav", "--music", "a.mp3", "--lrc", "a.lrc", "--record",
         "show.flv", "--noise-reduction", "off", "--beauty", "--thin", "12", "--seconds", "5"},
        options, error))
        << error;
    EXPECT_EQ("test", options.camera);
    EXPECT_EQ("song.wav", options.mic);
    EXPECT_EQ("a.mp3", options.music);
    EXPECT_EQ("a.lrc", options.lrc);
    EXPECT_EQ("show.flv", options.record);
    ASSERT_TRUE(options.noise_reduction.has_value());
    EXPECT_FALSE(*options.noise_reduction);
    EXPECT_TRUE(options.beauty);
    EXPECT_EQ(12, options.thin_level.value_or(-1));
    EXPECT_EQ(5, options.seconds);
    EXPECT_FALSE(options.list_devices);
}

TEST(ShowOptions, BadCommandLinesAreRefused) {
    const std::vector<std::vector<const char*>> cases = {
        {"--camera"},
        {"--seconds", "0"},
        {"--seconds", "ten"},
        {"--thin", "-3"},
        {"--noise-reduction", "maybe"},
        {"--lrc", "a.lrc"},
        {"--unknown", "1"},
    };
    for (const auto& args : cases) {
        SCOPED_TRACE(args.front());
        lumo_show_options options;
        std::string error;
        EXPECT_FALSE(parse(args, options, error));
        EXPECT_FALSE(error.empty());
    }
}

TEST(ShowNotices, EachNoticeIsOneReadableLine) {
    const int32_t step[2] = {200000, 1500};
    const uint32_t level = 812;
    const uint32_t role = 2;
    const struct {
        uint32_t msg_id;
        const void* payload;
        unsigned length;
        int connection;
        const char* line;
    } cases[] = {
        {LUMO_UI_SERVICE_RUN, nullptr, 0, 0, "notice 96 LUMO_UI_SERVICE_RUN"},
        {LUMO_UI_MUSIC_STEP, step, 8, 0,
         "notice 106 LUMO_UI_MUSIC_STEP duration_ms=200000 position_ms=1500"},
        {LUMO_UI_TONE_VAL, &level, 4, 0, "notice 108 LUMO_UI_TONE_VAL level=812"},
        {LUMO_UI_START_PLAY, &role, 4, 9, "notice 101 LUMO_UI_START_PLAY role=2 page_connection=9"},
        {LUMO_UI_MUSIC_STEP, step, 4, 0,
         "notice 106 LUMO_UI_MUSIC_STEP duration_ms=200000 position_ms=0"},
        {250, step, 8, 0, "notice 250 UNKNOWN bytes=8"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        const MsgHead head{0, 0, c.msg_id, 0, c.length};
        const std::string line = lumo_format_notice(c.connection, head, c.payload, c.length);
        EXPECT_EQ(c.line, line);
        EXPECT_EQ(std::string::npos, line.find('\n'));
    }
}

TEST(ShowDevices, IndexOrListedName) {
    const std::vector<std::string> names = {"hw:0", "WAV File Microphone", "Silent Microphone"};
    EXPECT_EQ(0, lumo_find_device("0", names));
    EXPECT_EQ(2, lumo_find_device("2", names));
    EXPECT_EQ(-1, lumo_find_device("3", names));
    EXPECT_EQ(1, lumo_find_device("WAV File Microphone", names));
    EXPECT_EQ(-1, lumo_find_device("missing", names));
    EXPECT_TRUE(lumo_has_extension("/tmp/Clip.MP4", ".mp4"));
    EXPECT_FALSE(lumo_has_extension(".wav", ".wav"));
    EXPECT_FALSE(lumo_has_extension("voice.wave", ".wav"));
}
