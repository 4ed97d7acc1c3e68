// One reliable-UDP session with the media server: its kit, its current stream, its
// registration block and, for the send session, the ordered send queue.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "lumo_assemble.h"
#include "lumo_media_wire.h"
#include "lumo_rudp.h"
#include "lumo_thread.h"

class LUMO_MediarudpSession;
class lumo_udx_session;

// The send session's ordered queue: lets packets out onto the session's current stream.
class send_udx_packet : public lumo_assemble {
public:
    explicit send_udx_packet(lumo_udx_session& session);
    ~send_udx_packet() override;
    int output(const uint8_t* data, size_t length) override;

private:
    lumo_udx_session& session_;
};

class lumo_udx_session : public IUdxTcpSink, public _lumo_thread_base {
public:
    static constexpr int kStreamBufferBytes = 663552;
    static constexpr uint32_t kRegistrationIntervalMs = 300000;
    static constexpr uint32_t kRegistrationRetryMs = 100;

    // channels: the six channel objects (video 1..3, audio 1..3) that receive what arrives.
    // with_queue: the send session owns an ordered queue with a recording offset of 20.
    lumo_udx_session(const std::string& server_ip, int port, const uint8_t* block,
                     LUMO_MediarudpSession* const* channels, bool with_queue);
    ~lumo_udx_session() override;

    // Starts connecting and keeps connected from now on (reconnects after errors).
    void connect();
    // Starts the registration thread, which sends the block every 300 s (every 100 ms until a
    // stream takes it).
    void start_registration();
    // Clears keep-connected, stops the registration thread, closes the current stream.
    void stop();

    // Replaces the registration block (sent at the next connect or registration round).
    void set_block(const uint8_t* block);
    // Queues one packet on the ordered queue, or drops it while no stream is connected. Any
    // thread; takes no session lock.
    void send_packet(const uint8_t* data, size_t length, uint32_t stamp, int kind);
    // Sends one packet on the current stream now (the queue thread's output).
    int send_on_stream(const uint8_t* data, size_t length);

    bool is_keep_connected() const { return keep_connected_; }
    bool is_streaming() const { return streaming_; }
    send_udx_packet* queue() { return queue_.get(); }

    // Kit callbacks (kit thread).
    void OnStreamConnect(IUdxTcp* stream, int error) override;
    void OnStreamBroken(IUdxTcp* stream) override;
    void OnStreamRead(IUdxTcp* stream, const uint8_t* data, int length) override;

    int run() override;

private:
    void dispatch_received(const uint8_t* data, size_t length);
    void close_stream_locked(const char* log_line);
    bool send_block_locked();

    std::unique_ptr<IUdxKit> kit_;
    const std::string server_ip_;
    const int port_;
    uint8_t block_[lumo_wire::kBlockBytes];
    LUMO_MediarudpSession* channels_[6];
    lumo_thread_mutex mutex_;
    lumo_thread_sem wake_;
    lumo_thread_base thread_;
    IUdxTcp* stream_ = nullptr;
    std::atomic<bool> keep_connected_{false};
    std::atomic<bool> streaming_{false};  // a stream is connected (stream_ is set)
    std::unique_ptr<send_udx_packet> queue_;
};
