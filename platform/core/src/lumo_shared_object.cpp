#include "lumo_shared_object.h"

#include <fcntl.h>
#include <linux/futex.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <climits>
#include <cstring>
#include <ctime>
#include <map>
#include <mutex>

#include "lumo_log.h"

namespace lumo_platform {
namespace {

constexpr uint32_t kMagic = 0x4F4D554C;  // "LUMO"
constexpr uint32_t kLayoutVersion = 1;
constexpr size_t kMaxEncodedName = 200;

std::string user_prefix() {
    return "/lumo-" + std::to_string(geteuid());
}

// Holds the per-user guard lock for one open or close (a fresh descriptor each time, so that
// threads of one process exclude each other too).
class guard_lock {
public:
    guard_lock() {
        const std::string name = user_prefix() + ".guard";
        fd_ = shm_open(name.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (fd_ < 0)
            return;
        bool ok = owned_by_me(fd_);
        if (!ok) {
            errno = EACCES;
        } else {
            ok = lock_exclusive(fd_) == 0;
        }
        if (!ok) {
            const int saved = errno;
            ::close(fd_);
            fd_ = -1;
            errno = saved;
        }
    }
    ~guard_lock() {
        if (fd_ >= 0)
            ::close(fd_);
    }
    guard_lock(const guard_lock&) = delete;
    guard_lock& operator=(const guard_lock&) = delete;
    bool ok() const { return fd_ >= 0; }

private:
    int fd_ = -1;
};

// This process's open objects, by shared-memory name.
std::mutex& table_mutex() {
    static std::mutex* m = new std::mutex;  // never destroyed: handles may close during exit
    return *m;
}
std::map<std::string, shared_object*>& table() {
    static auto* t = new std::map<std::string, shared_object*>;
    return *t;
}

// True when no live process holds the file (an exclusive flock can be had). Drops the caller's
// own flock on fd, if any, when the test fails (flock conversion is not atomic).
bool nobody_holds(int fd) {
    return flock(fd, LOCK_EX | LOCK_NB) == 0;
}

// True when shm_name still names the file open on fd.
bool name_refers_to(const std::string& shm_name, int fd) {
    const int other = shm_open(shm_name.c_str(), O_RDONLY | O_CLOEXEC, 0);
    if (other < 0)
        return false;
    struct stat a, b;
    const bool same =
        fstat(fd, &a) == 0 && fstat(other, &b) == 0 && a.st_dev == b.st_dev && a.st_ino == b.st_ino;
    ::close(other);
    return same;
}

bool init_mutex(pthread_mutex_t* mutex) {
    pthread_mutexattr_t attr;
    if (pthread_mutexattr_init(&attr) != 0)
        return false;
    bool ok = pthread_mutexattr_setpshared(&attr, PTHREAD_PROCESS_SHARED) == 0 &&
              pthread_mutexattr_setrobust(&attr, PTHREAD_MUTEX_ROBUST) == 0 &&
              pthread_mutexattr_settype(&attr, PTHREAD_MUTEX_RECURSIVE) == 0 &&
              pthread_mutex_init(mutex, &attr) == 0;
    pthread_mutexattr_destroy(&attr);
    return ok;
}

bool init_layout(shared_layout* layout, const object_init& init) {
    std::memset(static_cast<void*>(layout), 0, sizeof *layout);
    layout->magic = kMagic;
    layout->version = kLayoutVersion;
    layout->kind = init.kind;
    switch (init.kind) {
        case kind_event:
            layout->manual_reset = init.manual_reset ? 1 : 0;
            layout->signalled = init.initially_set ? 1 : 0;
            return true;
        case kind_semaphore:
            layout->count = init.initial_count;
            layout->maximum = init.maximum_count;
            return true;
        case kind_mutex:
            return init_mutex(&layout->mutex);
    }
    return false;
}

// Opens the file of a live object, or makes a fresh one; under the guard lock. Returns the
// descriptor (shared flock not yet taken) and whether it must be initialised, or -1.
int open_file(const std::string& shm_name, bool create, bool* fresh, lumo_open_result* failure) {
    *fresh = false;
    *failure = lumo_open_result::failed;
    int fd = shm_open(shm_name.c_str(), O_RDWR | O_CLOEXEC, 0);
    if (fd < 0) {
        if (errno != ENOENT)
            return -1;
        if (!create) {
            *failure = lumo_open_result::not_found;
            return -1;
        }
        fd = shm_open(shm_name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        *fresh = fd >= 0;
        return fd;
    }
    if (!owned_by_me(fd)) {
        ::close(fd);
        errno = EACCES;
        return -1;
    }
    if (nobody_holds(fd)) {  // left over by processes that are gone
        if (!create) {
            shm_unlink(shm_name.c_str());
            ::close(fd);
            *failure = lumo_open_result::not_found;
            return -1;
        }
        *fresh = true;
        return fd;
    }
    if (errno != EWOULDBLOCK) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Maps the file and initialises or checks it; under the guard lock. Returns the result.
lumo_open_result map_file(int fd, bool fresh, const object_init& init, shared_layout** out) {
    if (fresh && ftruncate(fd, sizeof(shared_layout)) != 0)
        return lumo_open_result::failed;
    struct stat st;
    if (fstat(fd, &st) != 0)
        return lumo_open_result::failed;
    if (static_cast<size_t>(st.st_size) < sizeof(shared_layout)) {
        errno = EPROTO;
        return lumo_open_result::failed;
    }
    void* address = mmap(nullptr, sizeof(shared_layout), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (address == MAP_FAILED)
        return lumo_open_result::failed;
    auto* layout = static_cast<shared_layout*>(address);
    lumo_open_result result = fresh ? lumo_open_result::created : lumo_open_result::already_exists;
    if (fresh) {
        if (!init_layout(layout, init))
            result = lumo_open_result::failed;
    } else if (layout->magic != kMagic || layout->version != kLayoutVersion) {
        errno = EPROTO;
        result = lumo_open_result::failed;
    } else if (layout->kind != init.kind) {
        result = lumo_open_result::wrong_kind;
    }
    if (!lumo_open_ok(result)) {
        munmap(address, sizeof(shared_layout));
        return result;
    }
    *out = layout;
    return result;
}

}  // namespace

std::string shm_name_for(const std::string& name) {
    const std::string encoded = encode_name(name);
    if (encoded.empty() || encoded.size() > kMaxEncodedName)
        return std::string();
    return user_prefix() + "-" + encoded;
}

lumo_open_result open_shared(const std::string& name, const object_init& init, bool create,
                             shared_object** object) {
    const std::string shm_name = shm_name_for(name);
    if (shm_name.empty()) {
        errno = ENAMETOOLONG;
        return lumo_open_result::failed;
    }
    std::lock_guard<std::mutex> table_guard(table_mutex());
    auto found = table().find(shm_name);
    if (found != table().end()) {
        if (found->second->kind != init.kind)
            return lumo_open_result::wrong_kind;
        ++found->second->handles;
        *object = found->second;
        return lumo_open_result::already_exists;
    }
    guard_lock guard;
    if (!guard.ok())
        return lumo_open_result::failed;
    bool fresh = false;
    lumo_open_result result;
    const int fd = open_file(shm_name, create, &fresh, &result);
    if (fd < 0)
        return result;
    shared_layout* layout = nullptr;
    result = map_file(fd, fresh, init, &layout);
    if (lumo_open_ok(result) && flock(fd, LOCK_SH) != 0) {
        munmap(layout, sizeof(shared_layout));
        result = lumo_open_result::failed;
    }
    if (!lumo_open_ok(result)) {
        const int saved = errno;
        if (fresh)
            shm_unlink(shm_name.c_str());
        ::close(fd);
        errno = saved;
        return result;
    }
    auto* opened = new shared_object;
    opened->name = name;
    opened->shm_name = shm_name;
    opened->kind = init.kind;
    opened->fd = fd;
    opened->layout = layout;
    opened->handles = 1;
    if (fresh && init.kind == kind_mutex && init.initially_owned) {
        pthread_mutex_lock(&layout->mutex);  // fresh and unseen: cannot block
        opened->owner_tid = gettid();
        opened->owner_depth = 1;
    }
    table()[shm_name] = opened;
    *object = opened;
    return result;
}

void release_shared(shared_object* object) {
    std::lock_guard<std::mutex> table_guard(table_mutex());
    if (--object->handles > 0)
        return;
    table().erase(object->shm_name);
    if (object->kind == kind_mutex && object->owner_depth > 0) {
        if (object->owner_tid != gettid()) {
            // Another thread of this process owns it: unmapping now would break that thread's
            // robust-mutex list, so the object stays mapped (and alive) until the process ends.
            debug_info("named mutex %s closed while another thread owns it; kept",
                       object->name.c_str());
            return;
        }
        while (object->owner_depth > 0) {
            --object->owner_depth;
            pthread_mutex_unlock(&object->layout->mutex);
        }
    }
    {
        guard_lock guard;
        if (guard.ok() && nobody_holds(object->fd) &&
            name_refers_to(object->shm_name, object->fd)) {
            shm_unlink(object->shm_name.c_str());
        }
        munmap(object->layout, sizeof(shared_layout));
        ::close(object->fd);
    }
    delete object;
}

bool shared_exists(const std::string& name) {
    const std::string shm_name = shm_name_for(name);
    if (shm_name.empty())
        return false;
    std::lock_guard<std::mutex> table_guard(table_mutex());
    if (table().count(shm_name) != 0)
        return true;
    guard_lock guard;
    if (!guard.ok())
        return false;
    bool fresh = false;
    lumo_open_result ignored;
    const int fd = open_file(shm_name, false, &fresh, &ignored);
    if (fd < 0)
        return false;
    ::close(fd);
    return true;
}

uint64_t deadline_after(uint32_t timeout_ms) {
    if (timeout_ms == LUMO_INFINITE)
        return 0;
    return monotonic_ms() + timeout_ms;
}

timespec to_timespec(uint64_t ms) {
    return timespec{static_cast<time_t>(ms / 1000), static_cast<long>(ms % 1000) * 1000000L};
}

void futex_wait_until(uint32_t* word, uint32_t expected, uint64_t deadline_ms) {
    const timespec deadline = to_timespec(deadline_ms);
    const timespec* limit = deadline_ms != 0 ? &deadline : nullptr;
    // FUTEX_WAIT_BITSET takes an absolute CLOCK_MONOTONIC deadline; no PRIVATE flag, so that
    // waiters in other processes mapping the same page are found.
    syscall(SYS_futex, word, FUTEX_WAIT_BITSET, expected, limit, nullptr, FUTEX_BITSET_MATCH_ANY);
}

void wake_all(uint32_t* word) {
    syscall(SYS_futex, word, FUTEX_WAKE, INT_MAX, nullptr, nullptr, 0);
}

}  // namespace lumo_platform
