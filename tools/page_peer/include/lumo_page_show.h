// A whole page session, as the live-room page runs it: login connection, six channel
// connections and the lyric receiver, start and stop of sending, and one reader thread per media
// connection that writes what arrives to files in an output folder:
//   video<n>.h264  the H.264 access units of video channel n, as an elementary stream
//   audio<n>.aac   the AAC frames of audio channel n, back to back
//   lyrics.txt     one line per lyric line: "<stamp>\t<text>"
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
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
    const std::string& error() const { return error_; }

private:
    class reader;

    int fail(const std::string& step);

    const uint16_t port_;
    const std::string out_dir_;
    lumo_page_client login_;
    std::vector<std::unique_ptr<reader>> readers_;  // video 1..3, audio 1..3, lyrics
    std::string error_;
};
