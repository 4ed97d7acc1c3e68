// The debug log shared by every library: one line per call, with time and thread id.
#pragma once

#include <cstdint>

#ifdef __cplusplus
extern "C" {
#endif

// Writes one debug line (printf-style). Safe from any thread. A trailing newline in the text is
// dropped so that each call stays one line. Before vfs_log_init the lines go to standard error.
void debug_info(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Opens the log file once (later calls keep the first file). 0 on success, -1 when the file
// cannot be opened.
int vfs_log_init(const char* path);

// Rotation: when the file grows past max_bytes it is renamed to "<path>.1" (older copies shift up
// to "<path>.<keep>") and a new file is started. Defaults: 8 MiB, 3 copies.
void vfs_log_set_rotation(uint64_t max_bytes, int keep);

// Closes the log file; later lines go to standard error until vfs_log_init is called again.
void vfs_log_close(void);

#ifdef __cplusplus
}
#endif
