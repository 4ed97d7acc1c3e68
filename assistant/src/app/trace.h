// Diagnostic lines of the desktop program (its debugger output): one line per call on standard
// error, unless the command line holds "--no-trace". Any thread.
#pragma once

void lumo_trace(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Turns the lines on (the default) or off.
void lumo_trace_enable(bool enabled);
