// Named events, mutexes and semaphores shared between the processes of one user: the stand-in
// for the Win32 named kernel objects of the system ("Global\lumo_exit", "Global\read_DB", ...).
//
// Names are the system's names, unchanged ("Global\lumo_update", "lumo_audio_effect"). Each object
// lives in POSIX shared memory, "/dev/shm/lumo-<uid>-<name>" with "Global\" written "Global_"
// and other bytes outside [A-Za-z0-9_.-] as "%XX" (lumo_named_object_shm_name). As on Windows:
//
// - one name space for all kinds: opening a name that holds another kind fails (wrong_kind);
// - an object lives while some process holds a handle to it. When the last handle closes, or the
//   last holder dies (crash, kill), the object is gone: the next open_or_create makes a fresh
//   one (result `created`) and open() reports not_found. A crashed holder therefore leaves
//   neither a set exit event nor a taken one-instance mark behind;
// - a mutex whose owner thread ended (thread exit, process crash, `_exit`) without releasing it
//   is handed to the next waiter with lumo_wait_result::abandoned, like WAIT_ABANDONED: the
//   waiter owns it and should treat what it guards as possibly half-written;
// - within one process, all handles to one name share one object (one mapping).
//
// Opening and closing take a short per-user lock (the empty file /dev/shm/lumo-<uid>.guard,
// which stays); waiting, setting and releasing take no lock at all. The file of an object whose
// holders all died stays until the name is next opened or tested with lumo_named_object_exists.
//
// Handles are movable, not copyable; the destructor closes. A handle may be used from several
// threads at once, but must not be closed while another thread waits on it. Handles are not
// inherited by started processes.
//
// Typical uses, as the programs use them:
//   One instance: "open the event; if it opens, stop; else create it":
//       lumo_named_event one;
//       if (one.open_or_create("Global\\lumo_one", true, false) != lumo_open_result::created)
//           return;  // another instance runs (or the object cannot be made)
//   Exit watcher: open_or_create("Global\\lumo_exit", true, false), then
//       wait(LUMO_INFINITE) on a thread of its own; the updater sets it.
//   Mission-store hand-over: read_db.open_or_create("Global\\read_DB", false),
//       read_db.lock(LUMO_INFINITE), then the same for "Global\\refresh_UI"; unlock both after.
//   Version-check request: the updater creates the semaphore
//       "Global\\lumo_update" (0, 1) and waits on it up to 300000 ms; the assistant opens it and
//       releases it once.
#pragma once

#include <cstdint>
#include <string>

#include "lumo_thread.h"  // LUMO_INFINITE

// Result of a wait, with the values of WAIT_OBJECT_0, WAIT_ABANDONED, WAIT_TIMEOUT, WAIT_FAILED.
enum class lumo_wait_result : uint32_t {
    signalled = 0,
    abandoned = 0x80,  // mutex only: the previous owner ended while owning it; now yours
    timeout = 258,
    failed = 0xFFFFFFFF,
};

// Result of opening a named object.
enum class lumo_open_result {
    created,         // a new object was made (no live holder had it)
    already_exists,  // an existing object was opened (Windows: ERROR_ALREADY_EXISTS)
    not_found,       // open(): no object of that name (Windows: ERROR_FILE_NOT_FOUND)
    wrong_kind,      // the name holds an object of another kind
    failed,          // name too long, no shared memory, another user's file; errno tells
};

// True for created and already_exists: the handle is usable.
inline bool lumo_open_ok(lumo_open_result r) {
    return r == lumo_open_result::created || r == lumo_open_result::already_exists;
}

namespace lumo_platform {
struct shared_object;
struct object_init;
}  // namespace lumo_platform

// What the three kinds have in common: a handle to one named object.
class lumo_named_object {
public:
    lumo_named_object(const lumo_named_object&) = delete;
    lumo_named_object& operator=(const lumo_named_object&) = delete;

    // Closes the handle (no-op when closed). The object goes away with its last handle.
    void close();
    bool is_open() const { return object_ != nullptr; }
    // The name the handle was opened with (empty when closed).
    const std::string& name() const;

protected:
    lumo_named_object();
    ~lumo_named_object();
    lumo_named_object(lumo_named_object&& other) noexcept;
    lumo_named_object& operator=(lumo_named_object&& other) noexcept;

    // Opens (create = false) or opens-or-creates the object of init's kind; init also holds
    // the state of a freshly made object. Closes the handle first.
    lumo_open_result open_object(const char* name, const lumo_platform::object_init& init,
                                 bool create);

    lumo_platform::shared_object* object_ = nullptr;  // shared by this process's handles
};

// A named event (CreateEvent / OpenEvent / SetEvent / ResetEvent / WaitForSingleObject).
class lumo_named_event : public lumo_named_object {
public:
    lumo_named_event() = default;
    lumo_named_event(lumo_named_event&&) noexcept = default;
    lumo_named_event& operator=(lumo_named_event&&) noexcept = default;

    // Opens the event of that name, or creates it when no live process holds it. manual_reset
    // and initially_set apply only to a created event (as with CreateEvent).
    lumo_open_result open_or_create(const char* name, bool manual_reset, bool initially_set);
    // Opens an existing event only (OpenEvent): not_found when none exists.
    lumo_open_result open(const char* name);

    // Sets the event: a manual-reset event stays set and releases every waiter until reset; an
    // auto-reset event releases exactly one wait (now or the next one) and clears itself.
    // False when the handle is closed.
    bool set();
    // Clears the event. False when the handle is closed.
    bool reset();
    // Waits up to timeout_ms (0: just test; LUMO_INFINITE: without limit) for the event.
    // signalled or timeout; failed when the handle is closed.
    lumo_wait_result wait(uint32_t timeout_ms);
};

// A named mutex (CreateMutex / OpenMutex / WaitForSingleObject / ReleaseMutex). It belongs to a
// thread; its owner may lock it again and must unlock it as often. Closing this process's last
// handle while the calling thread owns the mutex releases it; while another thread of this
// process owns it, the object stays mapped (and alive) until the process ends.
class lumo_named_mutex : public lumo_named_object {
public:
    lumo_named_mutex() = default;
    lumo_named_mutex(lumo_named_mutex&&) noexcept = default;
    lumo_named_mutex& operator=(lumo_named_mutex&&) noexcept = default;

    // Opens the mutex of that name, or creates it. initially_owned applies only to a created
    // mutex (the calling thread then owns it), as with CreateMutex: an existing one is NOT
    // taken, so "create it owned" after opening means lock() on an existing mutex.
    lumo_open_result open_or_create(const char* name, bool initially_owned);
    // Opens an existing mutex only (OpenMutex): not_found when none exists.
    lumo_open_result open(const char* name);

    // Waits up to timeout_ms (0: try; LUMO_INFINITE: without limit) to own the mutex:
    // signalled, abandoned (owned now; the previous owner died holding it), timeout, or failed.
    lumo_wait_result lock(uint32_t timeout_ms);
    // Releases one level of ownership. False when the calling thread does not own it.
    bool unlock();
};

// A named counting semaphore with a maximum (CreateSemaphore / OpenSemaphore /
// ReleaseSemaphore / WaitForSingleObject).
class lumo_named_semaphore : public lumo_named_object {
public:
    lumo_named_semaphore() = default;
    lumo_named_semaphore(lumo_named_semaphore&&) noexcept = default;
    lumo_named_semaphore& operator=(lumo_named_semaphore&&) noexcept = default;

    // Opens the semaphore of that name, or creates it with initial_count (0..maximum_count) and
    // maximum_count (1..0x7FFFFFFF); both apply only to a created semaphore. failed (errno
    // EINVAL) for counts out of range.
    lumo_open_result open_or_create(const char* name, uint32_t initial_count,
                                    uint32_t maximum_count);
    // Opens an existing semaphore only (OpenSemaphore): not_found when none exists.
    lumo_open_result open(const char* name);

    // Waits up to timeout_ms for a count and takes one: signalled or timeout.
    lumo_wait_result wait(uint32_t timeout_ms);
    // Adds count (at least 1). False, changing nothing, when that would pass the maximum
    // (ERROR_TOO_MANY_POSTS) or the handle is closed. previous_count receives the count before.
    bool release(uint32_t count = 1, uint32_t* previous_count = nullptr);
};

// True when a live object of that name (any kind) exists for this user: the "does it exist"
// test of OpenEvent/OpenMutex. A left-over object of dead processes is removed and gives false.
bool lumo_named_object_exists(const char* name);

// The POSIX shared-memory name that holds the object ("/lumo-<uid>-Global_lumo_exit"); empty
// when the name is too long (more than 200 bytes once encoded). For logs and maintenance.
std::string lumo_named_object_shm_name(const char* name);
