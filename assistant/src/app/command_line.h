// The command line of LumoAssistant: "-hide" or "--donot-show" start the main window hidden
// (only the tray icon shows), "--no-trace" turns the diagnostic lines off. Every argument,
// the program path included, is compared exactly.
#pragma once

struct CCommandLine {
    bool show = true;
    bool trace = true;

    static CCommandLine parse(int argc, const char* const* argv);
};
