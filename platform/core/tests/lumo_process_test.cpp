/*
 * Exercises the process helpers: starting programs from an argument vector or from a Windows-style
 * command line, waiting for them, finding running ones by executable name, and handing URLs and
 * folders to xdg-open. Most tests run the helper binary named by LUMO_PLATFORM_TEST_HELPER; its
 * "write-args" command writes its working directory and then each argument after the first into
 * the file named by the first, one per line, and lines() builds the expected text. Tests that need
 * a child's exit set detached to false and collect it with finish_helper. The PlatformOpen fixture
 * puts a fake xdg-open first on PATH and restores PATH afterwards.
 */
#include "lumo_process.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include "lumo_paths.h"
#include "platform_test_util.h"

namespace {

using namespace std::chrono_literals;
using platform_test::finish_helper;
using platform_test::read_file;
using platform_test::start_helper;

const std::string kHelper = LUMO_PLATFORM_TEST_HELPER;

// Each word is followed by a newline, so {"a", "b"} gives "a\nb\n" and an empty list gives "".
std::string lines(const std::vector<std::string>& words) {
    std::string text;
    for (const std::string& w : words)
        text += w + "\n";
    return text;
}

// Puts a fake xdg-open first on PATH; it writes its arguments to a file.
class PlatformOpen : public ::testing::Test {
protected:
    void SetUp() override {
        const char* path = std::getenv("PATH");
        saved_path_ = path != nullptr ? path : "";
        const std::string script = temp_.file("xdg-open");
        // The script writes opened.part and then renames it to opened, so opened() never reads a
        // half-written file.
        std::ofstream(script) << "#!/bin/sh\nprintf '%s\\n' \"$@\" > \""
                              << temp_.file("opened.part") << "\"\nmv \""
                              << temp_.file("opened.part") << "\" \"" << temp_.file("opened")
                              << "\"\n";
        // The script has to be executable to be run from PATH.
        chmod(script.c_str(), 0755);
        // Prepending makes this script win over any xdg-open already on PATH.
        setenv("PATH", (temp_.path().string() + ":" + saved_path_).c_str(), 1);
    }
    void TearDown() override { setenv("PATH", saved_path_.c_str(), 1); }
    std::string opened() {
        // If the file never appears, a readable marker is returned so that the comparison fails
        // with a clear message.
        if (!platform_test::wait_for_file(temp_.file("opened")))
            return "(nothing opened)";
        return read_file(temp_.file("opened"));
    }
    lumo_test::TempDir temp_;
    std::string saved_path_;
};

TEST(PlatformProcess, ArgumentsReachTheProgramUntouchedByAnyShell) {
    lumo_test::TempDir temp;
    const std::string out = temp.file("args");
    // The words hold quotes, $, ;, |, &, a glob and an empty string; each comes back unchanged
    // only if no shell reads the arguments.
    const std::vector<std::string> args = {out, "two words", "\"quoted\"", "$HOME", "a;b|c&d",
                                           "*", ""};
    lumo_process_options options;
    // A non-detached child stays ours, so finish_helper can wait for it and read its exit code.
    options.detached = false;
    pid_t pid = -1;
    std::vector<std::string> full = {"write-args"};
    full.insert(full.end(), args.begin(), args.end());
    ASSERT_EQ(lumo_start_process(kHelper, full, options, &pid), 0);
    EXPECT_EQ(finish_helper(pid), 0);
    const std::string cwd = std::filesystem::current_path().string();
    // The last line is empty, which shows the empty argument was passed on rather than dropped.
    EXPECT_EQ(read_file(out), lines({cwd, "two words", "\"quoted\"", "$HOME", "a;b|c&d", "*", ""}));
}

TEST(PlatformProcess, StartsInTheGivenFolder) {
    lumo_test::TempDir temp;
    lumo_process_options options;
    options.detached = false;
    options.working_dir = temp.path().string();
    pid_t pid = -1;
    // "out" is relative, so it lands in temp only if the child really starts in working_dir.
    ASSERT_EQ(lumo_start_process(kHelper, {"write-args", "out"}, options, &pid), 0);
    EXPECT_EQ(finish_helper(pid), 0);
    EXPECT_EQ(read_file(temp.file("out")), lines({temp.path().string()}));
}

TEST(PlatformProcess, WindowsNamesWithExeAndBareNamesAreFound) {
    lumo_process_options options;
    options.detached = false;
    pid_t pid = -1;
    // "<helper>.exe" does not exist: the suffix is dropped.
    ASSERT_EQ(lumo_start_process(kHelper + ".exe", {"sleep", "1"}, options, &pid), 0);
    EXPECT_EQ(finish_helper(pid), 0);
    // A bare name is looked up in the program directory first (the tests and the helper share
    // one output folder), like WinExec("LumoLive.exe").
    ASSERT_EQ(lumo_program_dir() + "platform_test_helper", kHelper);
    ASSERT_EQ(lumo_start_process("platform_test_helper.exe", {"sleep", "1"}, options, &pid), 0);
    EXPECT_EQ(finish_helper(pid), 0);
}

TEST(PlatformProcess, MissingOrNonExecutableProgramFails) {
    lumo_test::TempDir temp;
    EXPECT_EQ(lumo_start_process(temp.file("nothing")), -1);
    // On failure errno is set: ENOENT for a missing path and for a bare name found nowhere, EACCES
    // for a file without execute bits.
    EXPECT_EQ(errno, ENOENT);
    EXPECT_EQ(lumo_start_process("lumo_no_such_program_anywhere"), -1);
    EXPECT_EQ(errno, ENOENT);
    // std::ofstream creates the file without execute permission, so it exists but cannot be run.
    std::ofstream(temp.file("plain")) << "not a program";
    EXPECT_EQ(lumo_start_process(temp.file("plain")), -1);
    EXPECT_EQ(errno, EACCES);
    EXPECT_EQ(lumo_start_process(""), -1);
}

TEST(PlatformProcess, WaitGivesExitCodeSignalOrTimeout) {
    const pid_t sleeper = start_helper({"sleep", "20000"});
    ASSERT_GT(sleeper, 0);
    int code = 12345;
    // While the child runs the wait returns 1, both with a 50 ms timeout and with 0, which only
    // polls.
    EXPECT_EQ(lumo_wait_process(sleeper, 50, &code), 1) << "still running";
    EXPECT_EQ(lumo_wait_process(sleeper, 0, &code), 1);
    kill(sleeper, SIGTERM);
    EXPECT_EQ(lumo_wait_process(sleeper, 20000, &code), 0);
    // A child ended by a signal reports the negated signal number as its code.
    EXPECT_EQ(code, -SIGTERM);
    // The child was reaped by the previous wait, so waiting on it again fails.
    EXPECT_EQ(lumo_wait_process(sleeper, 0, &code), -1) << "already collected";
    // The helper exits with 2 for a command it does not know, and run_helper returns that code.
    EXPECT_EQ(platform_test::run_helper({"no-such-command"}), 2);
}

TEST(PlatformProcess, DetachedProcessRunsInItsOwnSessionAndLeavesNoZombie) {
    pid_t pid = -1;
    // Default options start the process detached.
    ASSERT_EQ(lumo_start_process(kHelper, {"sleep", "300"}, lumo_process_options{}, &pid), 0);
    ASSERT_GT(pid, 0);
    // getsid equal to the pid means the child leads a new session.
    EXPECT_EQ(getsid(pid), pid) << "leader of a new session";
    const std::string proc = "/proc/" + std::to_string(pid);
    // The /proc entry of a zombie stays until someone reaps it, so its going away shows the
    // detached child was reaped even though the test never waits for it.
    EXPECT_TRUE(lumo_test::wait_until([&] { return !std::filesystem::exists(proc); }))
        << "ended and reaped";
}

TEST(PlatformProcess, FindsRunningProcessesByExecutableName) {
    const pid_t sleeper = start_helper({"sleep", "20000"});
    ASSERT_GT(sleeper, 0);
    auto listed = [&](const std::string& name) {
        const std::vector<pid_t> found = lumo_find_processes(name);
        return std::find(found.begin(), found.end(), sleeper) != found.end();
    };
    // Polled, because the new process may not be listed under the helper's name right after start.
    EXPECT_TRUE(lumo_test::wait_until([&] { return listed("platform_test_helper"); }));
    EXPECT_TRUE(listed("platform_test_helper.exe"));
    // Matching ignores case and an ".exe" suffix, and reduces a full path to its file name, while
    // a mere prefix such as "platform_test_help" does not match.
    EXPECT_TRUE(listed("PLATFORM_TEST_HELPER.EXE"));
    EXPECT_TRUE(listed(kHelper)) << "a full path counts by its file name";
    EXPECT_FALSE(listed("platform_test_help"));
    EXPECT_TRUE(lumo_is_process_running("platform_test_helper.exe"));
    EXPECT_FALSE(lumo_is_process_running("lumo_no_such_program_" + std::to_string(getpid())));
    EXPECT_TRUE(lumo_is_process_running("platform_process_test")) << "the caller counts too";

    kill(sleeper, SIGKILL);
    // Not collected yet: a zombie does not count as running.
    EXPECT_TRUE(lumo_test::wait_until([&] { return !listed("platform_test_helper"); }));
    EXPECT_EQ(finish_helper(sleeper), -SIGKILL);
}

TEST(PlatformProcessCommandLine, SplitsLikeWindowsPrograms) {
    struct Case {
        const char* line;
        std::vector<std::string> words;
    };
    // The cases follow Windows rules: blanks and tabs separate words, quotes group blanks and are
    // removed even inside a word, a backslash before a quote keeps the quote, and "" gives an
    // empty word.
    const Case cases[] = {
        {"msiexec /I \"/data/ok_Lumo_setup_v1_2_3.msi\" /norestart",
         {"msiexec", "/I", "/data/ok_Lumo_setup_v1_2_3.msi", "/norestart"}},
        {"  a   b\tc  ", {"a", "b", "c"}},
        {"\"/opt/my lumo/LumoUpdate\" --show-wnd", {"/opt/my lumo/LumoUpdate", "--show-wnd"}},
        {"x\"y z\"w", {"xy zw"}},
        {"say \\\"hi\\\"", {"say", "\"hi\""}},
        {"empty \"\" end", {"empty", "", "end"}},
        {"", {}},
    };
    for (const Case& c : cases) {
        // Each failure is labelled with the line being split.
        SCOPED_TRACE(c.line);
        EXPECT_EQ(lumo_split_command_line(c.line), c.words);
    }
}

TEST(PlatformProcessCommandLine, StartsACommandLine) {
    lumo_test::TempDir temp;
    lumo_process_options options;
    options.detached = false;
    pid_t pid = -1;
    // The helper path is quoted, so splitting must keep a path with blanks in it as one word.
    const std::string line = "\"" + kHelper + "\" write-args \"" + temp.file("out") + "\" \"a b\"";
    ASSERT_EQ(lumo_start_command_line(line, options, &pid), 0);
    EXPECT_EQ(finish_helper(pid), 0);
    EXPECT_EQ(read_file(temp.file("out")),
              lines({std::filesystem::current_path().string(), "a b"}));
    // A line of blanks splits into no words, so there is nothing to start.
    EXPECT_EQ(lumo_start_command_line("   "), -1);
}

TEST_F(PlatformOpen, UrlGoesToXdgOpenAsOneArgument) {
    // The URL holds &, $, ; and blanks; the expected output shows it arrived as one argument with
    // no shell expansion.
    const std::string url = "https://example.com/room?id=1&x=$HOME;rm -rf ~";
    ASSERT_EQ(lumo_open_url(url), 0);
    EXPECT_EQ(opened(), url + "\n");
}

TEST_F(PlatformOpen, FolderGoesToXdgOpenAndMustExist) {
    EXPECT_EQ(lumo_open_folder(temp_.file("missing")), -1);
    // The fake script is a regular file, so it serves as a path that exists but is not a folder.
    EXPECT_EQ(lumo_open_folder(temp_.file("xdg-open")), -1) << "a file is not a folder";
    EXPECT_EQ(errno, ENOTDIR);
    ASSERT_EQ(lumo_open_folder(temp_.path().string()), 0);
    EXPECT_EQ(opened(), temp_.path().string() + "\n");
}

TEST_F(PlatformOpen, WithoutXdgOpenNothingOpens) {
    lumo_test::TempDir empty;
    // PATH holds only an empty folder, so no xdg-open can be found; TearDown restores PATH.
    setenv("PATH", empty.path().c_str(), 1);
    EXPECT_EQ(lumo_open_url("https://example.com/"), -1);
    EXPECT_EQ(errno, ENOENT);
    EXPECT_EQ(lumo_open_url(""), -1);
}

}  // namespace
