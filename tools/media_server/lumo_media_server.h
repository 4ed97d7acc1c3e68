// A reference media server for tests and for shows on one machine. Presenters' send sessions
// connect to the send port, register with block B and send RTP packets; receive sessions connect
// to the receive port and register with block A. Every packet a presenter sends is relayed to
// the receive sessions of the other presenters, with byte 5 set to the sender's channel bit and
// audio marked with payload type 121, the type the receiving presenters' audio relays take.
// Faults can be switched on for tests: dropping, delaying, cutting every connection.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "lumo_rudp.h"

class lumo_media_server {
public:
    lumo_media_server();
    ~lumo_media_server();
    lumo_media_server(const lumo_media_server&) = delete;
    lumo_media_server& operator=(const lumo_media_server&) = delete;

    // Listens on 127.0.0.1 (0 picks free ports). False when either port cannot be opened.
    bool start(int send_port = 0, int receive_port = 0);
    void stop();
    int send_port() const { return send_port_; }
    int receive_port() const { return receive_port_; }

    // Faults: drop every n-th media packet (0: none); hold each relayed packet back by delay_ms
    // (the kit thread sleeps, as a slow server would); close every stream now.
    void set_drop_every(int n) { drop_every_ = n; }
    void set_delay_ms(int delay_ms) { delay_ms_ = delay_ms; }
    void cut_connections();

    // Keeps a copy of every H.264 access unit presenters send (the payload behind the 20-byte
    // packet prefix), in arrival order, up to kCaptureBytes in all; off at start.
    static constexpr size_t kCaptureBytes = 64 << 20;
    void set_capture(bool on) { capture_ = on; }
    // The captured access units (Annex-B) in arrival order.
    std::vector<std::vector<uint8_t>> captured_video();

    // Figures.
    int registrations_a() const { return registrations_a_; }
    int registrations_b() const { return registrations_b_; }
    int media_packets() const { return media_packets_; }
    int relayed_packets() const { return relayed_packets_; }
    int open_streams();

private:
    class Side;
    struct Peer {
        std::string presenter;  // bytes 8..63 of its registration block
        bool is_sender = false;
        uint8_t channel_bit = 0;
    };
    void on_connect(IUdxTcp* stream);
    void on_broken(IUdxTcp* stream);
    void on_read(bool send_side, IUdxTcp* stream, const uint8_t* data, int length);
    void relay(const std::string& from, uint8_t channel_bit, const uint8_t* data, int length);
    void capture(const uint8_t* data, int length);

    std::unique_ptr<Side> send_side_;
    std::unique_ptr<Side> receive_side_;
    int send_port_ = -1;
    int receive_port_ = -1;
    std::mutex mutex_;
    std::map<IUdxTcp*, Peer> peers_;
    std::atomic<int> drop_every_{0};
    std::atomic<int> delay_ms_{0};
    std::atomic<int> registrations_a_{0};
    std::atomic<int> registrations_b_{0};
    std::atomic<int> media_packets_{0};
    std::atomic<int> relayed_packets_{0};
    std::atomic<bool> capture_{false};
    std::mutex capture_mutex_;
    std::vector<std::vector<uint8_t>> captured_video_;
    size_t captured_bytes_ = 0;
};
