// The few system-modal messages the media library shows the presenter. The desktop program
// installs a hook that shows them; without one they only reach the log.
#pragma once

extern "C" {
typedef void (*lumo_message_box_hook)(const char* text, const char* title, void* user_data);

// Installs (or with null removes) the hook; any thread.
void lumo_set_message_box_hook(lumo_message_box_hook hook, void* user_data);
}

// Shows text with title through the hook, or logs it when no hook is installed.
void lumo_show_message_box(const char* text, const char* title);
