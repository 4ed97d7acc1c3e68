/*
 * Gives named events, mutexes and semaphores that processes share through lumo_platform objects
 * kept in shared memory. lumo_named_object owns one reference to a shared object and releases it
 * on close, destruction or move-assignment. open_object always closes first, so a failed open
 * leaves the object empty. Events and semaphores keep their state in 32-bit words of the shared
 * layout: waits call wait_for_word with a predicate that claims the state atomically, and set or
 * release wake every waiter. The mutex wraps a pthread mutex in the layout and keeps the owning
 * thread and recursion depth on the handle's object.
 */
#include "lumo_named_object.h"

#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <ctime>

#include "lumo_shared_object.h"

using lumo_platform::object_init;
using lumo_platform::shared_object;

namespace {

// Wraps a plain uint32_t of the shared layout for atomic access; every read and write of signalled
// and count goes through it.
std::atomic_ref<uint32_t> word(uint32_t& value) {
    return std::atomic_ref<uint32_t>(value);
}

}  // namespace

// ---- lumo_named_object ----

lumo_named_object::lumo_named_object() = default;

lumo_named_object::~lumo_named_object() {
    close();
}

// The moved-from object is left empty, so only one destructor releases the shared reference.
lumo_named_object::lumo_named_object(lumo_named_object&& other) noexcept : object_(other.object_) {
    other.object_ = nullptr;
}

lumo_named_object& lumo_named_object::operator=(lumo_named_object&& other) noexcept {
    if (this != &other) {
        close();
        object_ = other.object_;
        other.object_ = nullptr;
    }
    return *this;
}

void lumo_named_object::close() {
    if (object_ == nullptr)
        return;
    lumo_platform::release_shared(object_);
    object_ = nullptr;
}

const std::string& lumo_named_object::name() const {
    static const std::string empty;
    // A closed object reports a static empty string instead of a dangling reference.
    return object_ != nullptr ? object_->name : empty;
}

lumo_open_result lumo_named_object::open_object(const char* name, const object_init& init,
                                                bool create) {
    close();
    if (name == nullptr || *name == '\0') {
        errno = EINVAL;
        return lumo_open_result::failed;
    }
    // create chooses between open_or_create and open-only; the settings in init apply only when
    // the object gets created.
    return lumo_platform::open_shared(name, init, create, &object_);
}

// ---- lumo_named_event ----

lumo_open_result lumo_named_event::open_or_create(const char* name, bool manual_reset,
                                                  bool initially_set) {
    object_init init{lumo_platform::kind_event};
    init.manual_reset = manual_reset;
    init.initially_set = initially_set;
    return open_object(name, init, true);
}

lumo_open_result lumo_named_event::open(const char* name) {
    return open_object(name, object_init{lumo_platform::kind_event}, false);
}

bool lumo_named_event::set() {
    if (object_ == nullptr)
        return false;
    uint32_t& signalled = object_->layout->signalled;
    // The store comes before the wake, so a woken waiter's predicate already sees 1.
    word(signalled).store(1);
    lumo_platform::wake_all(&signalled);
    return true;
}

bool lumo_named_event::reset() {
    if (object_ == nullptr)
        return false;
    // No wake is needed, because no waiter waits for 0.
    word(object_->layout->signalled).store(0);
    return true;
}

lumo_wait_result lumo_named_event::wait(uint32_t timeout_ms) {
    if (object_ == nullptr)
        return lumo_wait_result::failed;
    lumo_platform::shared_layout* layout = object_->layout;
    const bool manual_reset = layout->manual_reset != 0;
    // With manual reset the event stays set and every waiter passes. With auto reset only the
    // waiter whose exchange turns 1 into 0 passes; the others woken by set go on waiting.
    return lumo_platform::wait_for_word(&layout->signalled, timeout_ms, [layout, manual_reset] {
        if (manual_reset)
            return word(layout->signalled).load() == 1;
        uint32_t expected = 1;
        return word(layout->signalled).compare_exchange_strong(expected, 0);
    });
}

// ---- lumo_named_mutex ----

lumo_open_result lumo_named_mutex::open_or_create(const char* name, bool initially_owned) {
    object_init init{lumo_platform::kind_mutex};
    init.initially_owned = initially_owned;
    return open_object(name, init, true);
}

lumo_open_result lumo_named_mutex::open(const char* name) {
    return open_object(name, object_init{lumo_platform::kind_mutex}, false);
}

lumo_wait_result lumo_named_mutex::lock(uint32_t timeout_ms) {
    if (object_ == nullptr)
        return lumo_wait_result::failed;
    pthread_mutex_t* mutex = &object_->layout->mutex;
    int rc;
    // Timeout 0 only tries, LUMO_INFINITE waits without limit, and any other value becomes an
    // absolute deadline on CLOCK_MONOTONIC.
    if (timeout_ms == 0) {
        rc = pthread_mutex_trylock(mutex);
    } else if (timeout_ms == LUMO_INFINITE) {
        rc = pthread_mutex_lock(mutex);
    } else {
        const timespec deadline =
            lumo_platform::to_timespec(lumo_platform::deadline_after(timeout_ms));
        rc = pthread_mutex_clocklock(mutex, CLOCK_MONOTONIC, &deadline);
    }
    lumo_wait_result result;
    switch (rc) {
        case 0:
            result = lumo_wait_result::signalled;
            break;
        case EOWNERDEAD:
            // The owner ended while holding it; we own it now and make it usable again.
            pthread_mutex_consistent(mutex);
            // The lock is held even though the result is abandoned, so the caller must still
            // unlock.
            result = lumo_wait_result::abandoned;
            break;
        // EBUSY comes from trylock and ETIMEDOUT from clocklock; both report timeout.
        case EBUSY:
        case ETIMEDOUT:
            return lumo_wait_result::timeout;
        default:
            errno = rc;
            return lumo_wait_result::failed;
    }
    const pid_t me = gettid();
    // The depth grows only when this thread is already the recorded owner. Two locks by one thread
    // give depth 2, and two unlocks bring it back to 0 and clear the owner.
    if (object_->owner_tid != me || object_->owner_depth == 0) {
        object_->owner_tid = me;
        object_->owner_depth = 1;
    } else {
        ++object_->owner_depth;
    }
    return result;
}

bool lumo_named_mutex::unlock() {
    // Refuses threads that are not the recorded owner and a handle that holds no lock.
    if (object_ == nullptr || object_->owner_tid != gettid() || object_->owner_depth == 0) {
        return false;
    }
    if (--object_->owner_depth == 0)
        object_->owner_tid = 0;
    return pthread_mutex_unlock(&object_->layout->mutex) == 0;
}

// ---- lumo_named_semaphore ----

lumo_open_result lumo_named_semaphore::open_or_create(const char* name, uint32_t initial_count,
                                                      uint32_t maximum_count) {
    // Needs a maximum from 1 to 0x7FFFFFFF and an initial count no larger than it; (3, 2) fails
    // with EINVAL. close comes first, as in open_object.
    if (maximum_count == 0 || maximum_count > 0x7FFFFFFFu || initial_count > maximum_count) {
        close();
        errno = EINVAL;
        return lumo_open_result::failed;
    }
    object_init init{lumo_platform::kind_semaphore};
    init.initial_count = initial_count;
    init.maximum_count = maximum_count;
    return open_object(name, init, true);
}

lumo_open_result lumo_named_semaphore::open(const char* name) {
    return open_object(name, object_init{lumo_platform::kind_semaphore}, false);
}

lumo_wait_result lumo_named_semaphore::wait(uint32_t timeout_ms) {
    if (object_ == nullptr)
        return lumo_wait_result::failed;
    uint32_t& count = object_->layout->count;
    // Takes one unit when the count is above 0. A failed weak exchange reloads seen and tries
    // again, and 0 returns false so the wait goes on.
    return lumo_platform::wait_for_word(&count, timeout_ms, [&count] {
        uint32_t seen = word(count).load();
        while (seen > 0) {
            if (word(count).compare_exchange_weak(seen, seen - 1))
                return true;
        }
        return false;
    });
}

bool lumo_named_semaphore::release(uint32_t count, uint32_t* previous_count) {
    if (object_ == nullptr || count == 0)
        return false;
    lumo_platform::shared_layout* layout = object_->layout;
    uint32_t seen = word(layout->count).load();
    do {
        // Compares against maximum minus count so the sum cannot wrap, and count > maximum keeps
        // that subtraction from wrapping. With maximum 5, seen 4 and count 2, 4 > 3 refuses the
        // release and leaves the count unchanged.
        if (count > layout->maximum || seen > layout->maximum - count)
            return false;
    } while (!word(layout->count).compare_exchange_weak(seen, seen + count));
    if (previous_count != nullptr)
        *previous_count = seen;
    // Wakes every waiter, but each predicate takes only one unit, so at most count waiters pass.
    lumo_platform::wake_all(&layout->count);
    return true;
}

// ---- free functions ----

bool lumo_named_object_exists(const char* name) {
    // Null and empty names give false without asking the platform.
    return name != nullptr && *name != '\0' && lumo_platform::shared_exists(name);
}

std::string lumo_named_object_shm_name(const char* name) {
    return name != nullptr ? lumo_platform::shm_name_for(name) : std::string();
}
