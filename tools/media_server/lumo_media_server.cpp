/*
 * Relays media packets between presenters over lumorudp streams on loopback. Two Side objects each
 * own a listening kit and pass its connect, broken and read events into the server, which keeps
 * one Peer per stream in peers_ under mutex_. A 64-byte registration block names a presenter,
 * marks the stream as sender or not and sets its channel bit; later packets from registered
 * senders on the send side are counted, optionally captured, dropped or delayed, then copied to
 * every non-sending peer of another presenter. Capture uses its own mutex, so it never takes the
 * peer lock.
 */
#include "lumo_media_server.h"

#include <thread>

namespace {

constexpr int kBlockBytes = 64;
constexpr uint8_t kSendSessionByte = 1;     // block B byte 2
constexpr uint8_t kReceiveSessionByte = 2;  // block A byte 2
constexpr uint8_t kH264MediaType = 2;       // media header byte 3 of H.264 video
constexpr uint8_t kAudioMediaType = 4;      // media header byte 3 of audio
constexpr int kPacketPrefixBytes = 20;      // media header and RTP header
constexpr uint8_t kRelayedAudioPayload = 121;

bool is_registration(const uint8_t* data, int length) {
    // Exactly 64 bytes with bytes 0, 1 and 3 fixed; bytes 2 and 5 are read by on_read.
    return length == kBlockBytes && data[0] == 0 && data[1] == 3 && data[3] == 6;
}

}  // namespace

// One listening kit and its sink.
class lumo_media_server::Side : public IUdxTcpSink {
public:
    Side(lumo_media_server& server, bool send_side)
        : server_(server), send_side_(send_side), kit_(lumorudp_create()) {
        kit_->Init(0, 0);
        kit_->SetSink(this);
    }
    ~Side() override { kit_->Release(); }
    int listen(int port) { return kit_->Listen("127.0.0.1", port); }
    void OnStreamConnect(IUdxTcp* stream, int error) override {
        // A failed connect creates no Peer, so later events for that stream find nothing in peers_
        // and are ignored.
        if (error == 0)
            server_.on_connect(stream);
    }
    void OnStreamBroken(IUdxTcp* stream) override { server_.on_broken(stream); }
    void OnStreamRead(IUdxTcp* stream, const uint8_t* data, int length) override {
        server_.on_read(send_side_, stream, data, length);
    }

private:
    lumo_media_server& server_;
    const bool send_side_;
    std::unique_ptr<IUdxKit> kit_;
};

lumo_media_server::lumo_media_server() = default;

lumo_media_server::~lumo_media_server() {
    stop();
}

bool lumo_media_server::start(int send_port, int receive_port) {
    send_side_ = std::make_unique<Side>(*this, true);
    receive_side_ = std::make_unique<Side>(*this, false);
    send_port_ = send_side_->listen(send_port);
    receive_port_ = receive_side_->listen(receive_port);
    // Both ports must be positive; a listen that fails leaves its port non-positive and start
    // false.
    return send_port_ > 0 && receive_port_ > 0;
}

void lumo_media_server::stop() {
    send_side_.reset();
    receive_side_.reset();
    std::lock_guard<std::mutex> guard(mutex_);
    // Peers are cleared only after both kits are released.
    peers_.clear();
}

int lumo_media_server::open_streams() {
    std::lock_guard<std::mutex> guard(mutex_);
    return static_cast<int>(peers_.size());
}

void lumo_media_server::cut_connections() {
    std::lock_guard<std::mutex> guard(mutex_);
    for (auto& [stream, peer] : peers_)
        stream->Close();
    // Clearing here means a later on_broken for a closed stream erases nothing and does not close
    // it a second time.
    peers_.clear();
}

void lumo_media_server::on_connect(IUdxTcp* stream) {
    std::lock_guard<std::mutex> guard(mutex_);
    peers_[stream] = Peer{};
}

void lumo_media_server::on_broken(IUdxTcp* stream) {
    std::lock_guard<std::mutex> guard(mutex_);
    // Only a stream still in peers_ is closed, so each stream is closed once.
    if (peers_.erase(stream) > 0)
        stream->Close();
}

void lumo_media_server::on_read(bool send_side, IUdxTcp* stream, const uint8_t* data, int length) {
    if (is_registration(data, length)) {
        std::lock_guard<std::mutex> guard(mutex_);
        auto it = peers_.find(stream);
        if (it == peers_.end())
            return;
        Peer& peer = it->second;
        // Bytes 8 to 63, all 56 kept including padding, are the name relay compares.
        peer.presenter.assign(reinterpret_cast<const char*>(data + 8), kBlockBytes - 8);
        peer.is_sender = data[2] == kSendSessionByte;
        const int role = data[5] - 1;
        // Byte 5 values 1, 2, 3 give bits 1, 2, 4; anything else gives 0.
        peer.channel_bit = role >= 0 && role <= 2 ? static_cast<uint8_t>(1 << role) : 0;
        (data[2] == kReceiveSessionByte ? registrations_a_ : registrations_b_)++;
        return;
    }
    // Media counts only from the send side and needs the 20-byte prefix, which also keeps relay's
    // writes to bytes 5 and 9 inside the packet.
    if (!send_side || length < kPacketPrefixBytes)
        return;
    // Counted before dropping and before the sender check, so dropped and unregistered packets are
    // included.
    const int count = ++media_packets_;
    if (capture_ && data[3] == kH264MediaType)
        capture(data + kPacketPrefixBytes, length - kPacketPrefixBytes);
    const int drop = drop_every_;
    // With drop 3, packets 3, 6, 9 and so on are dropped.
    if (drop > 0 && count % drop == 0)
        return;
    std::string presenter;
    uint8_t channel_bit;
    {
        std::lock_guard<std::mutex> guard(mutex_);
        auto it = peers_.find(stream);
        if (it == peers_.end() || !it->second.is_sender)
            return;
        presenter = it->second.presenter;
        channel_bit = it->second.channel_bit;
    }
    if (const int delay = delay_ms_; delay > 0) {
        std::this_thread::sleep_for(std::chrono::milliseconds(delay));
    }
    relay(presenter, channel_bit, data, length);
}

void lumo_media_server::relay(const std::string& from, uint8_t channel_bit, const uint8_t* data,
                              int length) {
    std::vector<uint8_t> packet(data, data + length);
    // The copy is changed, never the kit's buffer.
    packet[5] = channel_bit;
    // Receiving presenters take audio as payload type 121.
    if (packet[3] == kAudioMediaType)
        packet[9] = static_cast<uint8_t>(kRelayedAudioPayload << 1);
    std::lock_guard<std::mutex> guard(mutex_);
    for (auto& [stream, peer] : peers_) {
        // Skips senders, streams not yet registered and streams of the sending presenter.
        if (peer.is_sender || peer.presenter.empty() || peer.presenter == from)
            continue;
        // A packet counts as relayed when SendMsg returns non-zero.
        if (stream->SendMsg(packet.data(), length) != 0)
            ++relayed_packets_;
    }
}

void lumo_media_server::capture(const uint8_t* data, int length) {
    std::lock_guard<std::mutex> guard(capture_mutex_);
    // A unit that would pass kCaptureBytes is skipped, yet a smaller later one may still fit.
    if (captured_bytes_ + static_cast<size_t>(length) > kCaptureBytes)
        return;
    captured_video_.emplace_back(data, data + length);
    captured_bytes_ += static_cast<size_t>(length);
}

std::vector<std::vector<uint8_t>> lumo_media_server::captured_video() {
    std::lock_guard<std::mutex> guard(capture_mutex_);
    // A copy, taken under the lock, so callers never share captured_video_ with the kit thread.
    return captured_video_;
}
