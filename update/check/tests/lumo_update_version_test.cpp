/*
 * Unit tests for the pure version helpers, plus MD5 digests and the splitting of installer
 * commands. Table-driven cases pin down part-by-part comparison, the exact-two-dots rule, which
 * version answers are accepted, reading the VERSION file, how the extension is chosen from a
 * package URL and where the package path lands in the installer's words.
 */
#include "lumo_update_version.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "lumo_test_support.h"
#include "lumo_update_installer.h"
#include "lumo_md5.h"

namespace {

TEST(UpdateVersion, NewerIsDecidedPartByPart) {
    // Includes cases where text order would give the wrong answer, such as 2.0.100 against 2.1.0,
    // which is older, and 10.0.0 against 9.99.999, which is newer.
    const struct {
        const char* web;
        const char* local;
        bool newer;
    } cases[] = {
        {"2.0.10", "2.0.9", true},    {"2.1.0", "2.0.99", true},  {"2.0.100", "2.1.0", false},
        {"3.0.0", "2.99.99", true},   {"2.0.9", "2.0.10", false}, {"2.0.9", "2.0.9", false},
        {"10.0.0", "9.99.999", true}, {"1.2.3", "1.3.0", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.web) + " vs " + c.local);
        lumo_version web, local;
        ASSERT_TRUE(lumo_parse_version(c.web, &web));
        ASSERT_TRUE(lumo_parse_version(c.local, &local));
        EXPECT_EQ(lumo_is_newer(web, local), c.newer);
    }
}

TEST(UpdateVersion, VersionTextNeedsExactlyTwoDots) {
    lumo_version version;
    EXPECT_TRUE(lumo_parse_version("2.0.10", &version));
    EXPECT_EQ(version.major, 2);
    EXPECT_EQ(version.minor, 0);
    EXPECT_EQ(version.patch, 10);
    // Too few dots, too many dots, empty text and a bare number all fail the dot count.
    for (const char* bad : {"2.0", "2.0.1.4", "", "2010"}) {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(lumo_parse_version(bad, &version));
    }
}

TEST(UpdateVersion, AnswerNeedsCodeZeroAndTheVersionFields) {
    const std::string body =
        R"("version_no":"2.0.10","version_path":"http://h/p.deb","version_type":"0")";
    // Only code 0 as a JSON integer, with all three string fields and a two-dot version, passes;
    // md5 is optional. A truncated object, a top-level array and empty text fail to parse.
    const struct {
        std::string json;
        bool ok;
    } cases[] = {
        {"{\"code\":0,\"body\":{" + body + "}}", true},
        {"{\"code\":0,\"body\":{" + body + ",\"version_md5\":\"ABC\"}}", true},
        {"{\"code\":1,\"body\":{" + body + "}}", false},
        {"{\"code\":\"0\",\"body\":{" + body + "}}", false},
        {"{\"body\":{" + body + "}}", false},
        {"{\"code\":0}", false},
        {R"({"code":0,"body":{"version_no":"2.0.10","version_path":"u"}})", false},
        {R"({"code":0,"body":{"version_no":"2.0","version_path":"u","version_type":"0"}})", false},
        {R"({"code":0,"body":{"version_path":"u","version_type":"0"}})", false},
        {"{\"code\":0,\"body\":{" + body, false},
        {"[1,2]", false},
        {"", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.json);
        lumo_web_version_info info;
        EXPECT_EQ(lumo_parse_version_answer(c.json, &info), c.ok);
    }
}

TEST(UpdateVersion, AnswerFieldsAreRead) {
    lumo_web_version_info info;
    ASSERT_TRUE(lumo_parse_version_answer(
        R"({"code":0,"body":{"version_no":"2.1.3","version_path":"http://h/a.deb",)"
        R"("version_type":"1","version_md5":"0123ABCD"}})",
        &info));
    EXPECT_EQ(info.version.minor, 1);
    EXPECT_EQ(info.version.patch, 3);
    EXPECT_EQ(info.package_url, "http://h/a.deb");
    // version_type "1" reads as forced.
    EXPECT_TRUE(info.forced);
    EXPECT_EQ(info.md5, "0123ABCD");
    // Reusing info shows that a successful parse replaces every field: the md5 from the earlier
    // answer does not survive.
    ASSERT_TRUE(lumo_parse_version_answer(
        R"({"code":0,"body":{"version_no":"2.1.3","version_path":"u","version_type":"0"}})",
        &info));
    EXPECT_FALSE(info.forced);
    EXPECT_EQ(info.md5, "");
}

TEST(UpdateVersion, LocalVersionComesFromTheVersionFile) {
    lumo_test::TempDir dir;
    lumo_version version;
    std::ofstream(dir.file("VERSION")) << "2.0.9\n";
    ASSERT_TRUE(lumo_read_local_version(dir.file("VERSION"), &version));
    EXPECT_EQ(version.patch, 9);
    // Text without two dots fails, and a missing file fails at getline.
    std::ofstream(dir.file("BROKEN")) << "two\n";
    EXPECT_FALSE(lumo_read_local_version(dir.file("BROKEN"), &version));
    EXPECT_FALSE(lumo_read_local_version(dir.file("MISSING"), &version));
}

TEST(UpdateVersion, PackageNameAndExtensionComeFromVersionAndUrl) {
    // Dots in the query or in a directory name don't count; only the last dot of the last segment
    // does. So "setup.tar.gz" gives ".gz", while a "$" in the suffix falls back to ".deb".
    const struct {
        const char* url;
        const char* extension;
    } cases[] = {
        {"http://cdn.example.com/lumo/Lumo_setup.deb", ".deb"},
        {"https://h/x/setup.msi?sig=1.2#top", ".msi"},
        {"http://h/setup", ".deb"},
        {"http://example.com", ".deb"},
        {"http://h/a.b/setup.tar.gz", ".gz"},
        {"http://h/setup.d$b", ".deb"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        EXPECT_EQ(lumo_package_extension(c.url), c.extension);
    }
    EXPECT_EQ(lumo_package_name({1, 2, 3}, ".deb"), "Lumo_setup_v1_2_3.deb");
}

// Digests are lowercase hex and the comparison ignores case. An empty expected digest never
// matches, not even the empty digest of a missing file.
TEST(UpdateMd5, FileDigestMatchesWithoutRegardToCase) {
    lumo_test::TempDir dir;
    std::ofstream(dir.file("abc")) << "abc";
    const std::string md5 = lumo_md5_of_file(dir.file("abc"));
    EXPECT_EQ(md5, "900150983cd24fb0d6963f7d28e17f72");
    EXPECT_TRUE(lumo_md5_matches("900150983CD24FB0D6963F7D28E17F72", md5));
    EXPECT_FALSE(lumo_md5_matches("900150983cd24fb0d6963f7d28e17f73", md5));
    EXPECT_FALSE(lumo_md5_matches("", md5));
    EXPECT_FALSE(lumo_md5_matches("", lumo_md5_of_file(dir.file("missing"))));
    EXPECT_EQ(lumo_md5_of_file(dir.file("missing")), "");
}

TEST(UpdateInstaller, PackagePathTakesItsPlaceOrComesLast) {
    // The space in the package path shows that the path stays one word after it is put in.
    const std::string pkg = "/data/ok_Lumo setup_v2_0_10.deb";
    // Only double quotes group a word. Single quotes stay as literal characters and the text
    // splits at spaces, with the package still added last.
    const struct {
        const char* command;
        std::vector<std::string> words;
    } cases[] = {
        {kLumoDefaultInstaller, {"pkexec", "apt-get", "install", "-y", pkg}},
        {"/usr/bin/installer --quiet", {"/usr/bin/installer", "--quiet", pkg}},
        {"\"/opt/my tools/inst\" --file={package} --now",
         {"/opt/my tools/inst", "--file=" + pkg, "--now"}},
        {"sh -c 'rm -rf /'", {"sh", "-c", "'rm", "-rf", "/'", pkg}},
        {"", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.command);
        EXPECT_EQ(lumo_installer_words(c.command, pkg), c.words);
    }
}

}  // namespace
