#include "Core/WebsiteMonitoring/SiteURL.h"

#include <gtest/gtest.h>

using namespace vesk;

TEST(SiteURL, NormalizesWhatTheUserTyped) {
  struct Case {
    const char* input;
    const char* expected;  // nullptr: refused
  };
  const Case cases[] = {
      {"  example.com/health \n", "https://example.com/health"},
      {"\texample.com", "https://example.com"},
      {"HTTPS://Example.com", "HTTPS://Example.com"},
      {"http://example.com:8080/a/b?q=1&r=2#top", "http://example.com:8080/a/b?q=1&r=2#top"},
      {"example.com/", "https://example.com/"},
      {"[::1]:8443/status", "https://[::1]:8443/status"},
      {"\u00A0example.com\u3000", "https://example.com"},
      {"ftp://example.com", nullptr},
      {"https://", nullptr},
      {"http:///path", nullptr},
      {"https://user:secret@example.com", nullptr},
      {"https://user@example.com", nullptr},
      {"exam ple.com", nullptr},
      {"example.com/\u2003x", nullptr},
      {"", nullptr},
      {"   ", nullptr},
      {"mailto:someone@example.com", nullptr},
      {"https://example.com:80a", nullptr},
      {"https://exa<mple.com", nullptr},
      {"https://example.com/%zz", nullptr},
      {"https://b\u00FCcher.example", nullptr},
  };
  for (const auto& test : cases) {
    auto url = SiteURL::normalized(test.input);
    if (!test.expected) {
      EXPECT_FALSE(url) << test.input << " gave " << (url ? url->text() : "");
    } else {
      ASSERT_TRUE(url) << test.input;
      EXPECT_EQ(url->text(), test.expected) << test.input;
    }
  }
}

TEST(WebAddress, KeepsEachComponentAsWritten) {
  auto url = WebAddress::parse("HTTP://a%20b:pw@Host.example:81/p%2Fq?x=1?y#f/g");
  ASSERT_TRUE(url);
  EXPECT_EQ(url->scheme, "HTTP");
  EXPECT_EQ(url->user, "a%20b");
  EXPECT_EQ(url->password, "pw");
  EXPECT_EQ(url->host, "Host.example");
  EXPECT_EQ(url->port, "81");
  EXPECT_EQ(url->path, "/p%2Fq");
  EXPECT_EQ(url->query, "x=1?y");
  EXPECT_EQ(url->fragment, "f/g");
  EXPECT_TRUE(url->isWebSite());

  auto noHost = WebAddress::parse("urn:isbn:0451450523");
  ASSERT_TRUE(noHost);
  EXPECT_FALSE(noHost->host);
  EXPECT_FALSE(noHost->isWebSite());
  EXPECT_FALSE(WebAddress::parse("//example.com"));
  EXPECT_FALSE(WebAddress::parse("1http://example.com"));
}
