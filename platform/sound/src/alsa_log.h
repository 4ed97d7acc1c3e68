// ALSA's own error messages (internal).
#pragma once

// Sends ALSA library errors to the debug log instead of standard error. Idempotent, any thread.
void route_alsa_errors_to_log();
