// Window messages between programs: the stand-in for FindWindow + PostMessage and
// SendMessage(WM_COPYDATA) to a top-level window found by its title.
//
// The system uses two: the updater posts message 2024 (WM_USER + 1000) with (wParam, lParam) to the
// assistant's window "lumo_check_update", and the recording panel sends a
// 348-byte WM_COPYDATA record to LumoUpload's window "upload_msg".
//
// A "window" here is a receiver object (lumo_msg_window) in the receiving program: a Unix
// datagram socket at $XDG_RUNTIME_DIR/lumo-<name> (else lumo_temp_dir()/lumo-<name>), read by a
// thread of its own (named "win-<name>") that calls the program's handlers one message at a
// time, in the order sent by each sender. The handlers run on that thread, not on a UI thread:
// hand the values to the UI thread (for Qt: QMetaObject::invokeMethod with a queued connection)
// before touching windows. Only processes of the same user can reach a window; datagrams from
// other users are dropped. A socket left behind by a program that died is replaced by the next
// program that creates the window.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "lumo_thread.h"

// Message numbers kept from Windows.
constexpr uint32_t LUMO_WM_COPYDATA = 0x004A;
constexpr uint32_t LUMO_WM_USER = 0x0400;
// The updater's progress message to "lumo_check_update" (WM_USER + 1000 = 2024).
constexpr uint32_t LUMO_WM_CHECK_UPDATE = LUMO_WM_USER + 1000;

// Largest copy-data payload.
constexpr size_t LUMO_COPY_DATA_MAX = 64 * 1024;

// The receiving side: one named window of this program.
class lumo_msg_window : private _lumo_thread_base {
public:
    // A posted message (PostMessage): msg, wParam, lParam.
    using message_handler = std::function<void(uint32_t msg, uint64_t wparam, int64_t lparam)>;
    // A WM_COPYDATA message: dwData and the copied bytes (valid only during the call), and the
    // pid of the sending process.
    using copy_data_handler =
        std::function<void(uint64_t dw_data, const void* data, size_t size, int sender_pid)>;

    lumo_msg_window() = default;
    ~lumo_msg_window() override { destroy(); }
    lumo_msg_window(const lumo_msg_window&) = delete;
    lumo_msg_window& operator=(const lumo_msg_window&) = delete;

    // Creates the window `name` (for example "lumo_check_update") and starts its thread. Either
    // handler may be empty (such messages are dropped). 0, or -1 when a live window of that name
    // already exists for this user (errno EADDRINUSE), the name is empty or too long, or the
    // socket or thread cannot be made. From the moment create returns, senders find the window.
    int create(const std::string& name, message_handler on_message,
               copy_data_handler on_copy_data = nullptr);
    // Removes the window: senders no longer find it; returns after a running handler has
    // returned and the thread has ended. Never call it from inside a handler.
    void destroy();
    bool is_created() const { return socket_ >= 0; }
    const std::string& name() const { return name_; }

private:
    int run() override;  // the receive thread
    void deliver(const uint8_t* datagram, size_t size, int sender_pid);

    std::string name_;
    std::string socket_path_;
    int socket_ = -1;
    int lock_fd_ = -1;  // flock that makes the name ours while the window exists
    message_handler on_message_;
    copy_data_handler on_copy_data_;
    std::vector<uint8_t> buffer_;  // one datagram, allocated at create
    std::atomic<bool> running_{false};
    lumo_event wake_;
    lumo_thread_base thread_;
};

// FindWindow: true when a live window of that name exists for this user.
bool lumo_find_window(const std::string& name);

// PostMessage to the window `name`: queues (msg, wparam, lparam) and returns without waiting for
// the handler. 0, or -1 when there is no such window (errno ENOENT) or its queue stayed full for
// two seconds (errno EAGAIN).
int lumo_post_window_message(const std::string& name, uint32_t msg, uint64_t wparam,
                             int64_t lparam);

// SendMessage(WM_COPYDATA) to the window `name`: dw_data and a copy of size bytes (at most
// LUMO_COPY_DATA_MAX). Returns once the message is queued for the window (not after its
// handler ran). 0, or -1 as for lumo_post_window_message (EMSGSIZE: too many bytes).
int lumo_send_copy_data(const std::string& name, uint64_t dw_data, const void* data, size_t size);

// Where the window's socket lives (for logs and maintenance); empty when the name is too long.
std::string lumo_window_socket_path(const std::string& name);
