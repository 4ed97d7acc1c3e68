#include "lumo_record.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "lumo_test_support.h"
#include "media_fixture.h"

namespace {

using record_fixture::EncodedMedia;

struct FlvTag {
    uint8_t type;
    uint32_t stamp;  // the 24-bit field
    std::vector<uint8_t> body;
};

struct FlvFile {
    bool whole = false;  // every tag complete, each followed by its right previous-tag size
    std::vector<FlvTag> tags;
    size_t size = 0;
};

FlvFile parse_flv(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::vector<uint8_t> b((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    FlvFile file;
    file.size = b.size();
    if (b.size() < 13 || std::memcmp(b.data(), "FLV", 3) != 0)
        return file;
    size_t pos = 13;
    while (pos + 11 <= b.size()) {
        const uint32_t body_len = (b[pos + 1] << 16) | (b[pos + 2] << 8) | b[pos + 3];
        if (pos + 11 + body_len + 4 > b.size())
            return file;
        FlvTag tag;
        tag.type = b[pos];
        tag.stamp = (b[pos + 4] << 16) | (b[pos + 5] << 8) | b[pos + 6];
        if (b[pos + 7] != 0)
            return file;
        tag.body.assign(b.begin() + pos + 11, b.begin() + pos + 11 + body_len);
        const uint8_t* prev = &b[pos + 11 + body_len];
        const uint32_t prev_size = (prev[0] << 24) | (prev[1] << 16) | (prev[2] << 8) | prev[3];
        if (prev_size != body_len + 11)
            return file;
        file.tags.push_back(std::move(tag));
        pos += 11 + body_len + 4;
    }
    file.whole = pos == b.size();
    return file;
}

double metadata_number(const FlvFile& file, const std::string& name) {
    const std::vector<uint8_t>& body = file.tags.at(0).body;
    const std::string text(body.begin(), body.end());
    const size_t at = text.find(name);
    if (at == std::string::npos)
        return -1;
    uint64_t bits = 0;
    for (int i = 0; i < 8; ++i)
        bits = (bits << 8) | body[at + name.size() + 1 + i];
    double value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

class Recording : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        media_ = new EncodedMedia;
        record_fixture::encode_video(40, 20, *media_);
        record_fixture::encode_audio(90, *media_);
    }
    static void TearDownTestSuite() { delete media_; }

    std::unique_ptr<lumo_record> make_recorder(const std::string& path) {
        const EncodedMedia& m = *media_;
        return std::make_unique<lumo_record>(path, m.sps.data(), m.sps.size(), m.pps.data(),
                                             m.pps.size(), m.asc.data(), m.asc.size());
    }

    // Hands over the whole show: audio about every 23 ms on odd stamps, video every 50 ms on
    // even stamps (equal stamps would be dropped as duplicates), audio first.
    void feed_show(lumo_record& recorder, uint32_t first_stamp = 0) {
        const EncodedMedia& m = *media_;
        size_t a = 0, v = 0;
        while (a < m.audio.size() || v < m.video.size()) {
            const uint32_t audio_stamp = first_stamp + (23 * static_cast<uint32_t>(a) | 1u);
            const uint32_t video_stamp = first_stamp + 10 + 50 * static_cast<uint32_t>(v);
            if (a < m.audio.size() && (v >= m.video.size() || audio_stamp <= video_stamp)) {
                recorder.put_frame(m.audio[a].data(), m.audio[a].size(), audio_stamp,
                                   LUMO_KIND_AUDIO);
                ++a;
            } else {
                recorder.put_frame(m.video[v].data(), m.video[v].size(), video_stamp,
                                   LUMO_KIND_H264);
                ++v;
            }
        }
    }

    static EncodedMedia* media_;
    lumo_test::TempDir dir_;
};

EncodedMedia* Recording::media_ = nullptr;

TEST_F(Recording, FixtureHasParameterSetsAndKeyFrames) {
    ASSERT_EQ(media_->video.size(), 40u);
    ASSERT_GE(media_->sps.size(), 4u);
    ASSERT_FALSE(media_->pps.empty());
    ASSERT_TRUE(media_->video_key[0]);
    ASSERT_EQ(media_->audio.size(), 90u);
    ASSERT_FALSE(media_->asc.empty());
}

TEST_F(Recording, ShowPlaysInFfmpegWithBothStreams) {
    const std::string path = dir_.file("show.flv");
    auto recorder = make_recorder(path);
    ASSERT_TRUE(recorder->is_running());
    feed_show(*recorder);
    recorder->close();

    const FlvFile file = parse_flv(path);
    ASSERT_TRUE(file.whole);
    ASSERT_GE(file.tags.size(), 4u);
    EXPECT_EQ(file.tags[0].type, 18);
    EXPECT_EQ(file.tags[0].body.size(), 244u);
    EXPECT_EQ(file.tags[1].type, 9);
    EXPECT_EQ(file.tags[1].body[0], 0x17);
    EXPECT_EQ(file.tags[1].body[1], 0);
    EXPECT_EQ(file.tags[2].type, 8);
    EXPECT_EQ(file.tags[2].body[1], 0);
    // The first media tag is a video key frame: the audio before it was not recorded.
    EXPECT_EQ(file.tags[3].type, 9);
    EXPECT_EQ(file.tags[3].body[0], 0x17);
    size_t video_tags = 0;
    for (size_t i = 3; i < file.tags.size(); ++i)
        video_tags += file.tags[i].type == 9;
    EXPECT_EQ(video_tags, 40u);
    EXPECT_EQ(recorder->video_tags_written(), 40u);
    EXPECT_EQ(recorder->audio_tags_written(), file.tags.size() - 3 - 40);
    EXPECT_LT(recorder->audio_tags_written(), 90u);  // the first one came before the key frame
    EXPECT_DOUBLE_EQ(metadata_number(file, "duration"), 2.0);
    EXPECT_DOUBLE_EQ(metadata_number(file, "filesize"), static_cast<double>(file.size));

    const std::string streams = lumo_test::command_output(
        "ffprobe -v error -show_entries stream=codec_name -of csv=p=0 '" + path + "' 2>&1");
    EXPECT_NE(streams.find("h264"), std::string::npos) << streams;
    EXPECT_NE(streams.find("aac"), std::string::npos) << streams;
    const std::string frames = lumo_test::command_output(
        "ffprobe -v error -count_frames -select_streams v:0 -show_entries stream=nb_read_frames "
        "-of csv=p=0 '" +
        path + "' 2>&1");
    EXPECT_EQ(std::stoi(frames), 40) << frames;
    const std::string errors =
        lumo_test::command_output("ffmpeg -nostdin -v error -i '" + path + "' -f null - 2>&1");
    EXPECT_EQ(errors, "");
}

TEST_F(Recording, EqualStampsAreWrittenOnceAndHighStampsWrap) {
    const std::string path = dir_.file("wrap.flv");
    auto recorder = make_recorder(path);
    const auto& m = *media_;
    const uint32_t high = (1u << 24) + 100;
    recorder->put_frame(m.video[0].data(), m.video[0].size(), high, LUMO_KIND_H264);
    recorder->put_frame(m.audio[0].data(), m.audio[0].size(), high, LUMO_KIND_AUDIO);
    recorder->put_frame(m.audio[1].data(), m.audio[1].size(), high + 20, LUMO_KIND_AUDIO);
    recorder->put_frame(m.video[1].data(), m.video[1].size(), high + 50, LUMO_KIND_H264);
    recorder->close();
    const FlvFile file = parse_flv(path);
    ASSERT_TRUE(file.whole);
    ASSERT_EQ(file.tags.size(), 6u);  // three head tags, then video, audio, video
    EXPECT_EQ(file.tags[3].stamp, 100u);
    EXPECT_EQ(file.tags[4].type, 8);
    EXPECT_EQ(file.tags[4].stamp, 120u);
    EXPECT_EQ(file.tags[5].stamp, 150u);
    EXPECT_DOUBLE_EQ(metadata_number(file, "duration"), 0.1);
}

TEST_F(Recording, FileThatCannotBeCreatedLeavesTheRecorderIdle) {
    const std::string path = dir_.file("no/such/folder/show.flv");
    auto recorder = make_recorder(path);
    EXPECT_FALSE(recorder->is_running());
    feed_show(*recorder);
    recorder->close();
    EXPECT_FALSE(std::filesystem::exists(path));
    EXPECT_EQ(recorder->video_tags_written(), 0u);
}

TEST_F(Recording, FullDiskKeepsAPlayableFileUpToItsLastWholeTag) {
    const std::string path = dir_.file("full.flv");
    constexpr rlim_t kLimitBytes = 60 * 1024;
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The file-size limit makes writes fail past kLimitBytes, as a full disk does.
        signal(SIGXFSZ, SIG_IGN);
        rlimit limit{kLimitBytes, kLimitBytes};
        setrlimit(RLIMIT_FSIZE, &limit);
        auto recorder = make_recorder(path);
        feed_show(*recorder);
        const bool stopped = lumo_test::wait_until([&] { return !recorder->is_running(); });
        recorder->close();
        _exit(stopped ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_EQ(WEXITSTATUS(status), 0) << "the recorder did not stop on the write error";

    const FlvFile file = parse_flv(path);
    EXPECT_TRUE(file.whole);
    EXPECT_LE(file.size, kLimitBytes);
    ASSERT_GT(file.tags.size(), 3u);
    EXPECT_DOUBLE_EQ(metadata_number(file, "filesize"), static_cast<double>(file.size));
    size_t video_tags = 0;
    for (const FlvTag& tag : file.tags)
        video_tags += tag.type == 9;
    EXPECT_DOUBLE_EQ(metadata_number(file, "duration"), 0.05 * static_cast<double>(video_tags - 1));
    const std::string errors =
        lumo_test::command_output("ffmpeg -nostdin -v error -i '" + path + "' -f null - 2>&1");
    EXPECT_EQ(errors, "");
}

}  // namespace
