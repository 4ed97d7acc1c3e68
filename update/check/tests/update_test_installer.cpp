// A stand-in installer for the tests: writes its arguments, one a line, to the file named by the
// environment variable LUMO_INSTALLER_RECORD (written beside it, then renamed, so that a reader
// never sees half of it).
#include <cstdio>
#include <cstdlib>
#include <string>

int main(int argc, char** argv) {
    const char* record = std::getenv("LUMO_INSTALLER_RECORD");
    if (record == nullptr)
        return 1;
    const std::string part = std::string(record) + ".part";
    FILE* out = std::fopen(part.c_str(), "w");
    if (out == nullptr)
        return 1;
    for (int i = 1; i < argc; ++i)
        std::fprintf(out, "%s\n", argv[i]);
    std::fclose(out);
    return std::rename(part.c_str(), record) == 0 ? 0 : 1;
}
