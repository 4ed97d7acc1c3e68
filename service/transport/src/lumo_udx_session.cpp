/*
 * Keeps one reliable-UDP stream to a server open and registered. connect() asks the kit for a
 * connection, and OnStreamConnect adopts the new stream and sends the registration block at once.
 * A failed connect or a broken stream triggers a new connect for as long as keep_connected_ stays
 * set. A registration thread resends the block on a timer until stop() is called. Outgoing media
 * either goes straight through send_on_stream or, when the session is built with a queue, through
 * a send_udx_packet worker that calls send_on_stream back. Incoming packets are version-checked
 * and routed by header bytes 3 and 5 to one of six channel objects, and mutex_ guards stream_ and
 * block_ across the kit callbacks, the thread and callers.
 */
#include "lumo_udx_session.h"

#include <cstring>

#include "lumo_log.h"
#include "lumo_media_channel.h"

namespace {

// Passed to lumo_assemble as its offset; it equals the length of the wire prefix.
constexpr size_t kRecordingOffset = lumo_wire::kPrefixBytes;

// Media header byte 3 to the first channel object of its kind (video 0, audio 3); -1 to drop.
int channel_base_of_media_type(uint8_t media_type) {
    // Types 2 and 3 share base 0 and types 4 and 5 share base 3, so with channel index 2 a packet
    // lands in channels_[2] or channels_[5].
    switch (media_type) {
        case 2:
        case 3:
            return 0;
        case 4:
        case 5:
            return 3;
        default:
            return -1;
    }
}

// Media header byte 5 (low four bits) to the channel index; -1 to drop.
int channel_of_bits(uint8_t bits) {
    // Only single-bit values map: 0x12 masks to 2 and gives index 1, while 3 (two bits set) or 0
    // is dropped.
    switch (bits & 15) {
        case 1:
            return 0;
        case 2:
            return 1;
        case 4:
            return 2;
        default:
            return -1;
    }
}

}  // namespace

// The queue keeps a reference to the session that owns it, and the session resets queue_ in its
// destructor, so the reference never outlives the session.
send_udx_packet::send_udx_packet(lumo_udx_session& session)
    : lumo_assemble(kRecordingOffset), session_(session) {}

send_udx_packet::~send_udx_packet() {
    stop();
}

// Each packet assembled by the worker goes out under the session mutex; this returns 0 when
// SendMsg succeeds and -1 when there is no stream or the send fails.
int send_udx_packet::output(const uint8_t* data, size_t length) {
    return session_.send_on_stream(data, length);
}

lumo_udx_session::lumo_udx_session(const std::string& server_ip, int port, const uint8_t* block,
                                   LUMO_MediarudpSession* const* channels, bool with_queue)
    : kit_(lumorudp_create()), server_ip_(server_ip), port_(port) {
    // The caller must supply at least sizeof block_ readable bytes.
    std::memcpy(block_, block, sizeof block_);
    // Exactly six pointers are copied; null entries are allowed because dispatch_received skips
    // them.
    std::copy(channels, channels + 6, channels_);
    kit_->Init(0, 0);
    // Registered after Init so that the kit's stream callbacks land on this object.
    kit_->SetSink(this);
    // Only a session built with a queue accepts send_packet; without one, send_packet returns at
    // once.
    if (with_queue) {
        queue_ = std::make_unique<send_udx_packet>(*this);
        queue_->start();
    }
}

// Shutdown order: stop() ends the registration thread and closes the stream, the queue stops next
// so its sends find no stream, then the kit is released, and the queue object is freed last.
lumo_udx_session::~lumo_udx_session() {
    stop();
    if (queue_)
        queue_->stop();
    kit_->Release();
    queue_.reset();
}

void lumo_udx_session::connect() {
    // The flag is set before Connect so that OnStreamConnect keeps the stream instead of closing
    // it as stale.
    keep_connected_ = true;
    kit_->Connect(server_ip_.c_str(), port_, 0, 0, 0, 0, 0, 50, 0, 0, 0);
}

void lumo_udx_session::start_registration() {
    thread_.start(this, "udx-register");
}

void lumo_udx_session::stop() {
    // The flag is cleared and the waiting thread woken before the join, so the thread leaves at
    // once instead of sleeping out its interval.
    keep_connected_ = false;
    wake_.unlock();
    thread_.stop();
    lumo_mutex guard(mutex_);
    close_stream_locked("lumo_udx_session::stop");
}

void lumo_udx_session::set_block(const uint8_t* block) {
    lumo_mutex guard(mutex_);
    // Under the lock, so the registration thread never sends a half-copied block; the new block
    // goes out on the next send.
    std::memcpy(block_, block, sizeof block_);
}

// Called on the encoder threads: takes no lock but the queue's, so a send under way on the
// queue thread never holds them up.
void lumo_udx_session::send_packet(const uint8_t* data, size_t length, uint32_t stamp, int kind) {
    // streaming_ is read without the mutex; at worst one packet is enqueued just before the stream
    // closes, and send_on_stream then returns -1 for it.
    if (!streaming_ || !queue_)
        return;
    queue_->enqueue(data, length, stamp, kind);
}

int lumo_udx_session::send_on_stream(const uint8_t* data, size_t length) {
    lumo_mutex guard(mutex_);
    if (stream_ == nullptr)
        return -1;
    // SendMsg reports success as nonzero, which this turns into 0.
    return stream_->SendMsg(data, static_cast<int>(length)) != 0 ? 0 : -1;
}

// Called with the mutex held.
bool lumo_udx_session::send_block_locked() {
    // With no stream this returns false, which makes run() wait the retry interval instead.
    return stream_ != nullptr && stream_->SendMsg(block_, sizeof block_) != 0;
}

// Called with the mutex held.
void lumo_udx_session::close_stream_locked(const char* log_line) {
    // Repeated calls are harmless: once stream_ is null nothing is logged or closed.
    if (stream_ == nullptr)
        return;
    if (log_line != nullptr)
        debug_info("%s", log_line);
    stream_->Close();
    stream_ = nullptr;
    // Clearing streaming_ stops send_packet from enqueueing for a stream that no longer exists.
    streaming_ = false;
}

int lumo_udx_session::run() {
    // The loop runs only while keep_connected_ is set, so connect() must come before
    // start_registration for any block to be sent.
    while (keep_connected_) {
        bool sent;
        {
            lumo_mutex guard(mutex_);
            sent = send_block_locked();
        }
        // The wait ends on timeout or when stop() unlocks wake_; the interval chosen depends on
        // whether the last send succeeded.
        wake_.lock(sent ? kRegistrationIntervalMs : kRegistrationRetryMs);
    }
    return 0;
}

void lumo_udx_session::OnStreamConnect(IUdxTcp* stream, int error) {
    lumo_mutex guard(mutex_);
    // A failed connect drops any old stream and retries straight away, unless the session was
    // stopped.
    if (error != 0) {
        close_stream_locked("OnStreamConnect Destroy 1");
        debug_info("OnStreamConnect Destroy 2");
        if (keep_connected_)
            kit_->Connect(server_ip_.c_str(), port_, 0, 0, 0, 0, 0, 50, 0, 0, 0);
        return;
    }
    if (!keep_connected_) {
        // The session was stopped while this connect was under way.
        stream->Close();
        return;
    }
    // Any earlier stream is closed before the new one is adopted, so only one stream is live at a
    // time.
    close_stream_locked("OnStreamConnect Destroy 0");
    stream_ = stream;
    stream_->SetBuffer(kStreamBufferBytes);
    stream_->SetupStream();
    streaming_ = true;
    // Registers immediately instead of waiting for the next timer tick.
    send_block_locked();
}

void lumo_udx_session::OnStreamBroken(IUdxTcp* stream) {
    lumo_mutex guard(mutex_);
    // A break reported for a stream other than the current one (from an earlier connection) closes
    // that stream only.
    if (stream != stream_) {
        stream->Close();
        return;
    }
    close_stream_locked("OnStreamBroken Destroy 0");
    if (keep_connected_)
        kit_->Connect(server_ip_.c_str(), port_, 0, 0, 0, 0, 0, 50, 0, 0, 0);
}

void lumo_udx_session::OnStreamRead(IUdxTcp*, const uint8_t* data, int length) {
    if (data != nullptr && length > 0)
        dispatch_received(data, static_cast<size_t>(length));
}

void lumo_udx_session::dispatch_received(const uint8_t* data, size_t length) {
    // Packets too short for the media header are dropped before any header byte is read.
    if (length < lumo_wire::kMediaHeaderBytes)
        return;
    if (data[0] != lumo_wire::kMainVersion) {
        debug_info("wrong main version %d", data[0]);
        return;
    }
    if (data[1] != lumo_wire::kSubVersion) {
        debug_info("wrong sub version %d", data[1]);
        return;
    }
    // Media type 6 is dropped without a log line, unlike other unknown types.
    if (data[3] == 6)
        return;
    const int base = channel_base_of_media_type(data[3]);
    if (base < 0) {
        debug_info("wrong media type %d", data[3]);
        return;
    }
    const int index = channel_of_bits(data[5]);
    if (index < 0 || channels_[base + index] == nullptr)
        return;
    // The channel receives the payload with the media header stripped.
    channels_[base + index]->push_received(data + lumo_wire::kMediaHeaderBytes,
                                           length - lumo_wire::kMediaHeaderBytes);
}
