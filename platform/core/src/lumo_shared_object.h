// The shared-memory object behind every named event, mutex and semaphore, and the protocol that
// gives it the lifetime of a Windows kernel object. Internal to lumo_platform.
//
// Lifetime: every process that has the object open holds a shared flock on its own descriptor of
// the shared-memory file. Opening and closing run under one exclusive per-user guard lock, so:
// - an opener that can take an exclusive flock on an existing file knows that no live process
//   holds it (holders that died lost their flocks with their descriptors): the file is a left-over
//   and is initialised afresh;
// - a closer that can take the exclusive flock is the last holder and removes the name.
// Waiting never takes any of these locks: events and semaphores are atomic words woken by
// futexes; the mutex is a process-shared robust pthread mutex.
#pragma once

#include <pthread.h>
#include <sys/types.h>

#include <atomic>
#include <cstdint>
#include <ctime>
#include <string>

#include "lumo_named_object.h"
#include "lumo_platform_util.h"

namespace lumo_platform {

enum object_kind : uint32_t { kind_event = 1, kind_mutex = 2, kind_semaphore = 3 };

// The state of a freshly made object (only the fields of its kind are read).
struct object_init {
    object_kind kind;
    bool manual_reset = false;
    bool initially_set = false;
    bool initially_owned = false;
    uint32_t initial_count = 0;
    uint32_t maximum_count = 0;
};

// The bytes in shared memory. Futex words are 32-bit and accessed through std::atomic_ref.
struct shared_layout {
    uint32_t magic;
    uint32_t version;
    uint32_t kind;
    uint32_t manual_reset;  // event
    uint32_t signalled;     // event: futex word, 1 = set
    uint32_t count;         // semaphore: futex word
    uint32_t maximum;       // semaphore
    uint32_t reserved;
    pthread_mutex_t mutex;  // mutex: process-shared, robust, recursive
};

// One open object in this process; shared by all of this process's handles to the name.
struct shared_object {
    std::string name;      // the system's name
    std::string shm_name;  // "/lumo-<uid>-..."
    object_kind kind = kind_event;
    int fd = -1;
    shared_layout* layout = nullptr;
    int handles = 0;  // guarded by the process table's mutex
    // Mutex only: which thread of this process owns it and how often (for a safe close).
    std::atomic<pid_t> owner_tid{0};
    std::atomic<int> owner_depth{0};
};

// Opens or (create = true) opens-or-creates; on success *object holds one more handle.
lumo_open_result open_shared(const std::string& name, const object_init& init, bool create,
                             shared_object** object);
// Drops one handle; the last one of the process unmaps, and the last one of all removes the name.
void release_shared(shared_object* object);
// "/lumo-<uid>-<encoded name>", or empty when too long.
std::string shm_name_for(const std::string& name);
// See lumo_named_object_exists.
bool shared_exists(const std::string& name);

// Wakes every waiter sleeping on the futex word (in any process).
void wake_all(uint32_t* word);

// Sleeps while *word == expected, until woken or deadline_ms (monotonic; 0 = no limit) passes.
void futex_wait_until(uint32_t* word, uint32_t expected, uint64_t deadline_ms);

uint64_t deadline_after(uint32_t timeout_ms);  // 0 for LUMO_INFINITE
timespec to_timespec(uint64_t ms);             // a CLOCK_MONOTONIC deadline for the kernel

// Waits until try_take() succeeds, sleeping on the futex word between tries.
template <typename TryTake>
lumo_wait_result wait_for_word(uint32_t* word, uint32_t timeout_ms, TryTake try_take) {
    const uint64_t deadline_ms = deadline_after(timeout_ms);
    for (;;) {
        if (try_take())
            return lumo_wait_result::signalled;
        const uint32_t seen = std::atomic_ref<uint32_t>(*word).load();
        if (timeout_ms == 0)
            return lumo_wait_result::timeout;
        if (deadline_ms != 0 && monotonic_ms() >= deadline_ms) {
            return try_take() ? lumo_wait_result::signalled : lumo_wait_result::timeout;
        }
        futex_wait_until(word, seen, deadline_ms);
    }
}

}  // namespace lumo_platform
