/*
 * Tests lumo_parse_gift_list and lumo_parse_token_answer on JSON built by hand. entry writes one
 * gift object with every key the parser reads, so each case can drop or change one key and check
 * which gift ids come out. A list can lose entries and still return 0; only an answer without a
 * readable body gives -1.
 */
#include "lumo_gift_list.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// extra goes in last; its default adds gift_subtype 2, and passing "" builds an entry without that
// key.
std::string entry(int id, int version, int type, const std::string& extra = ",\"gift_subtype\":2") {
    return "{\"gift_id\":" + std::to_string(id) + ",\"gift_version\":" + std::to_string(version) +
           ",\"gift_url\":\"http://h/" + std::to_string(id) +
           ".flv\",\"gift_png_url\":\"http://h/" + std::to_string(id) + ".png\",\"gift_name\":\"n" +
           std::to_string(id) + "\",\"gift_type\":" + std::to_string(type) + ",\"gift_level\":3" +
           extra + "}";
}

// A skipped entry does not fail the list: the numeric name, the non-object entry and the type 4
// entry without subtype leave the result at 0, while no body, cut-off JSON or an empty answer give
// -1.
TEST(GiftList, EntriesWithEveryKeyAreReadAndOthersSkipped) {
    struct test_case {
        const char* what;
        std::string body;
        int result;
        std::vector<int64_t> ids;
    } cases[] = {
        {"two gifts",
         "{\"code\":0,\"body\":[" + entry(1, 1, 2) + "," + entry(2, 5, 4) + "]}",
         0,
         {1, 2}},
        {"a duplicate pair is read twice (the store keeps one row)",
         "{\"body\":[" + entry(1, 1, 2) + "," + entry(1, 1, 2) + "]}",
         0,
         {1, 1}},
        {"type 4 without subtype",
         "{\"body\":[" + entry(1, 1, 4, "") + "," + entry(2, 1, 3) + "]}",
         0,
         {2}},
        {"a name that is a number",
         "{\"body\":[{\"gift_id\":1,\"gift_version\":1,\"gift_url\":"
         "\"u\",\"gift_png_url\":\"p\",\"gift_name\":5,\"gift_type\":"
         "1,\"gift_level\":1}]}",
         0,
         {}},
        {"an entry that is no object", "{\"body\":[7," + entry(3, 1, 1) + "]}", 0, {3}},
        {"an empty list", "{\"body\":[]}", 0, {}},
        {"no body", "{\"code\":0}", -1, {}},
        {"broken JSON", "{\"body\":[" + entry(1, 1, 2).substr(0, 20), -1, {}},
        {"empty answer", "", -1, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<lumo_gift_entry> gifts;
        EXPECT_EQ(lumo_parse_gift_list(c.body, &gifts), c.result);
        std::vector<int64_t> ids;
        for (const auto& gift : gifts)
            ids.push_back(gift.id);
        EXPECT_EQ(ids, c.ids);
    }
}

// Both entries carry gift_subtype 2, yet the type 1 entry ends with 0.
TEST(GiftList, FieldsOfAnEntry) {
    std::vector<lumo_gift_entry> gifts;
    ASSERT_EQ(
        lumo_parse_gift_list("{\"body\":[" + entry(9, 4, 4) + "," + entry(8, 2, 1) + "]}", &gifts),
        0);
    ASSERT_EQ(gifts.size(), 2u);
    EXPECT_EQ(gifts[0].version, 4);
    EXPECT_EQ(gifts[0].big_url, "http://h/9.flv");
    EXPECT_EQ(gifts[0].small_url, "http://h/9.png");
    EXPECT_EQ(gifts[0].name, "n9");
    EXPECT_EQ(gifts[0].level, 3);
    EXPECT_EQ(gifts[0].subtype, 2);
    EXPECT_EQ(gifts[1].subtype, 0);  // only special effects keep their subtype
}

// Only code 0 together with a non-empty token counts; each failure must leave the token empty.
TEST(GiftList, TokenAnswers) {
    struct test_case {
        std::string body;
        bool ok;
    } cases[] = {
        {"{\"code\":0,\"token\":\"abc\"}", true}, {"{\"code\":1,\"token\":\"abc\"}", false},
        {"{\"token\":\"abc\"}", false},           {"{\"code\":0}", false},
        {"{\"code\":0,\"token\":\"\"}", false},   {"{\"code\":0,\"token\":", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.body);
        std::string token;
        EXPECT_EQ(lumo_parse_token_answer(c.body, &token), c.ok);
        EXPECT_EQ(token, c.ok ? "abc" : "");
    }
}

}  // namespace
