/*
 * Installs a handler for five fatal signals that writes a text crash report and then ends the
 * process with a chosen exit code. The report holds the signal, code, address, pid, thread, local
 * time, registers, backtrace and memory maps. lumo_install_crash_handler copies the dump folder,
 * prefix, version and UTC offset into fixed buffers first, so the handler needs no heap. It builds
 * text only in stack buffers through text_builder and puts it out with raw write calls. Each
 * thread that calls lumo_crash_handler_thread_init gets an alternate stack, so the handler can
 * still run after that thread's stack overflows. lumo_crash_report_file_name builds the same file
 * name for a given local time.
 */
#include "lumo_crash_report.h"

#include <execinfo.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <ucontext.h>
#include <unistd.h>

#include <atomic>
#include <climits>
#include <cstdint>
#include <cstring>

#include "lumo_log.h"

namespace {

constexpr int kFatalSignals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT};
constexpr int kMaxFrames = 64;

// Appends text to a fixed buffer; only async-signal-safe work.
class text_builder {
public:
    // Writing the terminator here keeps text() valid before anything is added; capacity must be at
    // least 1.
    text_builder(char* buffer, size_t capacity) : buffer_(buffer), capacity_(capacity) {
        buffer_[0] = '\0';
    }
    text_builder& add(const char* text) {
        // Stops one byte short of capacity to leave room for the terminator and drops the rest:
        // capacity 4 and "hello" keep "hel".
        while (*text != '\0' && length_ + 1 < capacity_)
            buffer_[length_++] = *text++;
        buffer_[length_] = '\0';
        return *this;
    }
    text_builder& add_decimal(long long value) {
        char digits[24];
        int n = 0;
        // The magnitude is negated in unsigned arithmetic so that the most negative value also
        // works: LLONG_MIN gives 2^63 with no signed overflow.
        unsigned long long magnitude =
            value < 0 ? 0ull - static_cast<unsigned long long>(value) : value;
        // A do-while so that 0 still yields the digit "0". Digits come out least significant first
        // and are reversed below: 305 gives '5','0','3' and then "305".
        do {
            digits[n++] = static_cast<char>('0' + magnitude % 10);
            magnitude /= 10;
        } while (magnitude != 0);
        if (value < 0)
            add("-");
        char text[24];
        for (int i = 0; i < n; ++i)
            text[i] = digits[n - 1 - i];
        text[n] = '\0';
        return add(text);
    }
    text_builder& add_hex(uint64_t value) {
        char text[19] = "0x";
        // Always 16 zero-padded digits, taken from the highest nibble down, so 255 prints as
        // 0x00000000000000ff.
        for (int i = 0; i < 16; ++i) {
            text[2 + i] = "0123456789abcdef"[(value >> (60 - 4 * i)) & 15];
        }
        text[18] = '\0';
        return add(text);
    }
    const char* text() const { return buffer_; }
    size_t length() const { return length_; }

private:
    char* buffer_;
    size_t capacity_;
    size_t length_ = 0;
};

struct civil_time {
    long long year;
    int month, day, hour, minute, second;
};

// Seconds since 1970 (already shifted to local time) to a calendar date, without the C
// library's locks (H. Hinnant's civil_from_days).
civil_time civil_from_seconds(long long seconds) {
    // Floors the division for times before 1970. For -1 s, days is 0 and rest is -1, which becomes
    // rest 86399 and days -1: 23:59:59 of the day before day 0.
    long long days = seconds / 86400;
    long long rest = seconds % 86400;
    if (rest < 0) {
        rest += 86400;
        --days;
    }
    // Days are recounted from a March 1, so any leap day falls at the end of a computed year. era
    // counts whole 146097-day (400-year) cycles, with floor division for negative counts.
    days += 719468;
    const long long era = (days >= 0 ? days : days - 146096) / 146097;
    const long long doe = days - era * 146097;
    const long long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const long long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const long long mp = (5 * doy + 2) / 153;
    civil_time t;
    t.day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    // mp counts months from March: 0..9 are March to December and 10, 11 are January and February.
    // Those two belong to the next calendar year, hence the +1 for year.
    t.month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    t.year = yoe + era * 400 + (t.month <= 2 ? 1 : 0);
    t.hour = static_cast<int>(rest / 3600);
    t.minute = static_cast<int>(rest % 3600 / 60);
    t.second = static_cast<int>(rest % 60);
    return t;
}

// The name is dir, a '/' if dir lacks one, then prefix and version, then six time fields each
// after '_' without zero padding, then ".dmp". Month 3 therefore appears as "_3".
void build_file_name(text_builder& name, const char* dir, const char* prefix, const char* version,
                     const civil_time& t) {
    name.add(dir);
    const size_t dir_length = std::strlen(dir);
    if (dir_length > 0 && dir[dir_length - 1] != '/')
        name.add("/");
    name.add(prefix).add(version);
    const long long fields[] = {t.year, t.month, t.day, t.hour, t.minute, t.second};
    for (long long field : fields)
        name.add("_").add_decimal(field);
    name.add(".dmp");
}

// Settings read by the handler; written only by lumo_install_crash_handler.
struct crash_settings {
    char dir[PATH_MAX];
    char prefix[256];
    char version[128];
    long utc_offset_seconds;
    int exit_code;
};
crash_settings g_settings;
// Turned on by the first handler entry and never turned off, because the process ends afterwards.
std::atomic<bool> g_handling{false};

void copy_text(char* target, size_t capacity, const std::string& text) {
    // Copies at most capacity-1 bytes; longer text is cut short and always terminated.
    const size_t n = text.size() < capacity - 1 ? text.size() : capacity - 1;
    std::memcpy(target, text.data(), n);
    target[n] = '\0';
}

const char* signal_name(int sig) {
    switch (sig) {
        case SIGSEGV:
            return "SIGSEGV";
        case SIGBUS:
            return "SIGBUS";
        case SIGILL:
            return "SIGILL";
        case SIGFPE:
            return "SIGFPE";
        case SIGABRT:
            return "SIGABRT";
        default:
            return "?";
    }
}

// Resumes after partial writes and retries on EINTR. Any other error or a zero-byte write ends the
// loop silently, since the handler has nowhere to report it.
void write_all(int fd, const char* text, size_t length) {
    while (length > 0) {
        const ssize_t n = write(fd, text, length);
        if (n <= 0) {
            if (n < 0 && errno == EINTR)
                continue;
            return;
        }
        text += n;
        length -= static_cast<size_t>(n);
    }
}

// context is the ucontext_t the kernel passes to an SA_SIGINFO handler. The fixed list gives 18
// lines on x86_64 and the loop gives 33 on aarch64, all within the 2048-byte buffer.
void write_registers(int fd, const void* context) {
    char buffer[2048];
    text_builder out(buffer, sizeof buffer);
    out.add("registers:\n");
    const auto* uc = static_cast<const ucontext_t*>(context);
#if defined(__x86_64__)
    static const struct {
        const char* name;
        int index;
    } kRegs[] = {{"rip", REG_RIP}, {"rsp", REG_RSP},   {"rbp", REG_RBP}, {"rax", REG_RAX},
                 {"rbx", REG_RBX}, {"rcx", REG_RCX},   {"rdx", REG_RDX}, {"rsi", REG_RSI},
                 {"rdi", REG_RDI}, {"r8", REG_R8},     {"r9", REG_R9},   {"r10", REG_R10},
                 {"r11", REG_R11}, {"r12", REG_R12},   {"r13", REG_R13}, {"r14", REG_R14},
                 {"r15", REG_R15}, {"eflags", REG_EFL}};
    for (const auto& reg : kRegs) {
        out.add("  ").add(reg.name).add(" ").add_hex(
            static_cast<uint64_t>(uc->uc_mcontext.gregs[reg.index]));
        out.add("\n");
    }
#elif defined(__aarch64__)
    out.add("  pc ").add_hex(uc->uc_mcontext.pc).add("\n");
    out.add("  sp ").add_hex(uc->uc_mcontext.sp).add("\n");
    for (int i = 0; i < 31; ++i) {
        out.add("  x").add_decimal(i).add(" ").add_hex(uc->uc_mcontext.regs[i]).add("\n");
    }
#else
    (void)uc;
    out.add("  (not recorded on this processor)\n");
#endif
    write_all(fd, out.text(), out.length());
}

// Streams the file in 4 KiB chunks through write_all; if the file cannot be opened, the section
// stays empty.
void copy_file_into(int fd, const char* path) {
    const int in = open(path, O_RDONLY | O_CLOEXEC);
    if (in < 0)
        return;
    char chunk[4096];
    ssize_t n;
    while ((n = read(in, chunk, sizeof chunk)) > 0)
        write_all(fd, chunk, static_cast<size_t>(n));
    close(in);
}

void write_report(int fd, int sig, const siginfo_t* info, const void* context,
                  const civil_time& t) {
    // Each section goes to the file as soon as it is built, so if a later section fails the
    // earlier ones are still on disk.
    char buffer[1024];
    text_builder out(buffer, sizeof buffer);
    // PR_GET_NAME fills at most 16 bytes including the NUL; the zeroed 17-byte array keeps it
    // terminated in any case.
    char thread_name[17] = {};
    prctl(PR_GET_NAME, thread_name, 0, 0, 0);
    out.add("Lumo crash report\n");
    out.add("signal: ").add_decimal(sig).add(" ").add(signal_name(sig)).add("\n");
    out.add("code: ").add_decimal(info != nullptr ? info->si_code : 0).add("\n");
    out.add("address: ")
        .add_hex(info != nullptr ? reinterpret_cast<uintptr_t>(info->si_addr) : 0)
        .add("\n");
    out.add("pid: ").add_decimal(getpid()).add("\n");
    out.add("tid: ").add_decimal(gettid()).add(" (").add(thread_name).add(")\n");
    out.add("time: ").add_decimal(t.year).add("-").add_decimal(t.month).add("-");
    out.add_decimal(t.day).add(" ").add_decimal(t.hour).add(":").add_decimal(t.minute);
    out.add(":").add_decimal(t.second).add("\n");
    write_all(fd, out.text(), out.length());
    if (context != nullptr)
        write_registers(fd, context);
    static const char kBacktrace[] = "backtrace:\n";
    write_all(fd, kBacktrace, sizeof kBacktrace - 1);
    void* frames[kMaxFrames];
    const int count = backtrace(frames, kMaxFrames);
    // Writes one symbol line per frame, up to 64 frames, straight to fd instead of into allocated
    // strings.
    backtrace_symbols_fd(frames, count, fd);
    static const char kMaps[] = "maps:\n";
    write_all(fd, kMaps, sizeof kMaps - 1);
    copy_file_into(fd, "/proc/self/maps");
}

void on_fatal_signal(int sig, siginfo_t* info, void* context) {
    // exchange returns the previous value, so only the first fault goes on. Every later one blocks
    // in pause until the first calls _exit.
    if (g_handling.exchange(true)) {
        // A second fault (in the handler or another thread): let the first one finish.
        for (;;)
            pause();
    }
    // Uses the UTC offset captured at install time rather than calling the C library, so an offset
    // change after installation does not show here.
    const long long now = static_cast<long long>(time(nullptr)) + g_settings.utc_offset_seconds;
    const civil_time t = civil_from_seconds(now);
    char name_buffer[PATH_MAX + 512];
    text_builder name(name_buffer, sizeof name_buffer);
    build_file_name(name, g_settings.dir, g_settings.prefix, g_settings.version, t);
    // O_TRUNC means a second crash within the same second, with the same settings, overwrites the
    // earlier file.
    const int fd = open(name.text(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) {
        // No report possible (the folder is gone): the signal takes its default course.
        signal(sig, SIG_DFL);
        raise(sig);
        return;
    }
    write_report(fd, sig, info, context, t);
    close(fd);
    // _exit skips atexit handlers and static destructors, so no other code runs after the report.
    _exit(g_settings.exit_code);
}

}  // namespace

// Works per thread: it returns at once if this thread already has an enabled alternate stack.
// Otherwise it maps 64 KiB plus SIGSTKSZ and drops the mapping only if sigaltstack refuses it.
void lumo_crash_handler_thread_init() {
    stack_t current;
    if (sigaltstack(nullptr, &current) == 0 && !(current.ss_flags & SS_DISABLE))
        return;
    const size_t size = 64 * 1024 + static_cast<size_t>(SIGSTKSZ);
    void* memory = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (memory == MAP_FAILED)
        return;
    stack_t stack{};
    stack.ss_sp = memory;
    stack.ss_size = size;
    if (sigaltstack(&stack, nullptr) != 0)
        munmap(memory, size);
    // The stack stays mapped for the life of the process (a thread may end while it is set).
}

// Returns -1 when dump_dir or prefix is empty or dump_dir is not an existing directory; the
// version text may be empty. On success it returns 0 after the handler is set for all five
// signals.
int lumo_install_crash_handler(const std::string& dump_dir, const std::string& prefix,
                               const std::string& version_text, int exit_code) {
    struct stat st;
    const bool dir_exists =
        !dump_dir.empty() && stat(dump_dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
    if (dump_dir.empty() || prefix.empty() || !dir_exists) {
        debug_info("create dump file param is invalid : path/name/path dir is exist:%s/%s/%s",
                   dump_dir.c_str(), prefix.c_str(), dir_exists ? "true" : "false");
        return -1;
    }
    copy_text(g_settings.dir, sizeof g_settings.dir, dump_dir);
    copy_text(g_settings.prefix, sizeof g_settings.prefix, prefix);
    copy_text(g_settings.version, sizeof g_settings.version, version_text);
    const time_t now = time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    // tm_gmtoff is the local offset east of UTC in seconds at install time; on_fatal_signal adds
    // it to time().
    g_settings.utc_offset_seconds = local.tm_gmtoff;
    g_settings.exit_code = exit_code;

    void* warm_up[1];
    backtrace(warm_up, 1);  // loads the unwinder now, not inside the handler
    // Covers only the installing thread; other threads call lumo_crash_handler_thread_init
    // themselves.
    lumo_crash_handler_thread_init();
    struct sigaction action {};
    action.sa_sigaction = on_fatal_signal;
    // SA_ONSTACK uses the thread's alternate stack when one is set. With an empty mask, only the
    // signal being handled is blocked during the handler.
    action.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigemptyset(&action.sa_mask);
    for (int sig : kFatalSignals)
        sigaction(sig, &action, nullptr);
    return 0;
}

std::string lumo_crash_report_file_name(const std::string& dump_dir, const std::string& prefix,
                                        const std::string& version_text, const std::tm& local) {
    // tm_year counts from 1900 and tm_mon from 0, so both are shifted to match civil_from_seconds.
    const civil_time t{local.tm_year + 1900LL, local.tm_mon + 1, local.tm_mday,
                       local.tm_hour,          local.tm_min,     local.tm_sec};
    // Room for the three strings plus 128 bytes for the separators, six numbers and the ".dmp"
    // suffix.
    std::string buffer(dump_dir.size() + prefix.size() + version_text.size() + 128, '\0');
    text_builder name(buffer.data(), buffer.size());
    build_file_name(name, dump_dir.c_str(), prefix.c_str(), version_text.c_str(), t);
    return std::string(name.text(), name.length());
}
