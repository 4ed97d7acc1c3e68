// The assistant service: one object per process, created by the desktop program.
//
// Call order: constructor, setMediaCallback, setMsgCallback, run, any number of procSyncMsg,
// then stop, then the destructor. The constructor already builds the media controller and the
// dispatcher, opens the page server on 127.0.0.1:9002 and starts the live monitor; run starts
// the page-server thread. stop is final.
//
// Settings from the environment (read by the constructor): LUMO_DATA_HOME (data folder),
// LUMO_PAGE_PORT (page server port, 0 for a free one), LUMO_PAGE_WS_PORT (WebSocket page link
// and the page's files, 9004; 0 for a free one), LUMO_WEB_DIR (the page's files), LUMO_PAGE_ORIGINS
// (origins allowed on the WebSocket page link), LUMO_LAUNCHER_PORT (the launcher's
// port), LUMO_LAUNCHER_PATH (the launcher program started when that port cannot be reached).
#pragma once

#include <cstdint>
#include <vector>

#include "lumo_msg.h"

#define LUMO_SRV_EXPORT __attribute__((visibility("default")))

// Notice callback: (page connection that caused the notice or 0, header with msg_id set,
// payload or null, payload length, user data). Called on whatever thread produced the notice
// (the caller of procSyncMsg, the page-server thread, controller threads); it must not block and
// must not call back into the service from a controller thread.
typedef int (*lumo_msg_callback)(int connection, MsgHead* head, void* payload, unsigned length,
                                 void* user_data);
// Media callback: one 480 x 360 BGR24 preview picture (518400 bytes), valid during the call.
// Called on the camera thread.
typedef int (*lumo_media_callback)(void* data, unsigned length, void* user_data);

// Effect kinds of getRes and of the effect messages: the characters 'W' (87) to '\\' (92).
typedef int lumo_event_t;

// One installed effect of a catalogue.
struct effects_path_t {
    char path[260];  // full path of the effect file
    char name[64];   // display name
    int32_t value;
};

class LumoAssistantMain;

class LUMO_SRV_EXPORT lumo_assistant {
public:
    lumo_assistant();
    ~lumo_assistant();
    // One service per object: copying would share and then free it twice.
    lumo_assistant(const lumo_assistant&) = delete;
    lumo_assistant& operator=(const lumo_assistant&) = delete;

    // Starts the page-server thread and sends LUMO_UI_SERVICE_RUN. 0, or -1.
    int run();
    // Releases the controller, the transport and the page server. 0, or -1. Final.
    int stop();
    void setMsgCallback(lumo_msg_callback callback, void* user_data);
    void setMediaCallback(lumo_media_callback callback, void* user_data);
    // Runs one message to completion on the caller's thread; returns the handler's result
    // (>= 0 success, -1 failure). connection is 0 for the desktop program; unused is ignored.
    int procSyncMsg(int connection, MsgHead* head, void* payload, unsigned length,
                    void* unused = nullptr);
    // The same path as procSyncMsg.
    int procAsyncMsg(int connection, MsgHead* head, void* payload, unsigned length);
    // The installed effects of a kind, in catalogue order, in a new vector (free with freeRes).
    // 0, or -1 (the vector is then not made).
    int getRes(lumo_event_t kind, std::vector<effects_path_t>** out);
    void freeRes(std::vector<effects_path_t>* res);
    // Names of the line-in devices: names holds *count buffers of 260 bytes on entry; *count is
    // the number of devices named on return (with *count 0 on entry: the number of devices,
    // nothing named). 0, or -1.
    int getInputAudioDev(char (*names)[260], int* count);

    // The port the page server listens on (0 when it is not open).
    uint16_t page_port() const;
    // The port of the WebSocket page link, which also serves the page itself at
    // http://127.0.0.1:<port>/ (0 when it is not open).
    uint16_t page_ws_port() const;

private:
    LumoAssistantMain* main_;
};

// Duration of a music file in milliseconds, or a negative error code. Needs no service object.
LUMO_SRV_EXPORT int get_music_file_duration(const char* path);
