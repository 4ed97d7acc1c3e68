/*
 * Tests how lumo_service_options::from_environment turns the LUMO_ variables into ports, paths,
 * page origins and a data folder, and which defaults apply when they are unset. The tests share
 * the process environment, so each one sets or unsets the variables it depends on before reading.
 */
#include "lumo_service_options.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "lumo_test_support.h"

TEST(ServiceOptions, EnvironmentOverridesPortsLauncherAndDataFolder) {
    lumo_test::TempDir dir;
    const std::string data_home = dir.file("data/home");
    setenv("LUMO_DATA_HOME", data_home.c_str(), 1);
    // A page port of 0 is kept as given rather than replaced by the default 9002.
    setenv("LUMO_PAGE_PORT", "0", 1);
    setenv("LUMO_LAUNCHER_PORT", "19003", 1);
    setenv("LUMO_LAUNCHER_PATH", "/opt/lumo/LumoLive", 1);
    setenv("LUMO_PAGE_WS_PORT", "19004", 1);
    setenv("LUMO_WEB_DIR", "/opt/lumo/web", 1);
    // The list is split at commas, and each origin loses its surrounding spaces and trailing
    // slash, as the expectation below shows.
    setenv("LUMO_PAGE_ORIGINS", "https://a.example/, http://127.0.0.1:8000", 1);
    const lumo_service_options options = lumo_service_options::from_environment();
    EXPECT_EQ(0, options.page_port);
    EXPECT_EQ(19004, options.page_ws_port);
    EXPECT_EQ("/opt/lumo/web", options.web_dir);
    EXPECT_EQ((std::vector<std::string>{"https://a.example", "http://127.0.0.1:8000"}),
              options.page_origins);
    EXPECT_EQ(19003, options.launcher_port);
    EXPECT_EQ("/opt/lumo/LumoLive", options.launcher_path);
    // data_dir gets a trailing slash, and the folder is created, so data/home exists afterwards.
    EXPECT_EQ(data_home + "/", options.data_dir);
    EXPECT_TRUE(std::filesystem::is_directory(data_home));
}

TEST(ServiceOptions, DefaultsWithoutEnvironment) {
    lumo_test::TempDir dir;
    unsetenv("LUMO_DATA_HOME");
    unsetenv("LUMO_PAGE_PORT");
    unsetenv("LUMO_LAUNCHER_PORT");
    unsetenv("LUMO_LAUNCHER_PATH");
    unsetenv("LUMO_PAGE_WS_PORT");
    unsetenv("LUMO_WEB_DIR");
    unsetenv("LUMO_PAGE_ORIGINS");
    // With LUMO_DATA_HOME unset, the data folder is placed under XDG_DATA_HOME, here dir/halvorn/.
    setenv("XDG_DATA_HOME", dir.path().c_str(), 1);
    const lumo_service_options options = lumo_service_options::from_environment();
    EXPECT_EQ(9002, options.page_port);
    EXPECT_EQ(9004, options.page_ws_port);
    EXPECT_EQ("web", std::filesystem::path(options.web_dir).filename());
    EXPECT_TRUE(options.page_origins.empty());
    EXPECT_EQ(9003, options.launcher_port);
    EXPECT_EQ("LumoLive", std::filesystem::path(options.launcher_path).filename());
    EXPECT_EQ(dir.path().string() + "/halvorn/", options.data_dir);
}

TEST(ServiceOptions, BadPortTextKeepsTheDefault) {
    // Trailing text, a value past 65535 and a negative number are each rejected, leaving page_port
    // at 9002.
    for (const char* text : {"90x2", "70000", "-1"}) {
        SCOPED_TRACE(text);
        setenv("LUMO_PAGE_PORT", text, 1);
        EXPECT_EQ(9002, lumo_service_options::from_environment().page_port);
    }
}
