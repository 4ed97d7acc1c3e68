// lumo_scramble IN OUT: writes IN scrambled as effect resource files are shipped.
// lumo_scramble -d IN OUT: undoes it.
#include <cstdio>
#include <cstring>

#include "lumo_effect_res.h"

int main(int argc, char** argv) {
    const bool undo = argc == 4 && std::strcmp(argv[1], "-d") == 0;
    if (argc != 3 && !undo) {
        std::fprintf(stderr, "usage: %s [-d] IN OUT\n", argv[0]);
        return 2;
    }
    const char* in = argv[argc - 2];
    const char* out = argv[argc - 1];
    const bool ok = undo ? lumo_unscramble_file(in, out) : lumo_scramble_file(in, out);
    if (!ok)
        std::fprintf(stderr, "cannot %s %s into %s\n", undo ? "unscramble" : "scramble", in, out);
    return ok ? 0 : 1;
}
