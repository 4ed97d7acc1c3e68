// The peer process of the platform tests. Usage: platform_test_helper <command> <arguments>.
// Exit codes as in platform_test_util.h: 0 yes/done, 1 no/timeout/existed, 2 failure,
// 3 "died holding", 4 abandoned.
#include <signal.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "lumo_crash_report.h"
#include "lumo_instance_mark.h"
#include "lumo_named_object.h"
#include "lumo_window_msg.h"

namespace {

// Writes the ready file in one step (written under another name, then renamed).
void mark_ready(const std::string& path, const std::string& text = "ready") {
    // The text is written under a ".part" name and renamed into place only after the stream is
    // closed. A test polling for the final name therefore never finds it empty or half written.
    const std::string temp = path + ".part";
    {
        // The inner scope closes the stream, which flushes the text before the rename.
        std::ofstream out(temp);
        out << text;
    }
    std::rename(temp.c_str(), path.c_str());
}

// pause returns after each caught signal, so the loop resumes waiting. Whatever the command holds
// stays alive until a signal ends the process.
[[noreturn]] void wait_to_be_killed() {
    for (;;)
        pause();
}

// Base 0 reads "16", "0x10" and "020" all as 16. Text that is no number gives 0.
uint32_t number(const std::string& text) {
    return static_cast<uint32_t>(std::strtoul(text.c_str(), nullptr, 0));
}

// Maps a wait result to the helper's exit code: signalled 0, timeout 1, abandoned 4, and failed or
// any other result 2.
int wait_code(lumo_wait_result r) {
    switch (r) {
        case lumo_wait_result::signalled:
            return 0;
        case lumo_wait_result::timeout:
            return 1;
        case lumo_wait_result::abandoned:
            return 4;
        default:
            return 2;
    }
}

// a[0] is the command, and main ensures it exists. need(n) is true when at least n arguments
// follow it. A known command with too few arguments is not matched and falls through to the final
// 2.
int run(const std::vector<std::string>& a) {
    const std::string& command = a[0];
    auto need = [&](size_t n) { return a.size() >= n + 1; };

    // Uses open rather than create, so the event must already exist, made by the test. Anything
    // but already_exists gives 2.
    if (command == "set-event" && need(1)) {  // NAME
        lumo_named_event event;
        if (event.open(a[1].c_str()) != lumo_open_result::already_exists)
            return 2;
        return event.set() ? 0 : 2;
    }
    if (command == "wait-event" && need(2)) {  // NAME TIMEOUT_MS
        lumo_named_event event;
        if (event.open(a[1].c_str()) != lumo_open_result::already_exists)
            return 2;
        return wait_code(event.wait(number(a[2])));
    }
    // Exit 0 when this process created the event and 1 when it already existed. With a READY path,
    // the helper keeps the event alive until it is killed, so a second instance sees it as
    // existing.
    if (command == "one-instance-event" && need(1)) {  // NAME [READY]: 0 created, 1 existed
        lumo_named_event event;
        const lumo_open_result r = event.open_or_create(a[1].c_str(), true, false);
        if (r == lumo_open_result::already_exists)
            return 1;
        if (r != lumo_open_result::created)
            return 2;
        if (!need(2))
            return 0;
        mark_ready(a[2]);
        wait_to_be_killed();
    }
    // The ready file is written only after the lock is taken, so the test knows the mutex is held.
    // "exit" uses _exit(3), which skips destructors and atexit handlers, so the mutex is never
    // unlocked. Any word other than exit, abort or kill waits to be killed.
    if (command == "hold-mutex" && need(3)) {  // NAME exit|abort|kill|wait READY
        lumo_named_mutex mutex;
        if (!lumo_open_ok(mutex.open_or_create(a[1].c_str(), false)))
            return 2;
        if (mutex.lock(LUMO_INFINITE) == lumo_wait_result::failed)
            return 2;
        mark_ready(a[3]);
        if (a[2] == "exit")
            _exit(3);
        if (a[2] == "abort")
            abort();
        if (a[2] == "kill")
            kill(getpid(), SIGKILL);
        wait_to_be_killed();
    }
    if (command == "lock-mutex" && need(2)) {  // NAME TIMEOUT_MS
        lumo_named_mutex mutex;
        if (!lumo_open_ok(mutex.open_or_create(a[1].c_str(), false)))
            return 2;
        // Codes 0 and 4 both mean the lock was obtained (an abandoned mutex is still acquired), so
        // it is unlocked before exiting. Codes 1 and 2 never hold it.
        const int code = wait_code(mutex.lock(number(a[2])));
        if (code == 0 || code == 4)
            mutex.unlock();
        return code;
    }
    if (command == "release-semaphore" && need(2)) {  // NAME COUNT
        lumo_named_semaphore semaphore;
        if (semaphore.open(a[1].c_str()) != lumo_open_result::already_exists)
            return 2;
        // A refused release exits 1, not 2, because the semaphore was opened.
        return semaphore.release(number(a[2])) ? 0 : 1;
    }
    if (command == "instance-mark" && need(1)) {  // NAME [READY]: 0 acquired, 1 refused
        lumo_instance_mark mark;
        if (!mark.acquire(a[1].c_str()))
            return 1;
        if (!need(2))
            return 0;
        mark_ready(a[2]);
        wait_to_be_killed();
    }
    if (command == "post" && need(4)) {  // WINDOW MSG WPARAM LPARAM
        return lumo_post_window_message(a[1], number(a[2]), std::strtoull(a[3].c_str(), nullptr, 0),
                                        std::strtoll(a[4].c_str(), nullptr, 0)) == 0
                   ? 0
                   : 1;
    }
    // COUNT 3 posts LUMO_WM_CHECK_UPDATE with wParam 0, 1 and 2, in that order. The first failed
    // post ends the command with 1.
    if (command == "post-many" && need(2)) {  // WINDOW COUNT: messages 0..COUNT-1, wParam = i
        for (uint32_t i = 0; i < number(a[2]); ++i) {
            if (lumo_post_window_message(a[1], LUMO_WM_CHECK_UPDATE, i, 0) != 0)
                return 1;
        }
        return 0;
    }
    if (command == "copy" && need(3)) {  // WINDOW DWDATA TEXT
        return lumo_send_copy_data(a[1], number(a[2]), a[3].data(), a[3].size()) == 0 ? 0 : 1;
    }
    if (command == "window" && need(2)) {  // NAME READY: a window that dies without cleaning up
        lumo_msg_window window;
        // The callback ignores every message. The window exists only to be killed without being
        // destroyed.
        if (window.create(a[1], [](uint32_t, uint64_t, int64_t) {}) != 0)
            return 1;
        mark_ready(a[2]);
        wait_to_be_killed();
    }
    // a[1] is the output file, so the echoed arguments start at index 2. The first line is the
    // working directory, or "?" when getcwd fails, for example for a path longer than 4096 bytes.
    if (command == "write-args" && need(1)) {  // OUTFILE ARGS...: cwd, then one arg per line
        std::ofstream out(a[1]);
        char cwd[4096];
        out << (getcwd(cwd, sizeof cwd) != nullptr ? cwd : "?") << "\n";
        for (size_t i = 2; i < a.size(); ++i)
            out << a[i] << "\n";
        return 0;
    }
    if (command == "sleep" && need(1)) {  // MS
        // Milliseconds become microseconds for usleep.
        usleep(number(a[1]) * 1000);
        return 0;
    }
    // Installs the crash handler with directory a[1], prefix a[2] and exit code a[4]. It then dies
    // by abort or by a real access fault, depending on a[3].
    if (command == "crash" && need(4)) {  // DIR PREFIX segv|abort EXIT_CODE
        if (lumo_install_crash_handler(a[1], a[2], "(V1.0.108.0)",
                                       static_cast<int>(number(a[4]))) != 0) {
            return 2;
        }
        if (a[3] == "abort")
            abort();
        // A real access fault: a write into a page that allows no access.
        void* page = mmap(nullptr, 4096, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        // When the page cannot be mapped, the command fails with 2 before any write.
        if (page == MAP_FAILED)
            return 2;
        *static_cast<volatile int*>(page) = 1;
        return 0;
    }
    // An unknown command, or a known one with too few arguments.
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    // With no command there is nothing to run.
    if (argc < 2)
        return 2;
    // argv[0] is dropped, so a[0] is the command.
    return run(std::vector<std::string>(argv + 1, argv + argc));
}
