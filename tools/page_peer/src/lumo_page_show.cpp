/*
 * Runs a whole page session against the service. open logs in on the login connection and
 * registers one connection per media channel plus one for lyrics, then starts a reader thread for
 * each and a login_reader thread. Each reader writes its frames to a file under out_dir_.
 * login_reader passes every login message to on_login_message, which answers media resets itself
 * and queues all other messages for request to match by msg_id. send_lock_ serializes writes on
 * the login connection, and replies_lock_ guards the queued replies and resets. start and stop
 * work only after open has succeeded, since their replies arrive through login_reader.
 */
#include "lumo_page_show.h"

#include <arpa/inet.h>

#include <chrono>
#include <cstdio>
#include <thread>

#include "lumo_media_framing.h"
#include "lumo_page_codec.h"

namespace {

// Poll slice, so each thread rechecks running_ at least every 100 ms.
constexpr int FRAME_WAIT_MS = 100;
// readers_ holds the video readers first, then the audio readers, then the lyric reader; open and
// the frame getters index by this order.
constexpr int VIDEO_READERS = 3;
constexpr int AUDIO_READERS = 3;

}  // namespace

// One media connection and the thread that writes its frames to a file.
class lumo_page_show::reader final : private _lumo_thread_base {
public:
    reader(int kind, std::string path) : kind_(kind), path_(std::move(path)) {}
    ~reader() override { stop(); }

    lumo_page_client& client() { return client_; }
    // running_ is set before the thread starts so that run does not exit at once; a failed fopen
    // returns -1 with no thread.
    int start() {
        file_ = std::fopen(path_.c_str(), kind_ == LUMO_SENDER_LYRIC ? "w" : "wb");
        if (file_ == nullptr)
            return -1;
        running_ = true;
        return thread_.start(this, "page-reader");
    }
    // The file and socket are closed only after thread_.stop, because run reads from the socket
    // and writes to the file.
    void stop() {
        running_ = false;
        thread_.stop();
        if (file_ != nullptr)
            std::fclose(file_);
        file_ = nullptr;
        client_.close();
    }
    uint64_t frames() const { return frames_; }
    uint64_t malformed() const { return malformed_; }

private:
    // A refused frame adds to malformed_. The loop ends only when the socket is readable and a
    // peek sees an orderly close, so time-outs simply loop again.
    int run() override {
        lumo_page_frame frame;
        while (running_) {
            if (!client_.read_frame(kind_, frame, FRAME_WAIT_MS)) {
                malformed_ += frame.malformed ? 1 : 0;
                if (!client_.silent_for(0) && client_.closed_by_service(0))
                    break;
                continue;
            }
            write(frame);
            ++frames_;
        }
        return 0;
    }
    // A lyric becomes one line: the stamp, a tab, then the text, limited to the payload length
    // because it has no terminating zero. Flushing after each frame keeps the file current during
    // the session.
    void write(const lumo_page_frame& frame) {
        if (kind_ == LUMO_SENDER_LYRIC) {
            std::fprintf(file_, "%u\t%.*s\n", frame.stamp, static_cast<int>(frame.data.size()),
                         reinterpret_cast<const char*>(frame.data.data()));
        } else if (!frame.data.empty()) {
            std::fwrite(frame.data.data(), 1, frame.data.size(), file_);
        }
        std::fflush(file_);
    }

    const int kind_;
    const std::string path_;
    lumo_page_client client_;
    lumo_thread_base thread_;
    std::atomic<bool> running_{false};
    // Atomic because the main thread reads the counters while run updates them.
    std::atomic<uint64_t> frames_{0};
    std::atomic<uint64_t> malformed_{0};
    std::FILE* file_ = nullptr;
};

// Reads every message the service writes on the login connection.
class lumo_page_show::login_reader final : private _lumo_thread_base {
public:
    explicit login_reader(lumo_page_show& show) : show_(show) {}
    ~login_reader() override { stop(); }
    int start() {
        running_ = true;
        return thread_.start(this, "page-login");
    }
    void stop() {
        running_ = false;
        thread_.stop();
    }

private:
    // Reads on the show's already logged-in connection; failed reads are retried unless the
    // service has closed it.
    int run() override {
        lumo_page_client& client = show_.login_;
        lumo_page_reply message;
        while (running_) {
            if (client.read_message(message, FRAME_WAIT_MS)) {
                show_.on_login_message(message);
            } else if (!client.silent_for(0) && client.closed_by_service(0)) {
                break;
            }
        }
        return 0;
    }

    lumo_page_show& show_;
    lumo_thread_base thread_;
    std::atomic<bool> running_{false};
};

lumo_page_show::lumo_page_show(uint16_t port, std::string out_dir)
    : port_(port), out_dir_(std::move(out_dir)) {}

lumo_page_show::~lumo_page_show() {
    close();
}

// Records the failed step for error() and returns open's error code.
int lumo_page_show::fail(const std::string& step) {
    error_ = step;
    return -1;
}

// Steps run strictly in order: policy, login, channel registration, then the threads. Any failure
// returns at once and leaves what is open for close or the destructor.
int lumo_page_show::open(const char* vmt_ip, uint32_t send_port, uint32_t receive_port) {
    std::string policy;
    if (login_.connect(port_) != 0)
        return fail("connect");
    if (login_.request_policy(policy) != 0)
        return fail("policy");
    lumo_page_reply reply;
    tLUMO_WEB_LOGIN login = lumo_page_client::make_login(vmt_ip, 0);
    login.s_port = send_port;
    login.r_port = receive_port;
    // The login counts only if the next message read carries LUMO_STATUS_OK.
    if (!login_.login(login, reply) || reply.head.status != LUMO_STATUS_OK) {
        return fail("login");
    }
    for (int n = 1; n <= VIDEO_READERS; ++n) {
        readers_.push_back(std::make_unique<reader>(
            LUMO_SENDER_VIDEO, out_dir_ + "/video" + std::to_string(n) + ".h264"));
    }
    for (int n = 1; n <= AUDIO_READERS; ++n) {
        readers_.push_back(std::make_unique<reader>(
            LUMO_SENDER_AUDIO, out_dir_ + "/audio" + std::to_string(n) + ".aac"));
    }
    readers_.push_back(std::make_unique<reader>(LUMO_SENDER_LYRIC, out_dir_ + "/lyrics.txt"));

    // Registration order of the page: video 1, audio 1, video 2, audio 2, video 3, audio 3.
    for (int n = 0; n < 3; ++n) {
        for (int audio = 0; audio < 2; ++audio) {
            // With VIDEO_READERS 3, audio 0 picks readers_[n] (video n+1) and audio 1 picks
            // readers_[3+n] (audio n+1).
            reader& channel = *readers_[audio * VIDEO_READERS + n];
            // IDs run consecutively: n=1, audio=1 gives LUMO_WEB_VIDEO1_OPEN + 3, the audio 2
            // channel.
            const uint32_t msg_id = LUMO_WEB_VIDEO1_OPEN + 2 * n + audio;
            // The answer is read on the channel's own connection before its thread exists, and its
            // contents are not checked.
            if (channel.client().connect(port_) != 0 || !channel.client().request(msg_id, reply)) {
                return fail("channel " + std::to_string(msg_id));
            }
        }
    }
    reader& lyrics = *readers_.back();
    // The lyric receiver registers without waiting for an answer.
    if (lyrics.client().connect(port_) != 0 ||
        lyrics.client().send_message(LUMO_WEB_INFO_OPEN) != 0) {
        return fail("lyric receiver");
    }
    // Threads start only after every registration, so no thread reads a connection that open is
    // still using.
    for (auto& one : readers_) {
        if (one->start() != 0)
            return fail("output file in " + out_dir_);
    }
    // Until here open reads login replies directly; from here on, only this thread reads login_.
    login_reader_ = std::make_unique<login_reader>(*this);
    if (login_reader_->start() != 0)
        return fail("login reader");
    return 0;
}

// Serializes writes, because request's caller and login_reader, when it echoes resets, can send at
// the same time.
int lumo_page_show::send_on_login(uint32_t msg_id, const void* payload, size_t length) {
    std::lock_guard<std::mutex> guard(send_lock_);
    return login_.send_message(msg_id, payload, length);
}

// Runs on the login_reader thread. A reset that decodes is recorded and echoed back with the same
// payload, and it is never queued. Every other message, including a reset that fails to decode, is
// queued and wakes request.
void lumo_page_show::on_login_message(const lumo_page_reply& message) {
    tLUMO_WEB_MEDIA_RESET reset{};
    if (message.head.msg_id == LUMO_WEB_MEDIA_RESET &&
        lumo_decode_media_reset(message.payload.data(), message.payload.size(), reset)) {
        {
            std::lock_guard<std::mutex> guard(replies_lock_);
            resets_.push_back(reset);
        }
        // The page restarts the stream and confirms with its own reset of the same channel.
        send_on_login(LUMO_WEB_MEDIA_RESET, message.payload.data(), message.payload.size());
        return;
    }
    std::lock_guard<std::mutex> guard(replies_lock_);
    replies_.push_back(message);
    reply_arrived_.notify_all();
}

// Waits up to five seconds for a queued message with the same msg_id and takes the first one
// found. Other queued messages stay for later requests; a failed send or time-out gives false.
bool lumo_page_show::request(uint32_t msg_id, lumo_page_reply& reply, const void* payload,
                             size_t length) {
    constexpr auto kReplyWait = std::chrono::seconds(5);
    if (send_on_login(msg_id, payload, length) != 0)
        return false;
    std::unique_lock<std::mutex> guard(replies_lock_);
    const auto match = [&] {
        for (auto it = replies_.begin(); it != replies_.end(); ++it) {
            if (it->head.msg_id == msg_id) {
                reply = std::move(*it);
                replies_.erase(it);
                return true;
            }
        }
        return false;
    };
    // The predicate is checked before waiting, so a reply queued before this point is still found.
    return reply_arrived_.wait_for(guard, kReplyWait, match);
}

// A copy taken under replies_lock_, so it does not change as login_reader adds more.
std::vector<tLUMO_WEB_MEDIA_RESET> lumo_page_show::media_resets() {
    std::lock_guard<std::mutex> guard(replies_lock_);
    return resets_;
}

uint64_t lumo_page_show::malformed_frames() const {
    uint64_t count = 0;
    for (const auto& one : readers_)
        count += one->malformed();
    return count;
}

// The role goes in network byte order. Requests repeat 500 ms apart until a reply has status 1 or
// the last attempt. It returns that status, or -1 on a failed request or when attempts is 0. With
// 40 attempts, the pauses add up to 19.5 s.
int lumo_page_show::start(uint32_t role, int attempts) {
    const uint32_t wire_role = htonl(role);
    for (int attempt = 0; attempt < attempts; ++attempt) {
        if (attempt > 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(500));
        lumo_page_reply reply;
        if (!request(LUMO_WEB_START_PLAY, reply, &wire_role, sizeof wire_role))
            return -1;
        if (reply.head.status == 1 || attempt + 1 == attempts)
            return static_cast<int>(reply.head.status);
    }
    return -1;
}

int lumo_page_show::stop() {
    lumo_page_reply reply;
    if (!request(LUMO_WEB_STOP_PLAY, reply))
        return -1;
    return static_cast<int>(reply.head.status);
}

// The logout goes out first; the readers and login_reader are destroyed next, which stops their
// threads, and login_ is closed only once its reader has stopped.
void lumo_page_show::close() {
    if (login_.connected())
        send_on_login(LUMO_WEB_LOGOUT);
    readers_.clear();
    login_reader_.reset();
    login_.close();
}

uint64_t lumo_page_show::video_frames(int channel) const {
    return channel < static_cast<int>(readers_.size()) ? readers_[channel]->frames() : 0;
}

// Audio readers follow the three video readers, so channel 0 is readers_[3].
uint64_t lumo_page_show::audio_frames(int channel) const {
    const size_t index = VIDEO_READERS + static_cast<size_t>(channel);
    return index < readers_.size() ? readers_[index]->frames() : 0;
}

uint64_t lumo_page_show::lyric_lines() const {
    // Counts only when all seven readers exist, since otherwise back() is not the lyric reader.
    return readers_.size() == VIDEO_READERS + AUDIO_READERS + 1 ? readers_.back()->frames() : 0;
}
