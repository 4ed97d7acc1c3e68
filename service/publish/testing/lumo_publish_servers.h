// Publish servers for tests, each a real program started on a free loopback port: nginx with
// the RTMP module (recording every published stream) and an SRT listener (srt-live-transmit
// writing what it receives into a file). Plus ffprobe/ffmpeg checks of what they received.
#pragma once

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "lumo_pattern_frames.h"
#include "lumo_test_support.h"

extern char** environ;

namespace lumo_test {

// A program started without a shell, its output into files; killed when dropped.
class ChildProcess {
public:
    ChildProcess() = default;
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;
    ~ChildProcess() { end(SIGKILL); }

    bool start(const std::vector<std::string>& args, const std::string& out_path,
               const std::string& err_path) {
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, out_path.c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, err_path.c_str(),
                                         O_WRONLY | O_CREAT | O_APPEND, 0644);
        std::vector<char*> argv;
        for (const auto& arg : args)
            argv.push_back(const_cast<char*>(arg.c_str()));
        argv.push_back(nullptr);
        const int rc = posix_spawnp(&pid_, argv[0], &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        if (rc != 0)
            pid_ = -1;
        return rc == 0;
    }
    // Sends the signal and waits for the end.
    void end(int signal_number) {
        if (pid_ <= 0)
            return;
        kill(pid_, signal_number);
        int status = 0;
        waitpid(pid_, &status, 0);
        pid_ = -1;
    }
    bool running() const { return pid_ > 0 && waitpid(pid_, nullptr, WNOHANG) == 0; }

private:
    pid_t pid_ = -1;
};

// True when something listens on the loopback TCP port.
inline bool tcp_listening(uint16_t port) {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    const bool open = connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    close(fd);
    return open;
}

// True when a UDP socket is bound to the port (from /proc/net/udp).
inline bool udp_bound(uint16_t port) {
    std::ifstream table("/proc/net/udp");
    std::string line;
    char wanted[8];
    std::snprintf(wanted, sizeof wanted, ":%04X", port);
    std::getline(table, line);
    while (std::getline(table, line)) {
        std::istringstream fields(line);
        std::string slot, local;
        fields >> slot >> local;
        if (local.size() >= 5 && local.compare(local.size() - 5, 5, wanted) == 0)
            return true;
    }
    return false;
}

// A loopback port free for UDP: a free TCP port that no UDP socket holds either.
inline uint16_t free_udp_port() {
    uint16_t port = closed_port();
    while (udp_bound(port))
        port = closed_port();
    return port;
}

inline std::vector<std::filesystem::path> files_in(const std::filesystem::path& dir,
                                                   const std::string& extension) {
    std::vector<std::filesystem::path> files;
    std::error_code ignored;
    for (const auto& entry : std::filesystem::directory_iterator(dir, ignored)) {
        if (entry.path().extension() == extension)
            files.push_back(entry.path());
    }
    std::sort(files.begin(), files.end(), [](const auto& a, const auto& b) {
        return std::filesystem::last_write_time(a) < std::filesystem::last_write_time(b);
    });
    return files;
}

// nginx with the RTMP module: application "live" on 127.0.0.1:port(), every published stream
// recorded into recordings/ (one file per publishing connection). Runs as the current user in
// one process, in the foreground, with its files in the given folder.
class RtmpServer {
public:
    explicit RtmpServer(const std::filesystem::path& dir)
        : dir_(dir), recordings_(dir / "recordings"), port_(closed_port()) {
        std::filesystem::create_directories(recordings_);
        std::ofstream config(dir_ / "nginx.conf");
        config << "load_module /usr/lib/nginx/modules/ngx_rtmp_module.so;\n"
               << "daemon off;\nmaster_process off;\n"
               << "pid " << (dir_ / "nginx.pid").string() << ";\n"
               << "error_log " << (dir_ / "error.log").string() << " info;\n"
               << "events { worker_connections 64; }\n"
               << "rtmp { server { listen 127.0.0.1:" << port_ << ";\n"
               << "  application live { live on; record all; record_unique on;\n"
               << "    record_path " << recordings_.string() << "; } } }\n";
    }
    // Starts nginx and waits until it listens.
    bool start() {
        if (!process_.start({"nginx", "-p", dir_.string(), "-e", (dir_ / "error.log").string(),
                             "-c", (dir_ / "nginx.conf").string()},
                            (dir_ / "nginx.out").string(), (dir_ / "nginx.out").string())) {
            return false;
        }
        return wait_until([this] { return tcp_listening(port_) || !process_.running(); }) &&
               process_.running();
    }
    void kill_now() { process_.end(SIGKILL); }
    // Ends nginx as its operator would: open recordings are closed.
    void stop() { process_.end(SIGQUIT); }
    uint16_t port() const { return port_; }
    std::string url(const std::string& key) const {
        return "rtmp://127.0.0.1:" + std::to_string(port_) + "/live/" + key;
    }
    std::vector<std::filesystem::path> recordings() const { return files_in(recordings_, ".flv"); }
    std::string log() const { return read_text(dir_ / "error.log"); }

private:
    static std::string read_text(const std::filesystem::path& path) {
        std::ifstream file(path);
        return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    }

    const std::filesystem::path dir_;
    const std::filesystem::path recordings_;
    const uint16_t port_;
    ChildProcess process_;
};

// srt-live-transmit listening on 127.0.0.1:port(); each start writes what it receives into a
// new file received-N.ts.
class SrtListener {
public:
    explicit SrtListener(const std::filesystem::path& dir) : dir_(dir), port_(free_udp_port()) {}
    bool start() {
        const std::string out = (dir_ / ("received-" + std::to_string(starts_++) + ".ts")).string();
        if (!process_.start(
                {"srt-live-transmit", "-q",
                 "srt://127.0.0.1:" + std::to_string(port_) + "?mode=listener", "file://con"},
                out, (dir_ / "srt.err").string())) {
            return false;
        }
        return wait_until([this] { return udp_bound(port_) || !process_.running(); }) &&
               process_.running();
    }
    void kill_now() { process_.end(SIGKILL); }
    // Ends the listener cleanly: what it received is in its file.
    void stop() { process_.end(SIGINT); }
    std::string url(const std::string& key) const {
        return "srt://127.0.0.1:" + std::to_string(port_) + "?streamid=" + key;
    }
    std::vector<std::filesystem::path> recordings() const { return files_in(dir_, ".ts"); }

private:
    const std::filesystem::path dir_;
    const uint16_t port_;
    int starts_ = 0;
    ChildProcess process_;
};

// What ffprobe and ffmpeg say about a received stream.
struct ReceivedStream {
    std::string video_codec;
    int width = 0;
    int height = 0;
    std::string audio_codec;
    int video_frames = 0;
    double video_duration_s = 0;  // first to last video timestamp plus one frame interval
    std::string decode_errors;    // ffprobe's error output when decoding it all
};

inline ReceivedStream probe_received(const std::filesystem::path& file) {
    ReceivedStream stream;
    const std::string quoted = "'" + file.string() + "'";
    std::istringstream streams(command_output(
        "ffprobe -v error -show_entries stream=codec_type,codec_name,width,height -of csv=p=0 " +
        quoted));
    std::string line;
    while (std::getline(streams, line)) {
        char name[32] = {};
        int width = 0, height = 0;
        if (std::sscanf(line.c_str(), "%31[^,],video,%d,%d", name, &width, &height) == 3) {
            stream.video_codec = name;
            stream.width = width;
            stream.height = height;
        } else if (line.find(",audio") != std::string::npos) {
            stream.audio_codec = line.substr(0, line.find(','));
        }
    }
    std::istringstream stamps(command_output(
        "ffprobe -v error -select_streams v -show_entries packet=pts_time -of csv=p=0 " + quoted));
    double first = -1, last = -1;
    while (std::getline(stamps, line)) {
        const double stamp = std::atof(line.c_str());
        if (first < 0)
            first = stamp;
        last = std::max(last, stamp);
        ++stream.video_frames;
    }
    if (stream.video_frames > 1)
        stream.video_duration_s = (last - first) * stream.video_frames / (stream.video_frames - 1);
    stream.decode_errors = command_output(
        "ffprobe -v error -count_frames -show_entries stream=nb_read_frames "
        "-of csv=p=0 " +
        quoted + " 2>&1 >/dev/null");
    return stream;
}

// "" when a stream received from a show of the test-pattern camera is H.264 480x360 with AAC,
// decodes without an error message and its pictures follow one another; else the first fault.
inline std::string received_show_faults(const std::filesystem::path& file) {
    const ReceivedStream stream = probe_received(file);
    if (stream.video_codec != "h264" || stream.width != 480 || stream.height != 360)
        return "video is " + stream.video_codec + " " + std::to_string(stream.width) + "x" +
               std::to_string(stream.height);
    if (stream.audio_codec != "aac")
        return "audio is '" + stream.audio_codec + "'";
    if (!stream.decode_errors.empty())
        return "decoding: " + stream.decode_errors;
    const std::vector<int> numbers = decoded_pattern_numbers(file.string(), 480, 360);
    if (numbers.size() < 20)
        return std::to_string(numbers.size()) + " pictures decoded";
    return first_break_in_numbers(numbers);
}

}  // namespace lumo_test
