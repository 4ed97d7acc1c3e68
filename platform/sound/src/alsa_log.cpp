/*
 * Installs log_alsa_error as ALSA's library error handler once per process. It formats ALSA's
 * message into 256 bytes, truncating anything longer, and sends it to debug_info with its origin
 * and, for a nonzero error, snd_strerror's text.
 */
#include "alsa_log.h"

#include <alsa/asoundlib.h>

#include <cstdarg>
#include <cstdio>
#include <mutex>

#include "lumo_log.h"

namespace {

void log_alsa_error(const char* file, int line, const char* function, int error, const char* format,
                    ...) {
    char text[256];
    va_list arguments;
    va_start(arguments, format);
    std::vsnprintf(text, sizeof text, format, arguments);
    va_end(arguments);
    debug_info("ALSA %s:%d %s: %s%s%s", file, line, function, text, error ? ": " : "",
               error ? snd_strerror(error) : "");
}

}  // namespace

void route_alsa_errors_to_log() {
    static std::once_flag once;
    std::call_once(once, [] { snd_lib_error_set_handler(log_alsa_error); });
}
