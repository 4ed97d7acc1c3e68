/*
 * Checks crash reports. The file name is built from folder, prefix, version text and local time,
 * and installing refuses a missing folder or an empty prefix. A helper process is made to crash in
 * a given way, and the test checks that it leaves exactly one report, with the right signal lines,
 * registers, backtrace and maps, and exits with the code it was given.
 */
#include "lumo_crash_report.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <filesystem>

#include "platform_test_util.h"

namespace {

using platform_test::read_file;
using platform_test::run_helper;

// Bare file names, in whatever order the directory listing gives them.
std::vector<std::string> files_in(const std::filesystem::path& dir) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
        names.push_back(entry.path().filename().string());
    }
    return names;
}

// tm_year counts from 1900 and tm_mon from 0, so the name shows month 3. No field is zero-padded
// (seconds 7, not 07). A trailing slash on the folder is not doubled, and an empty version leaves
// the prefix joined straight to "_".
TEST(PlatformCrashReport, FileNameCarriesVersionAndUnpaddedTime) {
    std::tm at{};
    at.tm_year = 2015 - 1900;
    at.tm_mon = 3 - 1;
    at.tm_mday = 9;
    at.tm_hour = 14;
    at.tm_min = 5;
    at.tm_sec = 7;
    EXPECT_EQ(lumo_crash_report_file_name("/d/dump", "lumoweb", "(V1.0.108.0)", at),
              "/d/dump/lumoweb(V1.0.108.0)_2015_3_9_14_5_7.dmp");
    EXPECT_EQ(lumo_crash_report_file_name("/d/dump/", "lumoweb", "", at),
              "/d/dump/lumoweb_2015_3_9_14_5_7.dmp");
}

TEST(PlatformCrashReport, InstallNeedsAnExistingFolderAndAPrefix) {
    lumo_test::TempDir temp;
    EXPECT_EQ(lumo_install_crash_handler("", "lumoweb", "(V1.0.0.0)"), -1);
    EXPECT_EQ(lumo_install_crash_handler(temp.file("missing"), "lumoweb", "(V1.0.0.0)"), -1);
    EXPECT_EQ(lumo_install_crash_handler(temp.path().string(), "", "(V1.0.0.0)"), -1);
}

// "lumoweb(V1.0.108.0)_" then six numbers joined by '_' (year first, none zero-padded), ".dmp".
bool looks_like_dump_name(const std::string& name) {
    // The "_" appended to the digits flushes the last number. An empty run, as from doubled
    // underscores, or a leading zero fails, and seconds may reach 60 for a leap second.
    const std::string head = "lumoweb(V1.0.108.0)_";
    const std::string tail = ".dmp";
    if (name.rfind(head, 0) != 0 || name.size() < head.size() + tail.size() ||
        name.compare(name.size() - tail.size(), tail.size(), tail) != 0) {
        return false;
    }
    std::vector<int> numbers;
    std::string digits = name.substr(head.size(), name.size() - head.size() - tail.size()) + "_";
    std::string current;
    for (char c : digits) {
        if (c == '_') {
            if (current.empty() || (current.size() > 1 && current[0] == '0'))
                return false;
            numbers.push_back(std::stoi(current));
            current.clear();
        } else if (c >= '0' && c <= '9') {
            current += c;
        } else {
            return false;
        }
    }
    return numbers.size() == 6 && numbers[0] >= 1970 && numbers[1] >= 1 && numbers[1] <= 12 &&
           numbers[2] >= 1 && numbers[2] <= 31 && numbers[3] < 24 && numbers[4] < 60 &&
           numbers[5] < 61;
}

// Lets the helper crash as told and checks the one report it leaves.
void expect_one_report(const char* how, const char* exit_code, int expected_exit,
                       const std::string& signal_lines) {
    lumo_test::TempDir dumps;
    // The helper's "crash" mode gets the dump folder, the prefix, how to crash and the exit code
    // to end with.
    EXPECT_EQ(run_helper({"crash", dumps.path().string(), "lumoweb", how, exit_code}),
              expected_exit);
    const std::vector<std::string> names = files_in(dumps.path());
    ASSERT_EQ(names.size(), 1u);
    EXPECT_TRUE(looks_like_dump_name(names[0])) << names[0];
    const std::string report = read_file(dumps.file(names[0]));
    EXPECT_NE(report.find(signal_lines), std::string::npos) << report;
    EXPECT_NE(report.find("registers:\n"), std::string::npos);
    EXPECT_NE(report.find("backtrace:\n"), std::string::npos);
    // The helper's own binary name must appear in the frames or the maps.
    EXPECT_NE(report.find("platform_test_helper"), std::string::npos) << "frames and maps";
    EXPECT_NE(report.find("maps:\n"), std::string::npos);
#if defined(__x86_64__)
    EXPECT_NE(report.find("  rip 0x"), std::string::npos);
#endif
}

TEST(PlatformCrashReport, AccessFaultWritesOneReportAndEndsWithExitCodeZero) {
    // Code 2 for SIGSEGV is SEGV_ACCERR, a fault on a mapped page without the needed permission.
    expect_one_report("segv", "0", 0, "signal: 11 SIGSEGV\ncode: 2\naddress: 0x");
}

TEST(PlatformCrashReport, AbortWritesOneReport) {
    expect_one_report("abort", "0", 0, "signal: 6 SIGABRT");
}

TEST(PlatformCrashReport, ProcessEndsWithTheConfiguredExitCode) {
    expect_one_report("segv", "9", 9, "signal: 11 SIGSEGV");
}

}  // namespace
