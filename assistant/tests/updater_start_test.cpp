// Starting the updater at start-up: only when no process of its name runs.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "app/updater.h"
#include "assistant_test_util.h"
#include "lumo_process.h"

namespace fs = std::filesystem;

TEST(UpdaterStart, StartsTheUpdaterOnlyWhenNoneOfItsNameRuns) {
    lumo_test::TempDir dir, running_dir;
    // A name of this test alone, so that no other program on the machine counts.
    const std::string name = "lumo-test-updater-" + std::to_string(getpid());
    const std::string updater = dir.file(name);
    lumo_test::write_file(updater, "#!/bin/sh\necho started >> \"$0.starts\"\n");
    fs::permissions(updater, fs::perms::owner_all);
    EXPECT_EQ(CUpdaterStart::started, lumo_start_updater(updater));
    EXPECT_TRUE(lumo_test::wait_until(
        [&] { return lumo_test::read_file(updater + ".starts") == "started\n"; }));

    // A program of that name runs already (from another folder): nothing is started.
    const std::string running = running_dir.file(name);
    fs::copy_file("/bin/sleep", running);
    lumo_process_options options;
    options.detached = false;
    pid_t pid = -1;
    ASSERT_EQ(0, lumo_start_process(running, {"600"}, options, &pid));
    ASSERT_TRUE(lumo_test::wait_until([&] { return lumo_is_process_running(name); }));
    EXPECT_EQ(CUpdaterStart::already_running, lumo_start_updater(updater));
    kill(pid, SIGTERM);
    lumo_wait_process(pid, 20000);

    EXPECT_EQ(CUpdaterStart::failed, lumo_start_updater(dir.file("missing")));
    EXPECT_EQ(CUpdaterStart::failed, lumo_start_updater(""));
}
