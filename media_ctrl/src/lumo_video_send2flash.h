// The paced page sender: H.264 access units go to the page endpoint at about 20 per second
// after a prebuffer of 20, whatever the rhythm of the encoder.
#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <mutex>
#include <vector>

#include "lumo_media_ctrl.h"
#include "lumo_thread.h"

class lumo_video_send2flash final : public _lumo_thread_base {
public:
    // page_endpoint (may be null: packets are then only paced and freed) is lent and must
    // outlive the sender.
    explicit lumo_video_send2flash(lumo_media_data* page_endpoint);
    // Stops the thread; queued packets are freed without being delivered.
    ~lumo_video_send2flash() override;

    // Encoder thread: copies the access unit into the queue. A queue of more than 80 packets
    // drops it ("data_list.size() > 80"). The thread ("page-send") starts once more than 20 wait.
    void push(const unsigned char* access_unit, int length, uint32_t capture_time_ms);

    size_t queued();
    int speed_up_ms() const { return speed_up_ms_; }

private:
    struct packet {
        std::vector<unsigned char> bytes;
        uint32_t capture_time_ms;
    };

    int run() override;
    void stop();

    std::mutex lock_;
    bool prebuffering_ = true;
    std::atomic<bool> running_{false};
    lumo_media_data* page_endpoint_;
    std::deque<packet> packets_;
    lumo_thread_sem wake_up_;
    std::atomic<int> speed_up_ms_{0};
    lumo_thread_base thread_;
};
