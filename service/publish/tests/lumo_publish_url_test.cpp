#include "lumo_publish_url.h"

#include <gtest/gtest.h>

TEST(PublishUrl, TheStreamKeyNeverShowsInTheMaskedUrl) {
    const struct {
        const char* url;
        const char* masked;
    } cases[] = {
        {"rtmp://127.0.0.1:1935/live/s3cr3t", "rtmp://127.0.0.1:1935/live/****"},
        {"rtmps://live.example.net/app/s3cr3t?token=s3cr3t", "rtmps://live.example.net/app/****"},
        {"rtmp://example.net/live/s3cr3t/more", "rtmp://example.net/live/****"},
        {"rtmp://example.net/live", "rtmp://example.net/live"},
        {"rtmp://user:s3cr3t@example.net/live", "rtmp://user:****@example.net/live"},
        {"srt://127.0.0.1:9000?streamid=s3cr3t&latency=200",
         "srt://127.0.0.1:9000?streamid=****&latency=200"},
        {"srt://[::1]:9000?latency=200&passphrase=s3cr3t1234",
         "srt://[::1]:9000?latency=200&passphrase=****"},
        {"srt://127.0.0.1:9000", "srt://127.0.0.1:9000"},
        {"http://example.net/s3cr3t", "http://****"},
        {"s3cr3t", "****"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        EXPECT_EQ(c.masked, lumo_mask_publish_url(c.url));
    }
}

TEST(PublishUrl, SchemeSelectsTheContainer) {
    const struct {
        const char* url;
        lumo_publish_protocol protocol;
        const char* container;
    } cases[] = {
        {"rtmp://h/live/k", lumo_publish_protocol::rtmp, "flv"},
        {"RTMPS://h/live/k", lumo_publish_protocol::rtmp, "flv"},
        {"srt://h:1?streamid=k", lumo_publish_protocol::srt, "mpegts"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        lumo_publish_url parsed;
        std::string error;
        ASSERT_TRUE(lumo_parse_publish_url(c.url, parsed, error)) << error;
        EXPECT_EQ(c.protocol, parsed.protocol);
        EXPECT_STREQ(c.container, parsed.container);
        EXPECT_EQ(std::string::npos, parsed.masked.find("/k")) << parsed.masked;
    }
}

TEST(PublishUrl, UnusableUrlsAreRefusedWithAReasonWithoutTheKey) {
    const char* cases[] = {
        "file:///etc/passwd",
        "http://h/live/s3cr3t",
        "rtmp:///live/s3cr3t",
        "rtmp://h/live/s3 cr3t",
        "rtmp://h/live/s3cr3t\n",
        "no scheme s3cr3t",
        "",
    };
    for (const char* url : cases) {
        SCOPED_TRACE(url);
        lumo_publish_url parsed;
        std::string error;
        EXPECT_FALSE(lumo_parse_publish_url(url, parsed, error));
        EXPECT_FALSE(error.empty());
        EXPECT_EQ(std::string::npos, error.find("s3cr3t"));
    }
}

TEST(PublishUrl, KeyJoinsTheServerUrlAsTheProtocolExpects) {
    EXPECT_EQ("rtmp://h/live/k1", lumo_join_publish_url("rtmp://h/live", "k1"));
    EXPECT_EQ("rtmp://h/live/k1", lumo_join_publish_url("rtmp://h/live/", "k1"));
    EXPECT_EQ("rtmp://h/live/k1", lumo_join_publish_url("rtmp://h/live/k1", ""));
    EXPECT_EQ("srt://h:9?streamid=a%2Fb%26c", lumo_join_publish_url("srt://h:9", "a/b&c"));
    EXPECT_EQ("srt://h:9?latency=9&streamid=k", lumo_join_publish_url("srt://h:9?latency=9", "k"));
}

TEST(PublishUrl, SecretsTravelAsOptionsNotInTheUrl) {
    const lumo_publish_connection rtmp =
        lumo_split_publish_url("rtmp://h:1935/live/s3cr3t?token=t0k");
    EXPECT_EQ("rtmp://h:1935/live", rtmp.url);
    ASSERT_EQ(1u, rtmp.secret_options.size());
    EXPECT_EQ("rtmp_playpath", rtmp.secret_options[0].first);
    EXPECT_EQ("s3cr3t?token=t0k", rtmp.secret_options[0].second);

    const lumo_publish_connection srt = lumo_split_publish_url(
        lumo_join_publish_url("srt://h:9000?latency=200&passphrase=0123456789", "a/b&c"));
    EXPECT_EQ("srt://h:9000?latency=200", srt.url);
    ASSERT_EQ(2u, srt.secret_options.size());
    EXPECT_EQ("passphrase", srt.secret_options[0].first);
    EXPECT_EQ("0123456789", srt.secret_options[0].second);
    EXPECT_EQ("streamid", srt.secret_options[1].first);
    EXPECT_EQ("a/b&c", srt.secret_options[1].second);

    EXPECT_TRUE(lumo_split_publish_url("rtmp://h/live").secret_options.empty());
}
