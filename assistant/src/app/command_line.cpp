#include "app/command_line.h"

#include <cstring>

// Every argument, argv[0] included, is checked; once a hide switch has cleared show, later
// arguments skip that comparison.
CCommandLine CCommandLine::parse(int argc, const char* const* argv) {
    CCommandLine line;
    for (int i = 0; i < argc; ++i) {
        if (std::strcmp(argv[i], "--no-trace") == 0)
            line.trace = false;
        if (line.show &&
            (std::strcmp(argv[i], "-hide") == 0 || std::strcmp(argv[i], "--donot-show") == 0)) {
            line.show = false;
        }
    }
    return line;
}
