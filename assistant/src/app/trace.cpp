/*
 * Formats each call into a fixed 1024-byte buffer, so longer text is cut. It adds a missing final
 * newline and a prefix and writes the line to standard error.
 */
#include "app/trace.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <string>

namespace {
std::atomic<bool> trace_on{true};
}  // namespace

void lumo_trace_enable(bool enabled) {
    trace_on = enabled;
}

void lumo_trace(const char* format, ...) {
    if (!trace_on)
        return;
    char text[1024];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    std::string line = text;
    if (line.empty() || line.back() != '\n')
        line += '\n';
    std::fputs(("LumoAssistant: " + line).c_str(), stderr);
}
