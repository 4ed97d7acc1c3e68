// Test helper: a show recorded by the real service. Runs the built lumo_show with the
// test-pattern camera (and a WAV microphone when given) for some seconds into an FLV file.
#pragma once

#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <string>

namespace lumo_test {

// lumo_show lives in the build's program folder, beside every test program.
inline std::string show_program() {
    return (std::filesystem::read_symlink("/proc/self/exe").parent_path() / "lumo_show").string();
}

// Records `seconds` of a show into `flv`; `wav` is the microphone's file ("" for silence).
// `dir` holds the show's data folder. True when lumo_show ended with 0 and the file exists.
inline bool record_show(const std::string& dir, const std::string& flv, int seconds,
                        const std::string& wav = "") {
    const std::string command =
        "env LUMO_DATA_HOME='" + dir + "' LUMO_PAGE_PORT=0 LUMO_PAGE_WS_PORT=0 " +
        "LUMO_LAUNCHER_PORT=1 LUMO_LAUNCHER_PATH='" + dir + "/no-launcher' " +
        "LUMO_PLAYBACK_DEVICE=null '" + show_program() + "' --camera test --mic " +
        (wav.empty() ? std::string("silent") : "'" + wav + "'") + " --record '" + flv +
        "' --seconds " + std::to_string(seconds) + " >/dev/null 2>&1";
    const int status = std::system(command.c_str());
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 && std::filesystem::exists(flv);
}

}  // namespace lumo_test
