/*
 * Keeps one global message-box hook and its user data behind a mutex. Showing a message copies
 * both under the lock and falls back to the log when no hook is set.
 */
#include "lumo_message_box.h"

#include <mutex>

#include "lumo_log.h"

namespace {
std::mutex g_mutex;
lumo_message_box_hook g_hook = nullptr;
void* g_user_data = nullptr;
}  // namespace

extern "C" void lumo_set_message_box_hook(lumo_message_box_hook hook, void* user_data) {
    std::lock_guard<std::mutex> guard(g_mutex);
    g_hook = hook;
    g_user_data = user_data;
}

void lumo_show_message_box(const char* text, const char* title) {
    lumo_message_box_hook hook;
    void* user_data;
    {
        std::lock_guard<std::mutex> guard(g_mutex);
        hook = g_hook;
        user_data = g_user_data;
    }
    // The hook runs outside the lock, so it may itself install another hook without deadlocking on
    // the non-recursive mutex.
    if (hook != nullptr) {
        hook(text, title, user_data);
    } else {
        debug_info("%s: %s", title, text);
    }
}
