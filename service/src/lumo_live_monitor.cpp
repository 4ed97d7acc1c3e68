/*
 * Keeps a TCP connection to the launcher on the loopback port, and starts the launcher program
 * whenever that connection cannot be opened or drops. The constructor starts a thread whose run()
 * loop connects and sends a header announcing the service. It then polls the socket in 100 ms
 * steps, reading and discarding whatever the launcher sends, and a failed read closes the socket
 * so the next pass reconnects. stop() clears running_, unlocks wake_ and joins the thread before
 * it closes the socket. The attempt and start counters are atomics, so other threads can read
 * them.
 */
#include "lumo_live_monitor.h"

#include <poll.h>

#include <cerrno>
#include <cstring>

#include "lumo_log.h"
#include "lumo_msg.h"
#include "lumo_network.h"
#include "lumo_page_codec.h"
#include "lumo_process.h"

namespace {

constexpr int RETRY_WAIT_MS = 100;
constexpr int READ_WAIT_MS = 100;
constexpr int SEND_TIMEOUT_MS = 3000;
// Largest launcher payload that read_once drains; a longer declared length is treated as a broken
// connection.
constexpr uint32_t MAX_LAUNCHER_PAYLOAD = 32768;
constexpr uint32_t SERVICE_UP_ID = 1;

}  // namespace

lumo_live_monitor::lumo_live_monitor(std::string launcher_path, uint16_t launcher_port)
    : launcher_path_(std::move(launcher_path)), launcher_port_(launcher_port) {
    // The thread starts here, so every member it uses must already be initialised; running_ starts
    // true for that reason.
    thread_.start(this, "live-monitor");
}

lumo_live_monitor::~lumo_live_monitor() {
    stop();
}

// stop() can run twice, from a caller and then from the destructor: the join comes before
// close_socket, so the socket is closed only once the thread no longer uses it.
void lumo_live_monitor::stop() {
    running_ = false;
    // Unlocking wake_ lets a thread that is pausing in run() see running_ cleared without waiting
    // out the full retry delay.
    wake_.unlock();
    thread_.stop();
    close_socket();
}

int lumo_live_monitor::run() {
    while (running_) {
        // A socket below zero means no connection; a failed connect starts the launcher and pauses
        // before the next try, so each retry waits about 100 ms.
        if (socket_ < 0 && !connect_and_announce()) {
            start_launcher();
            wake_.lock(RETRY_WAIT_MS);
            continue;
        }
        // read_once returns false only for a dropped or malformed connection; the launcher is
        // started before the socket is closed, and the next pass reconnects.
        if (!read_once()) {
            if (running_)
                start_launcher();
            close_socket();
        }
    }
    return 0;
}

bool lumo_live_monitor::connect_and_announce() {
    // A failed connect is printed once per series of failures, not every 100 ms.
    socket_ = lumo_tcp_connect(LUMO_LOOPBACK, launcher_port_, SEND_TIMEOUT_MS, READ_WAIT_MS,
                               !connect_failing_);
    // Cleared on success, so the first failure of the next outage is printed again.
    connect_failing_ = socket_ < 0;
    if (socket_ < 0)
        return false;
    uint8_t head[LUMO_HEAD_BYTES];
    // Fields follow MsgHead order (reserved0, reserved1, msg_id, status, data_len): msg_id is
    // SERVICE_UP_ID and the payload length is zero, so the header is the whole message.
    lumo_encode_head(MsgHead{0, 0, SERVICE_UP_ID, 0, 0}, head);
    if (lumo_send_all(socket_, head, sizeof head) != 0) {
        close_socket();
        return false;
    }
    return true;
}

bool lumo_live_monitor::read_once() {
    pollfd waiting{socket_, POLLIN, 0};
    const int ready = poll(&waiting, 1, READ_WAIT_MS);
    if (ready == 0)
        return true;  // nothing within the wait: the launcher is there
    if (ready < 0)
        return errno == EINTR;
    uint8_t head_bytes[LUMO_HEAD_BYTES];
    // lumo_recv_all returns 1 only when every byte arrived; 0 (peer closed) and -1 (error or
    // receive timeout) both drop the connection.
    if (lumo_recv_all(socket_, head_bytes, sizeof head_bytes) != 1)
        return false;
    const MsgHead head = lumo_decode_head(head_bytes);
    if (head.data_len > MAX_LAUNCHER_PAYLOAD)
        return false;
    uint8_t discard[1024];
    // The payload is read and thrown away in chunks of at most 1024 bytes: for example, data_len
    // 2500 reads 1024, 1024, then 452.
    for (uint32_t left = head.data_len; left > 0;) {
        const uint32_t chunk = left < sizeof discard ? left : sizeof discard;
        if (lumo_recv_all(socket_, discard, chunk) != 1)
            return false;
        left -= chunk;
    }
    return true;
}

void lumo_live_monitor::start_launcher() {
    ++launcher_attempts_;
    // Started detached: the launcher outlives the service and is reaped by the system.
    if (lumo_start_process(launcher_path_) != 0) {
        // A failure is logged only when its errno differs from the previous failed start, so a
        // launcher that keeps failing for the same reason logs once per run of failures.
        if (errno != last_start_errno_) {
            debug_info("start %s failed: %s", launcher_path_.c_str(), strerror(errno));
        }
        last_start_errno_ = errno;
        return;
    }
    // A successful start resets the remembered errno, so the next failure is logged even if its
    // reason matches an earlier one.
    last_start_errno_ = 0;
    ++launcher_starts_;
}

void lumo_live_monitor::close_socket() {
    lumo_close_socket(socket_);
    socket_ = -1;
}
