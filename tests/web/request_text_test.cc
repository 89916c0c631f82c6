/*
 * Unit tests for the text helpers behind inet_fetch: mapping method numbers to verbs, completing
 * header text with defaults, rewriting the case of Set-Cookie, splitting an address into scheme,
 * host, port and path, and reading values from a response head. No network is used; each case
 * feeds strings and compares exact output.
 */
#include "web/request_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "web/inet_fetch.h"

namespace {

// Only 0, 1 and 2 have verbs of their own. Any other number, negative ones included, maps to GET,
// which matches what inet_fetch sends in MethodsAndBodies.
TEST(MethodVerb, NumbersOutsideZeroToTwoMeanGet) {
  EXPECT_STREQ(method_verb(0), "GET");
  EXPECT_STREQ(method_verb(1), "POST");
  EXPECT_STREQ(method_verb(2), "HEAD");
  EXPECT_STREQ(method_verb(3), "GET");
  EXPECT_STREQ(method_verb(7), "GET");
  EXPECT_STREQ(method_verb(-1), "GET");
}

struct HeaderCase {
  const char* name;
  std::string headers;
  bool with_agent;
  std::string expected;
};

// Missing defaults are appended after the given text in a fixed order: Accept, Referer,
// Accept-Language, User-Agent (only when with_agent is set and no agent line is given), then
// Content-Type. They are joined by CRLF with none at the end. A default is skipped only when its
// name appears with exact case, so "referer: r" still gets the default Referer. The Referer keeps
// the url's fragment.
TEST(CompleteHeaderText, AppendsOnlyTheMissingDefaultsInOrder) {
  const std::string url = "http://h/p#x";
  const std::string referer = "\r\nReferer: " + url;
  const std::string language = "\r\nAccept-Language: zh-cn";
  const std::string agent = std::string("\r\nUser-Agent: ") + DEFAULT_AGENT;
  const std::string type = "\r\nContent-Type: application/x-www-form-urlencoded";
  const std::vector<HeaderCase> cases = {
      {"empty, no agent", "", false, "Accept: */*" + referer + language + type},
      {"empty, agent", "", true, "Accept: */*" + referer + language + agent + type},
      {"own accept kept", "Accept: text/html", false,
       "Accept: text/html" + referer + language + type},
      {"accept added after other lines", "X-A: b: c", true,
       "X-A: b: c\r\nAccept: */*" + referer + language + agent + type},
      {"own agent: no default agent", "User-Agent: Bot/1", true,
       "User-Agent: Bot/1\r\nAccept: */*" + referer + language + type},
      {"search is exact case", "referer: r", false,
       "referer: r\r\nAccept: */*" + referer + language + type},
      {"everything given", "Accept: a\r\nReferer: r\r\nAccept-Language: l\r\nContent-Type: t", true,
       "Accept: a\r\nReferer: r\r\nAccept-Language: l\r\nContent-Type: t" + agent},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(complete_header_text(c.headers, url, c.with_agent), c.expected) << c.name;
  }
}

// Every spelling is rewritten, even inside a value ("X: set-Cookie"), so this is a plain text
// replacement rather than a per-header rewrite. Text without the name comes back unchanged.
TEST(NormaliseSetCookie, RewritesEveryLetterCase) {
  EXPECT_EQ(normalise_set_cookie("set-cookie: a=1\r\nSET-COOKIE: b=2\r\nX: set-Cookie"),
            "Set-Cookie: a=1\r\nSet-Cookie: b=2\r\nX: Set-Cookie");
  EXPECT_EQ(normalise_set_cookie("Content-Type: x"), "Content-Type: x");
}

struct SplitCase {
  std::string url;
  std::string scheme, host, port, path;
};

TEST(SplitUrl, Cases) {
  const std::vector<SplitCase> cases = {
      {"https://book.mozhou.example/info/1012919215#Catalog", "https://", "book.mozhou.example",
       "443", "/info/1012919215"},
      {"http://host:8080/a/b#x", "http://", "host", "8080", "/a/b"},
      {"HTTPS://Host/p?q=1", "https://", "Host", "443", "/p?q=1"},
      {"host:81", "http://", "host", "81", "/"},
      {"http://host/a:b", "http://", "host", "80", "/a:b"},
      {"http://host", "http://", "host", "80", "/"},
      {"Http://host:9", "http://", "host", "9", "/"},
      // Other schemes read as a host and an empty port: nothing can connect.
      {"file:///etc/passwd", "http://", "file", "", "///etc/passwd"},
      {"ftp://h/x", "http://", "ftp", "", "//h/x"},
  };
  for (const auto& c : cases) {
    std::string scheme, host, port, path;
    ASSERT_TRUE(split_url(c.url, &scheme, &host, &port, &path)) << c.url;
    EXPECT_EQ(scheme, c.scheme) << c.url;
    EXPECT_EQ(host, c.host) << c.url;
    EXPECT_EQ(port, c.port) << c.url;
    EXPECT_EQ(path, c.path) << c.url;
  }
}

// An empty address returns false and leaves the outputs as they were. Null pointers are accepted
// here for parts the caller does not want.
TEST(SplitUrl, EmptyAddressWritesNothing) {
  std::string host = "kept";
  EXPECT_FALSE(split_url("", nullptr, &host, nullptr, nullptr));
  EXPECT_EQ(host, "kept");
}

}  // namespace

// The last line named Content-Type in any case wins, and its value is trimmed of surrounding
// spaces. X-Content-Type does not count, and with no such line the result is empty.
TEST(ContentTypeOf, TakesTheLastContentTypeLine) {
  struct Case {
    std::string headers;
    std::string_view content_type;
  };
  const std::vector<Case> cases = {
      {"HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=gbk\r\n\r\n", "text/html; charset=gbk"},
      {"content-type:text/html\r\nCONTENT-TYPE:  text/plain \r\n", "text/plain"},
      {"Server: x\r\nX-Content-Type: gbk\r\n", ""},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(content_type_of(c.headers), c.content_type) << c.headers;
}

// The name must match whole, in any letter case, directly followed by a colon. The value is
// trimmed of spaces and tabs. "X-Name", "Named", "Name 5" and "Name :" never match. kFirst stops
// at the first match even when its value is empty, so "Name:" yields "" despite the later "Name:
// 8".
TEST(HeaderValue, FirstOrLastLineOfThatName) {
  struct Case {
    std::string_view headers;
    HeaderMatch which;
    std::string_view value;
  };
  const std::vector<Case> cases = {
      {"A: 1\r\nX-Name: 2\r\nname:\t3 \r\nNAME: 4", HeaderMatch::kFirst, "3"},
      {"A: 1\r\nX-Name: 2\r\nname:\t3 \r\nNAME: 4", HeaderMatch::kLast, "4"},
      {"Name 5\r\nNamed: 6\r\nName : 7", HeaderMatch::kFirst, ""},
      {"Name:\r\nName: 8", HeaderMatch::kFirst, ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(header_value(c.headers, "Name", c.which), c.value) << c.headers;
  }
}
