// lumo_show publishing to real servers on loopback: nginx with the RTMP module and an SRT
// listener, each started by the test. What they received is checked from outside with ffprobe
// and ffmpeg against the show's own recording.
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "lumo_flv_reader.h"
#include "lumo_pattern_frames.h"
#include "lumo_publish_servers.h"
#include "lumo_test_support.h"
#include "lumo_test_tone.h"
#include "lumo_wav_writer.h"

namespace {

// Each publish URL carries this key, and expect_no_key_in_logs searches the show's output and log
// for it, so any occurrence there means the key was printed.
constexpr const char* kKey = "s3cr3t-stream-key";

std::string show_program() {
    // The show is looked for beside the running test binary, found through /proc/self/exe, so the
    // working directory does not matter.
    return (std::filesystem::read_symlink("/proc/self/exe").parent_path() / "lumo_show").string();
}

std::string read_file(const std::string& path) {
    // A missing file yields an empty string, which expect_no_key_in_logs rejects with its
    // non-empty check.
    std::ifstream file(path);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

// lumo_show as a child process whose standard output the test reads while it runs.
class ShowProcess {
public:
    // SIGKILL and reaping keep a failed assertion from leaving the show running; wait_exit sets
    // pid_ to -1, so a show already reaped is not signalled again.
    ~ShowProcess() {
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        if (out_ >= 0)
            close(out_);
    }
    // Returns true once fork succeeds, even if execv later fails; such a child exits with 127,
    // which wait_exit reports.
    bool start(const std::vector<std::string>& args) {
        int pipe_fds[2];
        if (pipe(pipe_fds) != 0)
            return false;
        std::vector<char*> argv;
        const std::string program = show_program();
        argv.push_back(const_cast<char*>(program.c_str()));
        for (const auto& arg : args)
            argv.push_back(const_cast<char*>(arg.c_str()));
        argv.push_back(nullptr);
        pid_ = fork();
        if (pid_ == 0) {
            // Only standard output goes to the pipe; standard error stays with the test's own.
            dup2(pipe_fds[1], STDOUT_FILENO);
            close(pipe_fds[0]);
            close(pipe_fds[1]);
            execv(argv[0], argv.data());
            // _exit keeps a child whose execv failed from running the rest of the test process.
            _exit(127);
        }
        // The parent must drop its write end, or the pipe would never report end of file after the
        // show exits and the drain in wait_exit would only stop on the 50 ms poll time-out.
        close(pipe_fds[1]);
        out_ = pipe_fds[0];
        return pid_ > 0;
    }
    // Reads what is there; true when something came.
    bool read_some() {
        pollfd waiting{out_, POLLIN, 0};
        char buffer[1024];
        // Waits at most 50 ms, so each wait_until round stays short; false on time-out, error or
        // end of file (read returns 0).
        if (poll(&waiting, 1, 50) != 1)
            return false;
        const ssize_t got = read(out_, buffer, sizeof buffer);
        if (got > 0)
            output_.append(buffer, static_cast<size_t>(got));
        return got > 0;
    }
    // Waits until the output holds text count times.
    bool wait_for(const std::string& text, int count = 1) {
        // Each round reads once and counts in everything gathered so far, giving up after 60 s.
        return lumo_test::wait_until(
            [&] {
                read_some();
                return occurrences(text) >= count;
            },
            std::chrono::seconds(60));
    }
    int occurrences(const std::string& text) const {
        int found = 0;
        // Searching again from at + 1 counts overlapping matches: "aa" in "aaa" counts 2.
        for (size_t at = output_.find(text); at != std::string::npos;
             at = output_.find(text, at + 1)) {
            ++found;
        }
        return found;
    }
    // Interrupts the show and returns its exit code.
    int interrupt() {
        // SIGINT, not SIGKILL, so the show can shut down and report its own exit code.
        kill(pid_, SIGINT);
        return wait_exit();
    }
    // Waits for the show to end by itself and returns its exit code.
    int wait_exit() {
        int status = 0;
        // After the child is reaped, the loop drains what it wrote before exiting; a show ended by
        // a signal gives -1.
        waitpid(pid_, &status, 0);
        pid_ = -1;
        while (read_some()) {
        }
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    const std::string& output() const { return output_; }

private:
    pid_t pid_ = -1;
    int out_ = -1;
    // Everything ever read accumulates here and is never cleared, so counts such as
    // wait_for("state=live", 2) include earlier states.
    std::string output_;
};

class ShowPublish : public ::testing::Test {
protected:
    void SetUp() override {
        // Skipping in SetUp skips the test body as well.
        if (!std::filesystem::exists(show_program()))
            GTEST_SKIP() << "lumo_show is not built";
        data_ = dir_.path() / "data";
        servers_ = dir_.path() / "servers";
        std::filesystem::create_directories(data_);
        std::filesystem::create_directories(servers_);
        // The show child inherits these variables, since execv passes the current environment; the
        // log and publish.ini are read and written under data_.
        setenv("LUMO_DATA_HOME", data_.c_str(), 1);
        setenv("LUMO_PAGE_PORT", "0", 1);
        setenv("LUMO_LAUNCHER_PORT", "1", 1);
        setenv("LUMO_LAUNCHER_PATH", dir_.file("no-launcher").c_str(), 1);
        setenv("LUMO_PLAYBACK_DEVICE", "null", 1);
        wav_ = dir_.file("tone.wav");
        // The WAV is the --mic input start_show passes.
        lumo_test::write_file(wav_, lumo_test::make_wav(lumo_test::tone(2 * 44100, 440, 8000)));
    }

    // Starts a show that publishes to the URL (seconds 0: until interrupted), with a recording
    // when asked for.
    bool start_show(ShowProcess& show, const std::string& url, int seconds, bool record) {
        std::vector<std::string> args = {"--camera", "test", "--mic", wav_, "--publish", url};
        if (record) {
            args.push_back("--record");
            args.push_back(recording());
        }
        // With seconds 0 no --seconds is passed, and the show runs until interrupt().
        if (seconds > 0) {
            args.push_back("--seconds");
            args.push_back(std::to_string(seconds));
        }
        return show.start(args);
    }

    // Valid only for shows started with record true, since only then is it passed to --record.
    std::string recording() const { return dir_.file("show.flv"); }

    // Checks a received stream against the show's recording (which starts on the same key
    // frame): a whole show (see received_show_faults) with the recording's pictures and
    // duration within 5 %.
    void expect_whole_show(const std::filesystem::path& received) {
        SCOPED_TRACE(received.string());
        EXPECT_EQ("", lumo_test::received_show_faults(received));
        // The ASSERT_GT below keeps two empty decodes from passing as equal.
        const std::vector<int> sent = lumo_test::decoded_pattern_numbers(recording(), 480, 360);
        const std::vector<int> got =
            lumo_test::decoded_pattern_numbers(received.string(), 480, 360);
        ASSERT_GT(sent.size(), 20u);
        // 5 % of the sent count: 200 sent pictures allow 190 to 210 received.
        EXPECT_NEAR(static_cast<double>(got.size()), static_cast<double>(sent.size()),
                    0.05 * static_cast<double>(sent.size()));
        const double recorded_s = lumo_test::probe_received(recording()).video_duration_s;
        // An 8.0 s recording allows a received duration of 7.6 s to 8.4 s.
        EXPECT_NEAR(lumo_test::probe_received(received).video_duration_s, recorded_s,
                    0.05 * recorded_s);
    }

    void expect_no_key_in_logs(const std::string& output) {
        EXPECT_EQ(std::string::npos, output.find(kKey)) << output;
        const std::string log = read_file((data_ / "halvorn.log").string());
        // A non-empty log shows the key search below actually looked at something.
        EXPECT_FALSE(log.empty());
        EXPECT_EQ(std::string::npos, log.find(kKey));
    }

    lumo_test::TempDir dir_;
    std::filesystem::path data_;
    std::filesystem::path servers_;
    std::string wav_;
};

}  // namespace

TEST_F(ShowPublish, ShowReachesAnRtmpServerWhole) {
    lumo_test::RtmpServer server(servers_);
    ASSERT_TRUE(server.start()) << server.log();
    ShowProcess show;
    // An 8 s show with a recording, so wait_exit below returns on its own.
    ASSERT_TRUE(start_show(show, server.url(kKey), 8, true));
    EXPECT_TRUE(show.wait_for("state=live")) << show.output();
    EXPECT_EQ(0, show.wait_exit()) << show.output();
    EXPECT_EQ(1, show.occurrences("state=stopped")) << show.output();
    // The URL must appear with the key replaced by asterisks.
    EXPECT_NE(std::string::npos, show.output().find("url=" + server.url("****"))) << show.output();
    server.stop();
    expect_no_key_in_logs(show.output());
    const auto received = server.recordings();
    // One recording means the show connected once and never reconnected.
    ASSERT_EQ(1u, received.size()) << server.log();
    expect_whole_show(received[0]);
}

TEST_F(ShowPublish, ShowReachesAnSrtListenerWhole) {
    lumo_test::SrtListener listener(servers_);
    ASSERT_TRUE(listener.start());
    ShowProcess show;
    ASSERT_TRUE(start_show(show, listener.url(kKey), 8, true));
    EXPECT_TRUE(show.wait_for("state=live")) << show.output();
    EXPECT_EQ(0, show.wait_exit()) << show.output();
    listener.stop();
    expect_no_key_in_logs(show.output());
    const auto received = listener.recordings();
    ASSERT_EQ(1u, received.size());
    expect_whole_show(received[0]);
}

TEST_F(ShowPublish, KilledServerIsReconnectedWhileTheShowAndTheRecordingGoOn) {
    lumo_test::RtmpServer server(servers_);
    ASSERT_TRUE(server.start()) << server.log();
    ShowProcess show;
    // Seconds 0: the show runs until interrupt(), across the server's death.
    ASSERT_TRUE(start_show(show, server.url(kKey), 0, true));
    ASSERT_TRUE(show.wait_for("state=live")) << show.output();
    // Some seconds reach the server, then it dies mid-show.
    ASSERT_TRUE(lumo_test::wait_until([&] {
        show.read_some();
        const auto files = server.recordings();
        // 100 * 1024 = 102400 bytes; file_size runs only once a file exists.
        return !files.empty() && std::filesystem::file_size(files[0]) > 100 * 1024;
    }));
    server.kill_now();
    EXPECT_TRUE(show.wait_for("state=retrying")) << show.output();
    // The same server object is restarted on its port, so the show's retries can reach it.
    ASSERT_TRUE(server.start()) << server.log();
    // Count 2, since the first live state is still in the output.
    EXPECT_TRUE(show.wait_for("state=live", 2)) << show.output();
    ASSERT_TRUE(lumo_test::wait_until([&] {
        show.read_some();
        const auto files = server.recordings();
        // The second file exists only after a new connection, so this waits until the reconnection
        // carries media too.
        return files.size() == 2 && std::filesystem::file_size(files[1]) > 100 * 1024;
    })) << show.output();
    EXPECT_EQ(0, show.interrupt()) << show.output();
    server.stop();
    expect_no_key_in_logs(show.output());
    // The show never stopped: its recording holds every picture, one after the other.
    EXPECT_EQ("", lumo_test::recorded_show_faults(recording()));
    // The second connection started on a key frame and decodes whole.
    const auto received = server.recordings();
    ASSERT_EQ(2u, received.size());
    EXPECT_EQ("", lumo_test::received_show_faults(received[1]));
}

TEST_F(ShowPublish, SavedTargetsArePublished) {
    lumo_test::RtmpServer server(servers_);
    ASSERT_TRUE(server.start()) << server.log();
    {
        std::ofstream saved(data_ / "publish.ini");
        // The URL and the key are stored apart; the show must join them to publish.
        saved << "[target]\nurl=rtmp://127.0.0.1:" << server.port() << "/live\nkey=" << kKey
              << "\n";
    }
    ShowProcess show;
    ASSERT_TRUE(
        show.start({"--camera", "test", "--mic", "silent", "--publish-saved", "--seconds", "3"}));
    EXPECT_TRUE(show.wait_for("state=live")) << show.output();
    EXPECT_EQ(0, show.wait_exit()) << show.output();
    server.stop();
    expect_no_key_in_logs(show.output());
    const auto received = server.recordings();
    ASSERT_EQ(1u, received.size());
    // The server names its recordings after the stream, so the key in the name shows it was used
    // as the stream name.
    EXPECT_NE(std::string::npos, received[0].filename().string().find(kKey));
    EXPECT_GT(lumo_test::decoded_pattern_numbers(received[0].string(), 480, 360).size(), 10u);
}

TEST_F(ShowPublish, UnusableTargetsAreRefusedAndTheShowDoesNotStart) {
    // A wrong scheme, a file URL and an RTMP URL without a host.
    const char* cases[] = {"http://127.0.0.1/live/key", "file:///etc/passwd", "rtmp:///live"};
    for (const char* url : cases) {
        SCOPED_TRACE(url);
        // A new process per case; the previous one is reaped by wait_exit and destroyed at the end
        // of its iteration.
        ShowProcess show;
        ASSERT_TRUE(show.start(
            {"--camera", "test", "--mic", "silent", "--publish", url, "--seconds", "1"}));
        EXPECT_NE(0, show.wait_exit()) << show.output();
        // Neither a running message nor a publish status line may appear, showing the show stopped
        // before it began.
        EXPECT_EQ(0, show.occurrences("running for")) << show.output();
        EXPECT_EQ(0, show.occurrences("LUMO_UI_PUBLISH_STATUS")) << show.output();
    }
}

TEST_F(ShowPublish, NoServerMeansRetryingWhileTheShowGoesOn) {
    const std::string url =
        "rtmp://127.0.0.1:" + std::to_string(lumo_test::closed_port()) + "/live/" + kKey;
    ShowProcess show;
    ASSERT_TRUE(start_show(show, url, 0, true));
    // Two retrying states show the retry repeats rather than giving up after one failure.
    EXPECT_TRUE(show.wait_for("state=retrying", 2)) << show.output();
    EXPECT_EQ(0, show.interrupt()) << show.output();
    EXPECT_NE(std::string::npos, show.output().find("error=\"connect")) << show.output();
    expect_no_key_in_logs(show.output());
    EXPECT_EQ("", lumo_test::recorded_show_faults(recording()));
}
