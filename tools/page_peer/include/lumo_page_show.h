// A whole page session, as the live-room page runs it: login connection, six channel
// connections and the lyric receiver, start and stop of sending, a reader thread on the login
// connection that answers each LUMO_WEB_MEDIA_RESET of the service with the page's own and
// hands replies to the requests, and one reader thread per media connection that writes what
// arrives to files in an output folder:
//   video<n>.h264  the H.264 access units of video channel n, as an elementary stream
//   audio<n>.aac   the AAC frames of audio channel n, back to back
//   lyrics.txt     one line per lyric line: "<stamp>\t<text>"
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "lumo_page_client.h"
#include "lumo_thread.h"

class lumo_page_show {
public:
    lumo_page_show(uint16_t port, std::string out_dir);
    ~lumo_page_show();
    lumo_page_show(const lumo_page_show&) = delete;
    lumo_page_show& operator=(const lumo_page_show&) = delete;

    // Policy, login, the six channel registrations and the lyric receiver; starts the readers.
    // 0, or -1 with the failing step in error(). The lyric receiver gets no reply, so the
    // service may take it on a little after open returns. The login names the media server
    // vmt_ip with its send and receive ports.
    int open(const char* vmt_ip, uint32_t send_port = 9100, uint32_t receive_port = 9101);
    // LUMO_WEB_START_PLAY for the role, asked again every 500 ms up to attempts times while the
    // service refuses (camera or microphone not open yet). The last reply's status (1
    // success), -1 without a reply.
    int start(uint32_t role, int attempts = 1);
    // LUMO_WEB_STOP_PLAY; the reply's status, -1 without a reply.
    int stop();
    // Logs out, stops the readers and closes every connection.
    void close();

    // Frames received so far on video channel n (0..2), audio channel n, lyric lines.
    uint64_t video_frames(int channel) const;
    uint64_t audio_frames(int channel) const;
    uint64_t lyric_lines() const;
    // Headers no page sender writes, seen on the media connections: other messages written to
    // a media connection.
    uint64_t malformed_frames() const;
    // The LUMO_WEB_MEDIA_RESET requests received on the login connection (type, channel), each
    // answered.
    std::vector<tLUMO_WEB_MEDIA_RESET> media_resets();
    const std::string& error() const { return error_; }

private:
    class reader;
    class login_reader;

    int fail(const std::string& step);
    // Sends a request on the login connection and waits for its reply from the login reader.
    bool request(uint32_t msg_id, lumo_page_reply& reply, const void* payload = nullptr,
                 size_t length = 0);
    // Login reader thread: one message from the service.
    void on_login_message(const lumo_page_reply& message);
    int send_on_login(uint32_t msg_id, const void* payload = nullptr, size_t length = 0);

    const uint16_t port_;
    const std::string out_dir_;
    lumo_page_client login_;
    std::mutex send_lock_;  // one writer at a time on the login connection
    std::mutex replies_lock_;
    std::condition_variable reply_arrived_;
    std::deque<lumo_page_reply> replies_;
    std::vector<tLUMO_WEB_MEDIA_RESET> resets_;
    std::unique_ptr<login_reader> login_reader_;
    std::vector<std::unique_ptr<reader>> readers_;  // video 1..3, audio 1..3, lyrics
    std::string error_;
};
