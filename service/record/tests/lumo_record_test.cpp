/*
 * Tests lumo_record end to end. Encoded H.264 and AAC from the media fixture are handed over with
 * put_frame, the recorder is closed, and the FLV file is read back with parse_flv and checked tag
 * by tag. Several tests also run ffprobe or ffmpeg on the result, so those tools must be
 * installed. The fixture media are encoded once per suite in SetUpTestSuite and shared, and each
 * test writes into its own TempDir. The full-disk test runs in a forked child, so its file-size
 * limit never applies to the test process.
 */
#include "lumo_record.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "annexb.h"
#include "lumo_flv.h"
#include "lumo_flv_reader.h"
#include "lumo_test_support.h"
#include "media_fixture.h"

namespace {

using record_fixture::EncodedMedia;

using lumo_test::FlvFile;
using lumo_test::FlvTag;
using lumo_test::length_prefixed_units;
using lumo_test::metadata_number;
using lumo_test::parse_flv;

// Copies each unit into its own vector so the result compares equal to length_prefixed_units of an
// FLV video body. Equality shows the recorder kept every NAL unit of the picture unchanged.
std::vector<std::vector<uint8_t>> annexb_units(const std::vector<uint8_t>& access_unit) {
    std::vector<std::vector<uint8_t>> units;
    for (const auto& unit : lumo_video::split_annexb(access_unit))
        units.emplace_back(unit.begin(), unit.end());
    return units;
}

class Recording : public ::testing::Test {
protected:
    // Encodes 40 pictures with a group of 20 and 90 AAC frames.
    // FixtureHasParameterSetsAndKeyFrames checks these counts before the other tests rely on them.
    static void SetUpTestSuite() {
        media_ = new EncodedMedia;
        record_fixture::encode_video(40, 20, *media_);
        record_fixture::encode_audio(90, *media_);
    }
    static void TearDownTestSuite() { delete media_; }

    std::unique_ptr<lumo_record> make_recorder(const std::string& path) {
        // Passes the fixture's AudioSpecificConfig. Without it the file gets no audio tags at all
        // (see WithoutAnAudioConfigTheFileHoldsVideoOnly).
        return std::make_unique<lumo_record>(path, media_->asc.data(), media_->asc.size());
    }

    // Hands over the whole show: audio about every 23 ms, video every 50 ms, audio first.
    void feed_show(lumo_record& recorder, uint32_t first_stamp = 0) {
        const EncodedMedia& m = *media_;
        size_t a = 0, v = 0;
        while (a < m.audio.size() || v < m.video.size()) {
            // Audio stamps are first_stamp + 23a and video stamps first_stamp + 10 + 50v. Audio
            // goes first when its stamp is not later. For example, audio 0 at 0 comes before video
            // 0 at 10, and audio 20 and video 9 tie at 460, so the audio goes first. The last
            // video is at 1960 and the last audio at 2047.
            const uint32_t audio_stamp = first_stamp + 23 * static_cast<uint32_t>(a);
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

// Owned by the suite: created in SetUpTestSuite and deleted in TearDownTestSuite.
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
    // The three head tags are script data (18), the video sequence header, and the audio sequence
    // header. In the video body, 0x17 marks an AVC key frame and byte 1 = 0 marks the sequence
    // header. In the audio body, byte 1 = 0 marks the AAC sequence header.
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
    // The audio at stamp 0 precedes the first key frame at stamp 10, so it is not written.
    EXPECT_LT(recorder->audio_tags_written(), 90u);  // the first one came before the key frame
    // 2.0 equals 40 pictures at 50 ms each. It is also the span from 10 to 1960 plus one 50 ms
    // picture.
    EXPECT_DOUBLE_EQ(metadata_number(file, "duration"), 2.0);
    // The filesize written in the metadata must match the finished file, so it is only known once
    // the last tag is written.
    EXPECT_DOUBLE_EQ(metadata_number(file, "filesize"), static_cast<double>(file.size));
    // The sequence headers: the parameter sets of the first key frame, the encoder's config.
    EXPECT_EQ(file.tags[1].body,
              lumo_flv::video_sequence_body(media_->sps.data(), media_->sps.size(),
                                            media_->pps.data(), media_->pps.size()));
    EXPECT_EQ(file.tags[2].body,
              lumo_flv::audio_sequence_body(media_->asc.data(), media_->asc.size()));
    // Walks the video tags in file order against the fixture pictures, so a dropped, reordered or
    // altered picture fails here.
    size_t v = 0;
    for (size_t i = 3; i < file.tags.size(); ++i) {
        if (file.tags[i].type != 9)
            continue;
        SCOPED_TRACE(v);
        EXPECT_EQ(length_prefixed_units(file.tags[i].body), annexb_units(media_->video[v++]));
    }

    // ffprobe must find both codecs and count 40 decoded video frames. ffmpeg, at error level,
    // must print nothing while decoding the whole file.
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

TEST_F(Recording, SameKindAndStampIsWrittenOnceAndHighStampsWrap) {
    const std::string path = dir_.file("wrap.flv");
    auto recorder = make_recorder(path);
    const auto& m = *media_;
    // high is 16777216 + 100 = 16777316. The file's stamps come out as 100, 120 and 150: the fed
    // stamps less 2^24.
    const uint32_t high = (1u << 24) + 100;
    recorder->put_frame(m.video[0].data(), m.video[0].size(), high, LUMO_KIND_H264);
    recorder->put_frame(m.audio[0].data(), m.audio[0].size(), high, LUMO_KIND_AUDIO);
    recorder->put_frame(m.audio[1].data(), m.audio[1].size(), high, LUMO_KIND_AUDIO);
    recorder->put_frame(m.audio[2].data(), m.audio[2].size(), high + 20, LUMO_KIND_AUDIO);
    recorder->put_frame(m.video[1].data(), m.video[1].size(), high + 50, LUMO_KIND_H264);
    recorder->put_frame(m.video[2].data(), m.video[2].size(), high + 50, LUMO_KIND_H264);
    recorder->close();
    const FlvFile file = parse_flv(path);
    ASSERT_TRUE(file.whole);
    // The second audio at high and the second video at high + 50 repeat a kind and stamp already
    // given, so both are dropped. The video kept at 150 is video[1], the first handed over.
    ASSERT_EQ(file.tags.size(), 7u);  // three head tags, then video, audio, audio, video
    const struct {
        uint8_t type;
        uint32_t stamp;
    } expected[] = {{9, 100}, {8, 100}, {8, 120}, {9, 150}};
    for (size_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(file.tags[3 + i].type, expected[i].type);
        EXPECT_EQ(file.tags[3 + i].stamp, expected[i].stamp);
    }
    EXPECT_EQ(recorder->audio_tags_written(), 2u);
    EXPECT_EQ(length_prefixed_units(file.tags[6].body), annexb_units(m.video[1]));
    EXPECT_DOUBLE_EQ(metadata_number(file, "duration"), 0.1);
}

// The bare key frame at 0 is not recorded, and the audio at 10 precedes any usable key frame. The
// file starts with video[0] at its own stamp 50, followed by the audio at 60: three head tags plus
// two.
TEST_F(Recording, FileStartsAtTheFirstKeyFrameThatCarriesItsParameterSets) {
    const std::string path = dir_.file("late.flv");
    auto recorder = make_recorder(path);
    const auto& m = *media_;
    // The first key frame without its SPS and PPS cannot start the file.
    std::vector<uint8_t> bare_key;
    // Keeps only the IDR unit behind a fresh four-byte start code and drops the SPS and PPS that
    // video[0] carries.
    for (const auto& unit : annexb_units(m.video[0])) {
        if (lumo_video::nal_type(unit) == lumo_video::kNalTypeIdr) {
            bare_key = {0, 0, 0, 1};
            bare_key.insert(bare_key.end(), unit.begin(), unit.end());
        }
    }
    ASSERT_FALSE(bare_key.empty());
    recorder->put_frame(bare_key.data(), bare_key.size(), 0, LUMO_KIND_H264);
    recorder->put_frame(m.audio[0].data(), m.audio[0].size(), 10, LUMO_KIND_AUDIO);
    recorder->put_frame(m.video[0].data(), m.video[0].size(), 50, LUMO_KIND_H264);
    recorder->put_frame(m.audio[1].data(), m.audio[1].size(), 60, LUMO_KIND_AUDIO);
    recorder->close();
    const FlvFile file = parse_flv(path);
    ASSERT_TRUE(file.whole);
    ASSERT_EQ(file.tags.size(), 5u);
    EXPECT_EQ(file.tags[3].stamp, 50u);
    EXPECT_EQ(length_prefixed_units(file.tags[3].body), annexb_units(m.video[0]));
    EXPECT_EQ(file.tags[4].type, 8);
}

TEST_F(Recording, WithoutAnAudioConfigTheFileHoldsVideoOnly) {
    const std::string path = dir_.file("video-only.flv");
    // A null config with length 0: no type 8 tag at all, not even an audio sequence header. The 40
    // video tags are still written, and ffmpeg decodes the file without errors.
    auto recorder = std::make_unique<lumo_record>(path, nullptr, 0);
    feed_show(*recorder);
    recorder->close();
    const FlvFile file = parse_flv(path);
    ASSERT_TRUE(file.whole);
    for (const FlvTag& tag : file.tags)
        EXPECT_NE(tag.type, 8);
    EXPECT_EQ(recorder->video_tags_written(), 40u);
    EXPECT_EQ(recorder->audio_tags_written(), 0u);
    EXPECT_EQ(
        "", lumo_test::command_output("ffmpeg -nostdin -v error -i '" + path + "' -f null - 2>&1"));
}

// The missing folders are not created, so the recorder never runs. put_frame and close must still
// be callable on it, and no file appears.
TEST_F(Recording, FileThatCannotBeCreatedLeavesTheRecorderIdle) {
    const std::string path = dir_.file("no/such/folder/show.flv");
    auto recorder = make_recorder(path);
    EXPECT_FALSE(recorder->is_running());
    feed_show(*recorder);
    recorder->close();
    EXPECT_FALSE(std::filesystem::exists(path));
    EXPECT_EQ(recorder->video_tags_written(), 0u);
}

// True when a thread of this process with the given name waits inside a pipe write.
bool thread_waits_in_pipe_write(const std::string& name) {
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
        std::ifstream comm(task.path() / "comm");
        std::string line;
        std::getline(comm, line);
        if (line != name)
            continue;
        std::ifstream wchan(task.path() / "wchan");
        std::string where;
        std::getline(wchan, where);
        if (where.find("pipe_write") != std::string::npos)
            return true;
    }
    return false;
}

TEST_F(Recording, AWriterStuckOnAStalledDiskHoldsUpNoFrameHandedOver) {
    // A FIFO with a small buffer that nobody reads stands for a stalled disk: once the buffer is
    // full the writer waits inside its write.
    const std::string path = dir_.file("stalled.flv");
    // Opening a FIFO for writing waits until a reader opens it, so the reader thread starts before
    // the recorder is made.
    ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
    std::promise<void> drain;
    std::thread reader([&, go = drain.get_future()] {
        const int fd = open(path.c_str(), O_RDONLY);
        // Shrinks the pipe buffer to 4096 bytes, so the show fills it quickly. The reader then
        // reads nothing until drain is set.
        fcntl(fd, F_SETPIPE_SZ, 4096);
        go.wait();
        char buffer[4096];
        while (read(fd, buffer, sizeof buffer) > 0) {
        }
        close(fd);
    });
    auto recorder = make_recorder(path);
    ASSERT_TRUE(recorder->is_running());
    feed_show(*recorder);
    const bool writer_stalled =
        lumo_test::wait_until([] { return thread_waits_in_pipe_write("flv-write"); });
    // The queue thread goes on handing frames over while the writer waits.
    auto handed_over = std::async(std::launch::async, [&] {
        const auto& frame = media_->video[1];
        // A 41st video frame at stamp 100000. put_frame must return within 10 seconds while the
        // "flv-write" thread is blocked.
        recorder->put_frame(frame.data(), frame.size(), 100000, LUMO_KIND_H264);
    });
    const bool fed = handed_over.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
    // Unblocks the reader before the waits below, so the writer can finish and close and join
    // return.
    drain.set_value();
    handed_over.wait();
    recorder->close();
    reader.join();
    EXPECT_TRUE(writer_stalled);
    EXPECT_TRUE(fed) << "handing a frame over waited for the stalled writer";
    EXPECT_EQ(recorder->video_tags_written(), 41u);
}

TEST_F(Recording, FullDiskKeepsAPlayableFileUpToItsLastWholeTag) {
    const std::string path = dir_.file("full.flv");
    // 60 KiB. The child sets the limit on itself only, so the parent can read the file afterwards.
    constexpr rlim_t kLimitBytes = 60 * 1024;
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The file-size limit makes writes fail past kLimitBytes, as a full disk does; the
        // recorder keeps SIGXFSZ from ending the process.
        rlimit limit{kLimitBytes, kLimitBytes};
        setrlimit(RLIMIT_FSIZE, &limit);
        auto recorder = make_recorder(path);
        feed_show(*recorder);
        // The child exits 0 only if the recorder stopped by itself after the write error. _exit
        // leaves the process without running the destructors and exit handlers it shares with the
        // parent's test runner.
        const bool stopped = lumo_test::wait_until([&] { return !recorder->is_running(); });
        recorder->close();
        _exit(stopped ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_EQ(WEXITSTATUS(status), 0) << "the recorder did not stop on the write error";

    const FlvFile file = parse_flv(path);
    // The file must end on a whole tag and stay within the limit, with filesize metadata equal to
    // its real size.
    EXPECT_TRUE(file.whole);
    EXPECT_LE(file.size, kLimitBytes);
    ASSERT_GT(file.tags.size(), 3u);
    EXPECT_DOUBLE_EQ(metadata_number(file, "filesize"), static_cast<double>(file.size));
    size_t video_tags = 0;
    for (const FlvTag& tag : file.tags)
        video_tags += tag.type == 9;
    // video_tags includes the sequence header, which is also type 9. Each remaining picture adds
    // 50 ms: for example, 12 type-9 tags give 0.55.
    EXPECT_DOUBLE_EQ(metadata_number(file, "duration"), 0.05 * static_cast<double>(video_tags - 1));
    const std::string errors =
        lumo_test::command_output("ffmpeg -nostdin -v error -i '" + path + "' -f null - 2>&1");
    EXPECT_EQ(errors, "");
}

}  // namespace
