/*
 * Pins down how Url splits a link into scheme, host, path and query items, and how toString puts
 * those parts back together with escapes. A part that is absent from the text is told apart from
 * one that is present but empty, by an optional without a value. The building tests feed the
 * output of toString back into parse, so the two directions have to agree on what is escaped and
 * decoded.
 */
#include "Platform/Url.h"

#include <gtest/gtest.h>

using namespace vesk;

TEST(Url, ParsesComponents) {
  auto url = Url::parse("vesk://session?provider=claude&id=abc-1");
  ASSERT_TRUE(url);
  EXPECT_EQ(url->scheme, "vesk");
  EXPECT_EQ(url->host, "session");
  EXPECT_EQ(url->path, "");
  ASSERT_TRUE(url->queryItems);
  EXPECT_EQ(*url->queryItems, (std::vector<Url::QueryItem>{{"provider", "claude"}, {"id", "abc-1"}}));

  // The "//" is there with nothing after it, so the host is an empty string, while the missing "?"
  // leaves queryItems without a value.
  auto bare = Url::parse("claude://");
  ASSERT_TRUE(bare);
  EXPECT_EQ(bare->host, "");
  EXPECT_FALSE(bare->queryItems);

  // Without "//" there is no authority: the host has no value and the text after the colon is the
  // path.
  auto noAuthority = Url::parse("mailto:someone@example.com");
  ASSERT_TRUE(noAuthority);
  EXPECT_FALSE(noAuthority->host);
  EXPECT_EQ(noAuthority->path, "someone@example.com");
}

TEST(Url, QueryItemsDecodeAndKeepTheirShape) {
  // Items are split at "&" before they are decoded, so "a=1%262" stays one item with the value
  // "1&2". A "+" stays a plus sign, not a space, and "#frag" reaches neither the last item nor the
  // path.
  auto url = Url::parse("x://h/p?a=1%262&flag&empty=&a=second&plus=a+b&sp=%20#frag");
  ASSERT_TRUE(url);
  EXPECT_EQ(*url->queryItems, (std::vector<Url::QueryItem>{{"a", "1&2"},
                                                            {"flag", std::nullopt},
                                                            {"empty", ""},
                                                            {"a", "second"},
                                                            {"plus", "a+b"},
                                                            {"sp", " "}}));
  // "a" occurs twice, and the first value wins.
  EXPECT_EQ(url->firstQueryValue("a"), "1&2");
  // A flag without "=" and a missing name give the same answer here; only queryItems tells them
  // apart.
  EXPECT_EQ(url->firstQueryValue("flag"), std::nullopt);
  EXPECT_EQ(url->firstQueryValue("missing"), std::nullopt);
  EXPECT_EQ(url->path, "/p");
}

TEST(Url, RejectsMalformedText) {
  for (const char* text : {"", "session?provider=claude", "1vesk://x", "vesk://se ssion", "vesk://x?id=%zz",
                           "vesk://x?id=%4", "vesk://x?id=a\nb", "vesk://x?id=\xC3\xA9", ":no-scheme"}) {
    EXPECT_FALSE(Url::parse(text)) << text;
  }
}

TEST(Url, BuildingEscapesEverythingThatCouldChangeTheLink) {
  Url url{"claude", "code", "/new", std::vector<Url::QueryItem>{{"q", "a b&c=d+e#f?g/h\n\"é`"}}};
  // "&", "=", "+" and "#" are escaped inside a value, while "?" and "/" stand as they are. Escapes
  // work on bytes, so the two bytes of "é" become %C3%A9.
  EXPECT_EQ(url.toString(), "claude://code/new?q=a%20b%26c%3Dd%2Be%23f?g/h%0A%22%C3%A9%60");
  auto back = Url::parse(url.toString());
  ASSERT_TRUE(back);
  EXPECT_EQ(*back, url);

  EXPECT_EQ((Url{"codex", "threads", "/new", std::nullopt}).toString(), "codex://threads/new");
  EXPECT_EQ((Url{"claude", "", "", std::nullopt}).toString(), "claude://");
  // An empty list still writes "?", unlike std::nullopt two lines above, so the difference
  // survives a round trip.
  EXPECT_EQ((Url{"x", "h", "/a b", std::vector<Url::QueryItem>{}}).toString(), "x://h/a%20b?");
}

// A file manager reads the path back from the URL byte for byte: "%", "?", "#", spaces, control
// characters and bytes that are not UTF-8 must all be escaped, or the URL names another file.
TEST(Url, FileURLsEscapeEveryByteThatWouldChangeThePath) {
  const struct {
    std::string path;
    std::string url;
  } cases[] = {
      {"/home/ann/notes.txt", "file:///home/ann/notes.txt"},
      {"/home/ann/My Files/50% off?#1", "file:///home/ann/My%20Files/50%25%20off%3F%231"},
      {"/tmp/caf\xc3\xa9/\xff\xfe", "file:///tmp/caf%C3%A9/%FF%FE"},
      {"/tmp/line\nbreak\t\"quote\"", "file:///tmp/line%0Abreak%09%22quote%22"},
      {"/tmp/a+b=c;d,e@f:g!h$i&j'k(l)m*n~o", "file:///tmp/a+b=c;d,e@f:g!h$i&j'k(l)m*n~o"},
      {"/", "file:///"},
  };
  for (const auto& c : cases) {
    const auto url = Url::file(c.path);
    EXPECT_EQ(url.toString(), c.url) << c.path;
    const auto back = Url::parse(url.toString());
    ASSERT_TRUE(back) << c.url;
    EXPECT_EQ(back->path, c.path);
    EXPECT_EQ(back->host, "");
  }
}
