// The command line of the desktop program: which arguments hide the window and silence the
// diagnostic lines.
#include "app/command_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

TEST(CommandLine, HideAndNoTraceAreExactArgumentsAnywhere) {
    struct Case {
        std::vector<const char*> args;
        bool show;
        bool trace;
    };
    const Case cases[] = {
        {{"LumoAssistant"}, true, true},
        {{"LumoAssistant", "-hide"}, false, true},
        {{"LumoAssistant", "--donot-show"}, false, true},
        {{"LumoAssistant", "x", "y", "-hide", "z"}, false, true},
        {{"LumoAssistant", "--no-trace"}, true, false},
        {{"LumoAssistant", "--no-trace", "--donot-show"}, false, false},
        // Compared exactly and with case.
        {{"LumoAssistant", "-Hide", "--hide", "-hide=1", "--no-trace "}, true, true},
        // The program path is an argument too.
        {{"-hide"}, false, true},
    };
    for (const Case& c : cases) {
        std::string line;
        for (const char* arg : c.args)
            line += std::string(arg) + " ";
        SCOPED_TRACE(line);
        const CCommandLine parsed =
            CCommandLine::parse(static_cast<int>(c.args.size()), c.args.data());
        EXPECT_EQ(c.show, parsed.show);
        EXPECT_EQ(c.trace, parsed.trace);
    }
}
