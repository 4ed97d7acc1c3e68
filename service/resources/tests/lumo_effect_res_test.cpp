/*
 * gtest cases for the effect-resource functions, each working in lumo_test::TempDir folders. They
 * cover reading "<kind folder>/eff.db" catalogues and keeping entries inside the kind folder. They
 * also cover the reversible word and file scrambling, and preparing effect and voice files into
 * per-kind temp folders with a reused cache.
 */
#include "lumo_effect_res.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "lumo_test_support.h"

namespace {

namespace fs = std::filesystem;

// Creates the parent folders first so tests can write nested paths. The temporary ofstream is
// flushed and closed at the end of the statement.
void write_file(const std::string& path, const std::string& bytes) {
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
}

// Returns every byte of the file, or an empty string when it cannot be opened.
std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Each byte is i*37+11 truncated to char (11, 48, 85, ...). Neighbouring bytes differ, so any
// change made by scrambling is visible.
std::string sample_bytes(size_t n) {
    std::string s(n, '\0');
    for (size_t i = 0; i < n; ++i)
        s[i] = static_cast<char>(i * 37 + 11);
    return s;
}

// Each entry is a "[...]" line followed by a path relative to the kind folder ("bro" for
// LUMO_EFFECT_BROW), a name and an integer value. The first entry uses CRLF and the second LF, and
// "-3" checks that negative values parse.
TEST(EffectCatalogue, ReadsEntriesWithEitherLineEnd) {
    lumo_test::TempDir data;
    write_file(data.file("bro/eff.db"),
               "[1]\r\nhearts.gif\r\nHearts\r\n12\r\n[2]\nsub/stars.gif\nStars\n-3\n");
    std::vector<effects_path_t> entries;
    ASSERT_EQ(lumo_read_catalogue(data.path().string(), LUMO_EFFECT_BROW, entries), 0);
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(std::string(entries[0].path), data.file("bro") + "/hearts.gif");
    EXPECT_STREQ(entries[0].name, "Hearts");
    EXPECT_EQ(entries[0].value, 12);
    EXPECT_EQ(std::string(entries[1].path), data.file("bro") + "/sub/stars.gif");
    EXPECT_STREQ(entries[1].name, "Stars");
    EXPECT_EQ(entries[1].value, -3);
}

TEST(EffectCatalogue, EdgeCases) {
    lumo_test::TempDir data;
    write_file(data.file("full/eff.db"), "no bracket\nx.gif\nX\n1\n");
    write_file(data.file("kit/eff.db"), "");
    // The first entry's path climbs out of the "light" folder; the entry after it must still be
    // read.
    write_file(data.file("light/eff.db"), "[a]\n../../etc/passwd\nBad\n1\n[b]\nok.gif\nGood\n2\n");
    struct Case {
        uint32_t kind;
        int result;
        std::vector<std::string> names;
    } cases[] = {
        {LUMO_EFFECT_FULL, 0, {}},         // first line without "[": empty list, success
        {LUMO_EFFECT_KIT, 0, {}},          // empty file
        {LUMO_EFFECT_LIGHT, 0, {"Good"}},  // an entry leaving its folder is skipped
        {LUMO_EFFECT_BEAUTY, -1, {}},      // no catalogue
        {95, -1, {}},                      // unknown kind
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        // Starts with one default entry, so an empty expected list also proves the function clears
        // the vector, including on the -1 results.
        std::vector<effects_path_t> entries(1);
        EXPECT_EQ(lumo_read_catalogue(data.path().string(), c.kind, entries), c.result);
        std::vector<std::string> names;
        for (const auto& e : entries)
            names.push_back(e.name);
        EXPECT_EQ(names, c.names);
    }
}

// Outside-leading cases: a directory link leading elsewhere, a file link to another folder and an
// absolute path are dropped. A link to a sibling subfolder and a ".." that returns inside are
// kept. "not-yet.gif" does not exist yet and is still listed, so existence is not required.
TEST(EffectCatalogue, LinksThatLeadOutOfTheKindFolderAreSkipped) {
    lumo_test::TempDir data;
    lumo_test::TempDir elsewhere;
    write_file(elsewhere.file("secret.gif"), "secret");
    write_file(data.file("bro/sub/ok.gif"), "ok");
    fs::create_directory_symlink(elsewhere.path(), data.file("bro/outside"));
    fs::create_symlink(elsewhere.file("secret.gif"), data.file("bro/linked.gif"));
    fs::create_directory_symlink(data.file("bro/sub"), data.file("bro/inner"));
    write_file(data.file("bro/eff.db"),
               "[1]\noutside/secret.gif\nOut\n1\n[2]\nlinked.gif\nLinked\n2\n"
               "[3]\ninner/ok.gif\nInner\n3\n[4]\nsub/../sub/ok.gif\nRound\n4\n"
               "[5]\n/etc/passwd\nAbsolute\n5\n[6]\nnot-yet.gif\nLater\n6\n");
    std::vector<effects_path_t> entries;
    ASSERT_EQ(lumo_read_catalogue(data.path().string(), LUMO_EFFECT_BROW, entries), 0);
    std::vector<std::string> names;
    for (const auto& e : entries)
        names.push_back(e.name);
    EXPECT_EQ(names, (std::vector<std::string>{"Inner", "Round", "Later"}));
}

// For each sample word, unscramble undoes scramble and scramble changes the word.
TEST(ScrambledFile, WordTransformIsReversibleAndNotIdentity) {
    for (uint32_t word : {0u, 1u, 0xDEADBEEFu, 0xFFFFFFFFu, 0x6C756D6Fu}) {
        SCOPED_TRACE(word);
        EXPECT_EQ(lumo_unscramble_word(lumo_scramble_word(word)), word);
        EXPECT_NE(lumo_scramble_word(word), word);
    }
}

// 23 bytes are five 4-byte words plus 3 leftover bytes. The output is 7 + 23 = 30 bytes: a
// seven-character marker, 20 scrambled bytes at 7..26, then the 3 plain bytes.
TEST(ScrambledFile, SevenPlusWordsPlusThreeBytesRoundTrips) {
    lumo_test::TempDir dir;
    const std::string plain = sample_bytes(4 * 5 + 3);
    write_file(dir.file("plain.bin"), plain);
    ASSERT_TRUE(lumo_scramble_file(dir.file("plain.bin"), dir.file("scrambled.bin")));
    const std::string scrambled = read_file(dir.file("scrambled.bin"));
    ASSERT_EQ(scrambled.size(), 7u + plain.size());
    EXPECT_EQ(scrambled.substr(0, 7), "viggirl");
    EXPECT_NE(scrambled.substr(7, 20), plain.substr(0, 20));
    EXPECT_EQ(scrambled.substr(27), plain.substr(20));  // trailing bytes stay plain

    ASSERT_TRUE(lumo_unscramble_file(dir.file("scrambled.bin"), dir.file("copy.bin")));
    EXPECT_EQ(read_file(dir.file("copy.bin")), plain);
    // Scrambling a scrambled file copies it unchanged.
    ASSERT_TRUE(lumo_scramble_file(dir.file("scrambled.bin"), dir.file("again.bin")));
    EXPECT_EQ(read_file(dir.file("again.bin")), scrambled);
}

// Files without the marker are copied as they are. The sizes cover an empty file, files shorter
// than the marker, exactly 7 bytes and lengths that are not multiples of 4. The missing
// "deep/folders" are created.
TEST(ScrambledFile, PlainFileIsCopiedByteForByte) {
    lumo_test::TempDir dir;
    for (size_t size : {0u, 3u, 6u, 7u, 64u, 1001u}) {
        SCOPED_TRACE(size);
        const std::string plain = sample_bytes(size);
        write_file(dir.file("p.bin"), plain);
        ASSERT_TRUE(lumo_unscramble_file(dir.file("p.bin"), dir.file("deep/folders/out.bin")));
        EXPECT_EQ(read_file(dir.file("deep/folders/out.bin")), plain);
    }
}

// An empty target writes next to the source with ".de" appended. A target ending in "/" is
// refused, and a missing source fails without creating the target.
TEST(ScrambledFile, TargetRules) {
    lumo_test::TempDir dir;
    write_file(dir.file("a.gif"), "abcdefgh");
    ASSERT_TRUE(lumo_unscramble_file(dir.file("a.gif"), ""));
    EXPECT_EQ(read_file(dir.file("a.gif.de")), "abcdefgh");
    EXPECT_FALSE(lumo_unscramble_file(dir.file("a.gif"), dir.file("folder") + "/"));
    EXPECT_FALSE(lumo_unscramble_file(dir.file("missing.gif"), dir.file("x")));
    EXPECT_FALSE(fs::exists(dir.file("x")));
}

class EffectPreparation : public ::testing::Test {
protected:
    // Each test gets its own temp folder with the kind folders already made, plus a separate
    // folder for source files.
    void SetUp() override { lumo_make_effect_folders(temp_.path().string()); }
    lumo_test::TempDir temp_;
    lumo_test::TempDir source_;
};

// The copy goes to "<temp>/bea/<stem>.tmp". A second call with the same name returns the existing
// copy and does not read the changed source again.
TEST_F(EffectPreparation, CopiesUnscrambledOnceAndReusesTheCache) {
    write_file(source_.file("plain.png"), sample_bytes(50));
    ASSERT_TRUE(lumo_scramble_file(source_.file("plain.png"), source_.file("heart.png")));
    std::string prepared;
    ASSERT_EQ(lumo_prepare_effect(temp_.path().string(), LUMO_EFFECT_BEAUTY,
                                  source_.file("heart.png"), prepared),
              0);
    EXPECT_EQ(prepared, temp_.file("bea/heart.tmp"));
    EXPECT_EQ(read_file(prepared), sample_bytes(50));
    // The source changes; the cached copy is used as it is.
    write_file(source_.file("heart.png"), "changed");
    std::string again;
    ASSERT_EQ(lumo_prepare_effect(temp_.path().string(), LUMO_EFFECT_BEAUTY,
                                  source_.file("heart.png"), again),
              0);
    EXPECT_EQ(again, prepared);
    EXPECT_EQ(read_file(again), sample_bytes(50));
}

// BEAUTY accepts only ".png" in that exact case, BROW accepts ".gif" and AR_BACK accepts any
// extension. A missing file or unknown kind (86) gives -1 with no prepared path checked.
TEST_F(EffectPreparation, KindExtensionAndExistenceChecks) {
    write_file(source_.file("CAPS.PNG"), "x");
    write_file(source_.file("anim.gif"), "gif bytes");
    write_file(source_.file("room.jpg"), "jpg bytes");
    struct Case {
        uint32_t kind;
        std::string file;
        int result;
        std::string prepared;
    } cases[] = {
        {LUMO_EFFECT_BEAUTY, "CAPS.PNG", -1, ""},  // extensions compare case-sensitively
        {LUMO_EFFECT_BEAUTY, "anim.gif", -1, ""},  // wrong extension for the kind
        {LUMO_EFFECT_BROW, "anim.gif", 0, "bro/anim.tmp"},
        {LUMO_EFFECT_LIGHT, "gone.gif", -1, ""},                // missing file
        {LUMO_EFFECT_AR_BACK, "room.jpg", 0, "arbk/room.tmp"},  // any extension, folder made
        {86, "anim.gif", -1, ""},                               // unknown kind
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file + " kind " + std::to_string(c.kind));
        std::string prepared;
        EXPECT_EQ(
            lumo_prepare_effect(temp_.path().string(), c.kind, source_.file(c.file), prepared),
            c.result);
        if (c.result == 0) {
            EXPECT_EQ(prepared, temp_.file(c.prepared));
            EXPECT_EQ(read_file(prepared), read_file(source_.file(c.file)));
        }
    }
}

// The ".." in the source path does not reach the copy's name, which is built only from the file
// stem inside the "kit" folder.
TEST_F(EffectPreparation, CopyNameNeverLeavesTheKindFolder) {
    write_file(source_.file("a/b/evil.gif"), "gif");
    std::string prepared;
    ASSERT_EQ(lumo_prepare_effect(temp_.path().string(), LUMO_EFFECT_KIT,
                                  source_.file("a/b/../b/evil.gif"), prepared),
              0);
    EXPECT_EQ(prepared, temp_.file("kit/evil.tmp"));
}

// Voice copies go to "<temp>/voice/<stem>.tmp" and are unscrambled like effects; a missing source
// gives -1.
TEST_F(EffectPreparation, VoiceEffects) {
    write_file(source_.file("plain.wav"), sample_bytes(41));
    ASSERT_TRUE(lumo_scramble_file(source_.file("plain.wav"), source_.file("echo.wav")));
    std::string prepared;
    ASSERT_EQ(lumo_prepare_voice_effect(temp_.path().string(), source_.file("echo.wav"), prepared),
              0);
    EXPECT_EQ(prepared, temp_.file("voice/echo.tmp"));
    EXPECT_EQ(read_file(prepared), sample_bytes(41));
    EXPECT_EQ(lumo_prepare_voice_effect(temp_.path().string(), source_.file("none.wav"), prepared),
              -1);
}

}  // namespace
