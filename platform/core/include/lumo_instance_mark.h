// A one-instance mark: "is another copy of this program running for this user?".
//
// The mark is an exclusive flock on the file "<lumo_temp_dir()>/<name>.instance". The kernel
// drops it when the holding process ends in any way (exit, crash, kill), so a crashed instance
// never blocks the next start. The file itself stays (it holds the last holder's pid, for
// maintainers) and is harmless.
//
// The named event of lumo_named_object.h gives the same answer ("Global\lumo_one" reported
// created or already_exists); the mark is the simpler tool when nothing else is shared.
#pragma once

#include <string>

class lumo_instance_mark {
public:
    lumo_instance_mark() = default;
    ~lumo_instance_mark() { release(); }
    lumo_instance_mark(const lumo_instance_mark&) = delete;
    lumo_instance_mark& operator=(const lumo_instance_mark&) = delete;

    // Takes the mark called name (a system name such as "Global\lumo_one" is fine). True when this
    // object now holds it; false when another process, or another mark object of this process,
    // holds it, or when the file cannot be made (errno tells: EWOULDBLOCK means "held").
    // Not inherited by started processes.
    bool acquire(const char* name);
    // Gives the mark up (no-op when not held).
    void release();
    bool is_held() const { return fd_ >= 0; }
    // The file that carries the mark (empty before acquire).
    const std::string& path() const { return path_; }

private:
    int fd_ = -1;
    std::string path_;
};
