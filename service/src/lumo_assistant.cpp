/*
 * lumo_assistant is a facade that owns a LumoAssistantMain built from environment options and
 * forwards each call to it. Every method first checks main_ and its pointer arguments, logs and
 * returns -1 (or nothing, or port 0) when they are missing. getRes gives the caller a heap vector
 * that must be returned through freeRes.
 */
#include "lumo_assistant.h"

#include <memory>

#include "lumo_assistant_main.h"
#include "lumo_log.h"

// The 260 written in getInputAudioDev's parameter type must match this constant; the build stops
// if they differ.
static_assert(LUMO_AUDIO_DEVICE_NAME_BYTES == 260);

lumo_assistant::lumo_assistant()
    : main_(new LumoAssistantMain(lumo_service_options::from_environment())) {}

// main_ is owned by this object and released here.
lumo_assistant::~lumo_assistant() {
    delete main_;
}

int lumo_assistant::run() {
    if (main_ == nullptr) {
        debug_info("lumo_assistant::run err");
        return -1;
    }
    return main_->run();
}

int lumo_assistant::stop() {
    if (main_ == nullptr) {
        debug_info("lumo_assistant::stop err");
        return -1;
    }
    return main_->stop();
}

void lumo_assistant::setMsgCallback(lumo_msg_callback callback, void* user_data) {
    if (main_ == nullptr) {
        debug_info("setMsgCallback err");
        return;
    }
    main_->set_msg_callback(callback, user_data);
}

void lumo_assistant::setMediaCallback(lumo_media_callback callback, void* user_data) {
    if (main_ == nullptr) {
        debug_info("setMediaCallback err");
        return;
    }
    main_->set_media_callback(callback, user_data);
}

// The trailing context pointer is ignored. Sync and async messages are forwarded identically, both
// with false as the last argument.
int lumo_assistant::procSyncMsg(int connection, MsgHead* head, void* payload, unsigned length,
                                void*) {
    if (main_ == nullptr || head == nullptr) {
        debug_info("procSyncMsg err");
        return -1;
    }
    return main_->procMsg(connection, *head, static_cast<const uint8_t*>(payload), length, false);
}

int lumo_assistant::procAsyncMsg(int connection, MsgHead* head, void* payload, unsigned length) {
    if (main_ == nullptr || head == nullptr) {
        debug_info("procAsyncMsg err");
        return -1;
    }
    return main_->procMsg(connection, *head, static_cast<const uint8_t*>(payload), length, false);
}

// The unique_ptr frees the vector when get_res fails, leaving *out untouched. On success,
// ownership passes to the caller, who must hand it back to freeRes.
int lumo_assistant::getRes(lumo_event_t kind, std::vector<effects_path_t>** out) {
    if (main_ == nullptr || out == nullptr) {
        debug_info("getRes err");
        return -1;
    }
    auto res = std::make_unique<std::vector<effects_path_t>>();
    if (main_->get_res(kind, *res) != 0)
        return -1;
    *out = res.release();
    return 0;
}

void lumo_assistant::freeRes(std::vector<effects_path_t>* res) {
    delete res;
}

// The controller is destroyed when the function returns, after the device list has been filled
// into names and count.
int lumo_assistant::getInputAudioDev(char (*names)[260], int* count) {
    if (main_ == nullptr) {
        debug_info("getInputAudioDev err");
        return -1;
    }
    // A controller around the call initialises the media libraries the device list needs.
    std::unique_ptr<lumo_media_ctrl> scope(create_media_ctrl(nullptr));
    return get_input_audio_dev(names, count);
}

// Returns 0 when there is no main object.
uint16_t lumo_assistant::page_port() const {
    return main_ != nullptr ? main_->page_port() : 0;
}

// Needs no lumo_assistant: it opens its own media controller for the length of the call.
int get_music_file_duration(const char* path) {
    std::unique_ptr<lumo_media_ctrl> scope(create_media_ctrl(nullptr));
    return lumo_get_music_file_duration(path);
}

// Returns 0 when there is no main object.
uint16_t lumo_assistant::page_ws_port() const {
    return main_ != nullptr ? main_->page_ws_port() : 0;
}
