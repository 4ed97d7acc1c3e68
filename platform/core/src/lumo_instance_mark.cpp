/*
 * Marks a single running instance per name and user. acquire opens a file named after the encoded
 * name in the per-user temp folder and takes a non-blocking exclusive flock on it. It keeps the
 * descriptor, and with it the lock, until release or the next acquire. A second process that asks
 * for the same name fails while the first holds the lock.
 */
#include "lumo_instance_mark.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "lumo_paths.h"
#include "lumo_platform_util.h"

bool lumo_instance_mark::acquire(const char* name) {
    // Drops any lock this object already holds, so on failure the object holds none.
    release();
    if (name == nullptr || *name == '\0') {
        errno = EINVAL;
        return false;
    }
    const std::string dir = lumo_temp_dir();
    if (dir.empty())
        return false;
    path_ = dir + lumo_platform::encode_name(name) + ".instance";
    const int fd = lumo_platform::retry_eintr(
        [this] { return open(path_.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600); });
    if (fd < 0)
        return false;
    // A file left by another user in the folder is refused with EACCES.
    if (!lumo_platform::owned_by_me(fd)) {
        ::close(fd);
        errno = EACCES;
        return false;
    }
    // LOCK_NB makes a held lock fail at once with the flock errno instead of waiting; errno is
    // saved across close.
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int saved = errno;
        ::close(fd);
        errno = saved;
        return false;
    }
    const std::string pid = std::to_string(getpid()) + "\n";
    // The result is left unchecked on purpose: ownership comes from the lock, not from the text.
    if (ftruncate(fd, 0) == 0 && pwrite(fd, pid.data(), pid.size(), 0) < 0) {
        // The pid is only a hint for maintainers; the lock is what counts.
    }
    fd_ = fd;
    return true;
}

void lumo_instance_mark::release() {
    if (fd_ < 0)
        return;
    ::close(fd_);  // drops the flock
    fd_ = -1;
}
