// Effect files as the updater leaves them: any bytes read as a kind's catalogue, and unscrambled
// as an effect file.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "lumo_effect_res.h"

namespace {

namespace fs = std::filesystem;

// A data folder of this process with the kind folders, made once.
const fs::path& data_folder() {
    static const fs::path folder = [] {
        const fs::path made = fs::temp_directory_path() / ("lumo-fuzz-" + std::to_string(getpid()));
        fs::create_directories(made / "bro");
        std::atexit([] { fs::remove_all(data_folder()); });
        return made;
    }();
    return folder;
}

void write_bytes(const fs::path& path, const uint8_t* data, size_t size) {
    FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr)
        return;
    std::fwrite(data, 1, size, file);
    std::fclose(file);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const fs::path& folder = data_folder();
    write_bytes(folder / "bro" / "eff.db", data, size);
    std::vector<effects_path_t> entries;
    lumo_read_catalogue(folder.string(), LUMO_EFFECT_BROW, entries);

    write_bytes(folder / "effect.gif", data, size);
    lumo_unscramble_file((folder / "effect.gif").string(), (folder / "effect.tmp").string());
    return 0;
}
