// lumo_show: the headless host. Runs the assistant service as the desktop program does
// (constructor, both callbacks, run, stop at the end), opens camera and voice and starts the
// requested features, and prints every desktop notice as one line on standard output.
#include <signal.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "lumoVideo.h"
#include "lumo_assistant.h"
#include "lumo_paths.h"
#include "lumo_publish_targets.h"
#include "lumo_show_cli.h"

namespace {

// Names the audio engine gives its two devices without sound hardware.
constexpr const char* WAV_MICROPHONE = "WAV File Microphone";
constexpr const char* SILENT_MICROPHONE = "Silent Microphone";
// Size of the name buffer handed to getInputAudioDev; at most this many microphones are listed.
constexpr int MAX_MICROPHONES = 16;
constexpr int MAX_CAMERAS = 32;
// The fixed levels --beauty sends for whitening and smoothing; no option changes them.
constexpr int WHITE_LEVEL = 60;
constexpr int SMOOTHING_LEVEL = 60;

std::mutex print_lock;

// Notices can arrive on the service's threads while main prints its own lines, so the lock keeps
// each line whole. The flush makes every line visible at once to a reader on a pipe.
void print_line(const std::string& line) {
    std::lock_guard<std::mutex> guard(print_lock);
    std::fputs(line.c_str(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

// Set when a page has logged in.
std::mutex login_lock;
std::condition_variable login_seen;
// Guarded by login_lock and only ever set, never cleared, so once a login has been seen it stays
// seen.
bool logged_in = false;

// The service's message callback. It prints every notice, and a LUMO_UI_LOGIN also wakes
// wait_for_login. It always returns 0.
int on_notice(int connection, MsgHead* head, void* payload, unsigned length, void*) {
    print_line(lumo_format_notice(connection, *head, payload, length));
    if (head->msg_id == LUMO_UI_LOGIN) {
        std::lock_guard<std::mutex> guard(login_lock);
        logged_in = true;
        login_seen.notify_all();
    }
    return 0;
}

// Waits for a page login (false after a stop signal), then gives the page a moment to register
// its channels, which it does right after logging in.
bool wait_for_login(const sigset_t& stop_signals) {
    constexpr auto kChannelRegistration = std::chrono::seconds(1);
    for (;;) {
        {
            std::unique_lock<std::mutex> guard(login_lock);
            // The wait is limited to 200 ms so the loop can also look for a stop signal. The
            // predicate catches a login that happened before the wait began.
            if (login_seen.wait_for(guard, std::chrono::milliseconds(200),
                                    [] { return logged_in; })) {
                break;
            }
        }
        // A zero timeout makes sigtimedwait only test for an already pending SIGINT or SIGTERM.
        // Those signals stay pending because main blocked them.
        timespec none{0, 0};
        if (sigtimedwait(&stop_signals, nullptr, &none) > 0)
            return false;
    }
    std::this_thread::sleep_for(kChannelRegistration);
    return true;
}

// The media callback only counts pictures into main's counter, which main prints after
// service.stop().
int on_picture(void*, unsigned, void* user_data) {
    ++*static_cast<unsigned long*>(user_data);
    return 0;
}

std::vector<lumo_camera_info> camera_list() {
    std::vector<lumo_camera_info> cameras(MAX_CAMERAS);
    const int count = lumo_camera_list(cameras.data(), MAX_CAMERAS);
    // Clamps the reported count to 0..MAX_CAMERAS, so a negative error result gives an empty list.
    cameras.resize(count < 0 ? 0 : (count < MAX_CAMERAS ? count : MAX_CAMERAS));
    return cameras;
}

std::vector<std::string> microphone_names(lumo_assistant& service) {
    char names[MAX_MICROPHONES][260] = {};
    int count = MAX_MICROPHONES;
    // count goes in as the buffer size and comes back as the number filled. Any nonzero result
    // gives an empty list, and every later lookup then fails with -1.
    if (service.getInputAudioDev(names, &count) != 0)
        return {};
    return std::vector<std::string>(names, names + count);
}

int find_camera(const std::string& device) {
    const auto cameras = camera_list();
    int wanted_kind = -1;
    // "test" selects the first camera of the test-pattern kind instead of a name.
    if (device == "test")
        wanted_kind = LUMO_CAMERA_TEST_PATTERN;
    // An .mp4 name or any existing regular file is first handed to lumo_camera_set_file, then
    // matched by the file-camera kind. A file therefore wins over "test".
    if (lumo_has_extension(device, ".mp4") || std::filesystem::is_regular_file(device)) {
        lumo_camera_set_file(device.c_str());
        wanted_kind = LUMO_CAMERA_FILE;
    }
    std::vector<std::string> names;
    for (const auto& camera : cameras) {
        // While no kind is wanted, the loop runs to the end and only gathers names.
        if (camera.kind == wanted_kind)
            return camera.device_id;
        names.push_back(camera.name);
    }
    // When a kind was wanted but no camera of that kind is listed, the result is -1 without trying
    // names. Otherwise the text is matched as a list index or a listed name.
    return wanted_kind >= 0 ? -1 : lumo_find_device(device, names);
}

int find_microphone(lumo_assistant& service, const std::string& device) {
    std::string name = device;
    if (device == "silent")
        name = SILENT_MICROPHONE;
    if (lumo_has_extension(device, ".wav") || std::filesystem::is_regular_file(device)) {
        // A WAV name or any existing regular file is passed through LUMO_MIC_FILE, set before the
        // names are listed. The device is then looked up by the WAV microphone's listed name
        // rather than by the file path.
        setenv("LUMO_MIC_FILE", device.c_str(), 1);
        name = WAV_MICROPHONE;
    }
    return lumo_find_device(name, microphone_names(service));
}

int list_devices() {
    for (const auto& camera : camera_list()) {
        std::printf("camera %d: %s\n", camera.device_id, camera.name);
    }
    // Listing microphones needs a service object, which is stopped again before returning. Cameras
    // are listed without one.
    lumo_assistant service;
    const auto microphones = microphone_names(service);
    for (size_t i = 0; i < microphones.size(); ++i) {
        std::printf("mic %zu: %s\n", i, microphones[i].c_str());
    }
    service.stop();
    return 0;
}

// One desktop message; prints what failed and why when the result is negative.
bool send(lumo_assistant& service, uint32_t msg_id, const void* record, unsigned length,
          const char* what) {
    // Connection 0 and an otherwise empty head. The record's length is passed separately to
    // procSyncMsg.
    MsgHead head{0, 0, msg_id, 0, 0};
    const int result = service.procSyncMsg(0, &head, const_cast<void*>(record), length);
    if (result < 0) {
        std::fprintf(stderr,
                     "lumo_show: %s failed (result %d): the feature is missing from this build "
                     "or the device could not be used; see halvorn.log\n",
                     what, result);
    }
    // Only a negative result counts as failure; zero and positive results are success.
    return result >= 0;
}

template <typename T>
bool send_record(lumo_assistant& service, uint32_t msg_id, const T& record, const char* what) {
    return send(service, msg_id, &record, sizeof record, what);
}

void copy_path(char (&target)[LUMO_PATH_LEN], const std::string& path) {
    // Copies at most LUMO_PATH_LEN - 1 bytes, so the last byte keeps the terminating NUL only if
    // the target was zeroed first. Every caller value-initialises its record for this reason.
    std::strncpy(target, path.c_str(), LUMO_PATH_LEN - 1);
}

bool publish(lumo_assistant& service, const std::string& url, const std::string& key) {
    tLUMO_UI_PUBLISH record{};
    // The key is left empty for --publish URLs, which carry their key inside the URL. Saved
    // targets pass their key separately.
    std::strncpy(record.url, url.c_str(), sizeof record.url - 1);
    std::strncpy(record.key, key.c_str(), sizeof record.key - 1);
    return send_record(service, LUMO_UI_PUBLISH, record, "--publish");
}

// The targets of --publish, then those of --publish-saved.
bool start_publishing(lumo_assistant& service, const lumo_show_options& options) {
    for (const std::string& url : options.publish) {
        // Stops at the first target that fails; targets already started stay as they are.
        if (!publish(service, url, std::string()))
            return false;
    }
    if (!options.publish_saved)
        return true;
    std::vector<lumo_publish_target> saved;
    // A missing or unreadable file and a file with no targets both end the show with the same
    // message.
    if (!lumo_load_publish_targets(lumo_data_dir() + LUMO_PUBLISH_TARGETS_FILE, saved) ||
        saved.empty()) {
        std::fprintf(stderr, "lumo_show: no saved publish targets in %s\n",
                     LUMO_PUBLISH_TARGETS_FILE);
        return false;
    }
    for (const auto& target : saved) {
        if (!publish(service, target.url, target.key))
            return false;
    }
    return true;
}

// Opens the devices and starts the features the options ask for.
bool start_show(lumo_assistant& service, const lumo_show_options& options) {
    if (!options.camera.empty()) {
        const int camera = find_camera(options.camera);
        if (camera < 0) {
            std::fprintf(stderr, "lumo_show: no camera \"%s\"\n", options.camera.c_str());
            return false;
        }
        // The second field is fixed at -1 for every camera open.
        if (!send_record(service, LUMO_UI_CAMERA_OPEN, tLUMO_UI_CAMERA_OPEN{camera, -1},
                         "--camera")) {
            return false;
        }
    }
    if (!options.mic.empty()) {
        const int mic = find_microphone(service, options.mic);
        if (mic < 0) {
            std::fprintf(stderr, "lumo_show: no microphone \"%s\"\n", options.mic.c_str());
            return false;
        }
        if (!send_record(service, LUMO_UI_VOICE, tLUMO_UI_VOICE{0, mic}, "--mic"))
            return false;
    }
    // The message carries 0 for "on" and 1 for "off". It is sent only when the option was given,
    // so the service keeps its own setting otherwise.
    if (options.noise_reduction &&
        !send_record(service, LUMO_UI_NOISE_REDUCTION,
                     lumo_int_record{*options.noise_reduction ? 0 : 1}, "--noise-reduction")) {
        return false;
    }
    // The three beauty messages are joined by &&, so a failure stops the ones after it.
    if (options.beauty &&
        !(send_record(service, LUMO_UI_SET_WHITE, lumo_int_record{0}, "--beauty") &&
          send_record(service, LUMO_UI_WHITE_LEVEL, lumo_int_record{WHITE_LEVEL}, "--beauty") &&
          send_record(service, LUMO_UI_DERMABRASION_LEVEL, lumo_int_record{SMOOTHING_LEVEL},
                      "--beauty"))) {
        return false;
    }
    if (options.thin_level &&
        !send_record(service, LUMO_UI_CAMERA_CTL_THIN,
                     tLUMO_UI_CAMERA_CTL_THIN{0, *options.thin_level}, "--thin")) {
        return false;
    }
    // The lyrics path is copied even when it is empty, leaving that field zeroed.
    if (!options.music.empty()) {
        tLUMO_UI_MUSIC_PLAY play{};
        copy_path(play.music_path, options.music);
        copy_path(play.lrc_path, options.lrc);
        if (!send_record(service, LUMO_UI_MUSIC_PLAY, play, "--music"))
            return false;
    }
    // Publishing first: a recording started right after it begins on the same key frame.
    if (!start_publishing(service, options))
        return false;
    // Each step returns at its first failure, leaving earlier features running; main then stops
    // the service and exits 1.
    if (!options.record.empty()) {
        tLUMO_UI_RECORD record{};
        copy_path(record.record_path, options.record);
        if (!send_record(service, LUMO_UI_RECORD, record, "--record"))
            return false;
    }
    return true;
}

// Waits for the given seconds (0: without limit) or a blocked SIGINT/SIGTERM.
void wait_for_end(const sigset_t& stop_signals, int seconds) {
    // With no limit, only a SIGINT or SIGTERM ends the wait.
    if (seconds == 0) {
        int signal_number = 0;
        sigwait(&stop_signals, &signal_number);
        return;
    }
    timespec left{seconds, 0};
    // Returns on a signal or a timeout (EAGAIN). An interruption restarts the wait with the
    // unchanged timeout.
    while (sigtimedwait(&stop_signals, nullptr, &left) < 0 && errno == EINTR) {
    }
}

}  // namespace

int main(int argc, char** argv) {
    lumo_show_options options;
    std::string error;
    // Exit code 2 marks a bad command line, as opposed to 1 for a show that could not start.
    if (!lumo_show_parse(argc, argv, options, error)) {
        std::fprintf(stderr, "lumo_show: %s\n%s", error.c_str(), LUMO_SHOW_USAGE);
        return 2;
    }
    // Listing devices returns before the signal mask and the callbacks are set up.
    if (options.list_devices)
        return list_devices();

    // Every thread of the service inherits the blocked signals; only the wait below takes them.
    sigset_t stop_signals;
    sigemptyset(&stop_signals);
    sigaddset(&stop_signals, SIGINT);
    sigaddset(&stop_signals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);

    // Counted by on_picture through the pointer given with the media callback.
    unsigned long pictures = 0;
    lumo_assistant service;
    service.setMediaCallback(&on_picture, &pictures);
    service.setMsgCallback(&on_notice, nullptr);
    // A failed run is followed by stop as well, before exiting with 1.
    if (service.run() != 0) {
        std::fprintf(stderr, "lumo_show: the service did not start (page port taken?)\n");
        service.stop();
        return 1;
    }
    print_line("page server on 127.0.0.1:" + std::to_string(service.page_port()));
    // The page address is printed only when the service reports a nonzero web port.
    if (service.page_ws_port() != 0)
        print_line("page on http://127.0.0.1:" + std::to_string(service.page_ws_port()) + "/");
    if (options.after_login) {
        print_line("waiting for a page to log in");
        // A stop signal during the wait ends the program with 0 before any device is opened.
        if (!wait_for_login(stop_signals)) {
            service.stop();
            return 0;
        }
    }
    // The record and publish stop messages below are sent only when the show started.
    const bool started = start_show(service, options);
    if (started) {
        print_line(options.seconds > 0 ? "running for " + std::to_string(options.seconds) + " s"
                                       : "running until interrupted");
        wait_for_end(stop_signals, options.seconds);
        // The recording ends first: closing a publish connection may take a moment.
        if (!options.record.empty()) {
            tLUMO_UI_RECORD record{};
            // The stop message carries the same path as the start message.
            record.record_stop = 1;
            copy_path(record.record_path, options.record);
            send_record(service, LUMO_UI_RECORD, record, "stopping the recording");
        }
        // A single stop message with an empty URL is sent, however many targets were started.
        if (!options.publish.empty() || options.publish_saved) {
            tLUMO_UI_PUBLISH stop{};
            stop.publish_stop = 1;
            send_record(service, LUMO_UI_PUBLISH, stop, "stopping the publishing");
        }
    }
    service.stop();
    print_line("stopped after " + std::to_string(pictures) + " preview pictures");
    // The picture count is printed even when the show failed to start.
    return started ? 0 : 1;
}
