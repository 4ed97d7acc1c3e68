// Shared pieces of the tests that run whole shows through the exported service: the virtual
// devices, desktop messages and the environment of one presenter.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>

#include "lumoVideo.h"
#include "lumo_assistant.h"
#include "lumo_msg.h"
#include "lumo_test_support.h"

namespace show_test {

inline int test_pattern_camera() {
    lumo_camera_info cameras[16];
    const int count = lumo_camera_list(cameras, 16);
    for (int i = 0; i < count; ++i) {
        if (cameras[i].kind == LUMO_CAMERA_TEST_PATTERN)
            return cameras[i].device_id;
    }
    return -1;
}

inline int wav_microphone(lumo_assistant& service) {
    char names[16][260] = {};
    int count = 16;
    if (service.getInputAudioDev(names, &count) != 0)
        return -1;
    for (int i = 0; i < count; ++i) {
        if (std::string(names[i]) == "WAV File Microphone")
            return i;
    }
    return -1;
}

template <typename T>
int desktop(lumo_assistant& service, uint32_t msg_id, T record) {
    MsgHead head{};
    head.msg_id = msg_id;
    return service.procSyncMsg(0, &head, &record, sizeof record, nullptr);
}

// Opens the test-pattern camera and the WAV microphone. 0, or the failing message's result.
inline int open_camera_and_voice(lumo_assistant& service) {
    const int camera =
        desktop(service, LUMO_UI_CAMERA_OPEN, tLUMO_UI_CAMERA_OPEN{test_pattern_camera(), -1});
    if (camera != 0)
        return camera;
    return desktop(service, LUMO_UI_VOICE, tLUMO_UI_VOICE{0, wav_microphone(service)});
}

// The environment a service made next reads: its data folder with the machine identity
// (32 characters), a free page port, no launcher, the null playback device.
inline void presenter_environment(const std::string& data_dir, const std::string& machine_id) {
    std::FILE* id = std::fopen((data_dir + "/lumosn.eac").c_str(), "wb");
    std::fputs(machine_id.c_str(), id);
    std::fclose(id);
    setenv("LUMO_DATA_HOME", data_dir.c_str(), 1);
    setenv("LUMO_PAGE_PORT", "0", 1);
    setenv("LUMO_PAGE_WS_PORT", "0", 1);
    setenv("LUMO_LAUNCHER_PORT", std::to_string(lumo_test::closed_port()).c_str(), 1);
    setenv("LUMO_LAUNCHER_PATH", (data_dir + "/no-launcher").c_str(), 1);
    setenv("LUMO_PLAYBACK_DEVICE", "null", 1);
}

}  // namespace show_test
