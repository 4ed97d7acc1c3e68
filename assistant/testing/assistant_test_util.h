// Small helpers shared by the desktop program's tests.
#pragma once

#include <QCoreApplication>
#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <thread>

#include "bridge/service_bridge.h"
#include "lumoVideo.h"
#include "lumo_sound_capture.h"
#include "lumo_test_support.h"
#include "settings/ini_config.h"

namespace lumo_test {

inline std::string read_file(const std::string& path) {
    std::ifstream in(path);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

inline void write_file(const std::string& path, const std::string& text) {
    std::ofstream(path) << text;
}

// Runs the UI thread's events until cond holds or a generous limit passes.
inline bool process_until(const std::function<bool()>& cond) {
    return wait_until([&] {
        QCoreApplication::processEvents();
        return cond();
    });
}

// Runs `call` on a thread of its own while the UI thread runs its events, as a service thread
// or a page in another process calls; its result. Notices that change the show wait until the
// UI thread handled them, so such calls never run on the UI thread itself. The caller can only
// be joined once it returned; ctest's time limit ends a test that hangs.
inline int call_beside_ui(const std::function<int()>& call) {
    std::atomic<int> result{0};
    std::atomic<bool> done{false};
    std::thread caller([&] {
        result = call();
        done = true;
    });
    while (!process_until([&] { return done.load(); })) {
    }
    caller.join();
    return result;
}

// Raises a notice on the calling thread through the bridge's notice callback.
inline int raise_here(CServiceBridge& bridge, uint32_t id, const void* payload = nullptr,
                      unsigned length = 0) {
    MsgHead head{0, 0, id, 0, length};
    return CServiceBridge::on_notice(0, &head, const_cast<void*>(payload), length, &bridge);
}

// Raises a notice from a thread of its own, as the service does.
inline int raise_notice(CServiceBridge& bridge, uint32_t id, const void* payload = nullptr,
                        unsigned length = 0) {
    return call_beside_ui([&] { return raise_here(bridge, id, payload, length); });
}

// Points a service created in this process at a data folder of the test, a free page port and
// a launcher that is not there.
inline void use_test_service(const TempDir& dir) {
    setenv("LUMO_DATA_HOME", dir.path().c_str(), 1);
    setenv("LUMO_PAGE_PORT", "0", 1);
    setenv("LUMO_PAGE_WS_PORT", "0", 1);
    setenv("LUMO_LAUNCHER_PORT", std::to_string(closed_port()).c_str(), 1);
    setenv("LUMO_LAUNCHER_PATH", dir.file("no-launcher").c_str(), 1);
    setenv("LUMO_PLAYBACK_DEVICE", "null", 1);
}

// The device id of the test-pattern camera (-1 when missing).
inline int test_pattern_camera() {
    lumo_camera_info cameras[16];
    const int count = std::min(lumo_camera_list(cameras, 16), 16);
    for (int i = 0; i < count; ++i) {
        if (cameras[i].kind == LUMO_CAMERA_TEST_PATTERN)
            return cameras[i].device_id;
    }
    return -1;
}

// The index of a capture device of that kind in the service's input list (-1 when missing).
inline int microphone_of_kind(lumo_capture_kind kind) {
    const auto devices = lumo_sound_list_capture_devices();
    for (size_t i = 0; i < devices.size(); ++i) {
        if (devices[i].kind == kind)
            return static_cast<int>(i);
    }
    return -1;
}

// A service of the test (see use_test_service) with the settings loaded from the test's data
// folder: the silent microphone and the test-pattern camera.
inline void use_test_show(const TempDir& dir, CIniConfig& settings) {
    use_test_service(dir);
    settings.load(dir.file("Config.ini"));
    settings.set(CIniKey::audio_input, microphone_of_kind(lumo_capture_kind::silent));
    settings.set(CIniKey::camera, test_pattern_camera());
}

}  // namespace lumo_test
