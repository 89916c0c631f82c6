/*
 * Tests resolve_url, link_address and page_base, which turn links found on a page into absolute
 * web addresses. resolve_url resolves a reference against an absolute http or https base,
 * normalising host, port, dot segments and unsafe characters, and returns nullopt for anything it
 * cannot turn into such an address. link_address builds on the same resolution, reads host-like
 * links without a scheme as addresses, and explains each refusal in an error string. page_base
 * picks what links resolve against when a page has a <base href>, and the last test chains it into
 * link_address.
 */
#include "web/url_resolve.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

// The base carries a path, a query and a fragment, so each case shows which of them a reference
// inherits.
constexpr char kPage[] = "http://book.mozhou.example/book/7/index.html?from=top#list";

// "../../../../1.html" climbs no higher than the root, and "%2E%2e" counts as a dot segment. A
// fragment-only or empty reference keeps the base's query but drops the base's fragment.
// "http:1.html" is relative because it names the base's own scheme, while "https:..." without
// slashes is taken as absolute.
TEST(ResolveUrl, FormsOfReferenceOnACatalogue) {
  struct Case {
    const char* name;
    const char* reference;
    std::optional<std::string> expected;
  };
  // The scheme and host are lower-cased while the path keeps its case, and default ports are
  // dropped. "127.1" expands to four parts, and port "08080" reads as 8080. Backslashes act as
  // slashes. Spaces, quotes and non-ASCII text are percent-encoded as UTF-8, while an existing %20
  // is kept. Blanks at either end are trimmed, and tabs and newlines inside are removed, so "
  // \t1\n00\t1.html\r\n " gives 1001.html.
  const std::vector<Case> cases = {
      {"relative", "1001.html", "http://book.mozhou.example/book/7/1001.html"},
      {"dot segment", "./1001.html", "http://book.mozhou.example/book/7/1001.html"},
      {"parent", "../8/1.html", "http://book.mozhou.example/book/8/1.html"},
      {"parent beyond the root", "../../../../1.html", "http://book.mozhou.example/1.html"},
      {"parent as the last segment", "a/..", "http://book.mozhou.example/book/7/"},
      {"encoded dots", "%2E%2e/x", "http://book.mozhou.example/book/x"},
      {"rooted", "/book/9/1.html", "http://book.mozhou.example/book/9/1.html"},
      {"scheme-relative", "//read.mozhou.example/1.html", "http://read.mozhou.example/1.html"},
      {"query only", "?page=2", "http://book.mozhou.example/book/7/index.html?page=2"},
      {"fragment only", "#top", "http://book.mozhou.example/book/7/index.html?from=top"},
      {"empty reference", "", "http://book.mozhou.example/book/7/index.html?from=top"},
      {"query kept, fragment dropped", "1.html?a=1&b=2#c",
       "http://book.mozhou.example/book/7/1.html?a=1&b=2"},
      {"absolute other host", "https://read.mozhou.example/c/1", "https://read.mozhou.example/c/1"},
      {"same scheme without slashes", "http:1.html", "http://book.mozhou.example/book/7/1.html"},
      {"other scheme without slashes", "https:read.mozhou.example/x",
       "https://read.mozhou.example/x"},
      {"uppercase host and scheme", "HTTP://READ.Mozhou.EXAMPLE/A", "http://read.mozhou.example/A"},
      {"default port dropped", "http://read.mozhou.example:80/a", "http://read.mozhou.example/a"},
      {"https default port dropped", "https://read.mozhou.example:443/",
       "https://read.mozhou.example/"},
      {"other port kept", "https://read.mozhou.example:80/", "https://read.mozhou.example:80/"},
      {"IPv4 and port", "http://127.0.0.1:8080/chapter/1/2", "http://127.0.0.1:8080/chapter/1/2"},
      {"short IPv4", "http://127.1:08080/", "http://127.0.0.1:8080/"},
      {"hex IPv4", "http://0x7f.0.0.1/", "http://127.0.0.1/"},
      {"backslashes", "..\\8\\1.html", "http://book.mozhou.example/book/8/1.html"},
      {"backslashes before a host", "\\\\read.mozhou.example\\1", "http://read.mozhou.example/1"},
      {"spaces", "my book/第1章.html?q=a b",
       "http://book.mozhou.example/book/7/my%20book/%E7%AC%AC1%E7%AB%A0.html?q=a%20b"},
      {"surrounding blanks, inner tab and newline", " \t1\n00\t1.html\r\n ",
       "http://book.mozhou.example/book/7/1001.html"},
      {"percent-encoding kept", "a%20b.html", "http://book.mozhou.example/book/7/a%20b.html"},
      {"quote in query", "x?a='1'", "http://book.mozhou.example/book/7/x?a=%271%27"},
      {"credentials kept", "http://u:p@read.mozhou.example/", "http://u:p@read.mozhou.example/"},
      {"host alone", "http://read.mozhou.example", "http://read.mozhou.example/"},
      {"IPv6", "http://[::1]:8080/x", "http://[::1]:8080/x"},
      {"empty host", "http:///", std::nullopt},
      {"empty host with port", "http://:80/", std::nullopt},
      {"port of letters", "http://read.mozhou.example:8o/", std::nullopt},
      {"port over 65535", "http://read.mozhou.example:65536/", std::nullopt},
      {"forbidden host byte", "http://read<mozhou.example/", std::nullopt},
      {"IPv4 part over 255", "http://256.0.0.1/", std::nullopt},
      {"another scheme", "javascript:void(0)", std::nullopt},
      {"unclosed IPv6", "http://[::1/", std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(resolve_url(kPage, c.reference), c.expected) << c.name;
  }
}

// The base itself must be an absolute http or https address with a host; a missing scheme, a
// rooted path, ftp, mailto or an empty host is refused. A base with no path gets "/" before the
// reference.
TEST(ResolveUrl, RefusesABaseThatIsNotAnAbsoluteWebAddress) {
  for (const char* base : {"", "book.mozhou.example/1", "/book/7/", "ftp://book.mozhou.example/",
                           "http://", "mailto:a@b"}) {
    EXPECT_EQ(resolve_url(base, "1.html"), std::nullopt) << base;
  }
  EXPECT_EQ(resolve_url("https://book.mozhou.example", "1.html"),
            "https://book.mozhou.example/1.html");
}

TEST(LinkAddress, HostFormsKeepTheirMeaningOthersResolve) {
  struct Case {
    const char* name;
    const char* base;
    const char* link;
    const char* expected;
  };
  const char* demo = "http://127.0.0.1:8080/info/1";
  const std::vector<Case> cases = {
      {"address without scheme", demo, "127.0.0.1:8080/chapter/1/2",
       "http://127.0.0.1:8080/chapter/1/2"},
      {"own host", "https://read.mozhou.example/b/", "read.mozhou.example/chapter/1/2",
       "https://read.mozhou.example/chapter/1/2"},
      {"own host alone", "http://read.mozhou.example/b/", "read.mozhou.example",
       "http://read.mozhou.example"},
      {"name.tld then slash", demo, "a.b/c", "http://a.b/c"},
      {"name.tld then port", demo, "book.mozhou.example:81/c", "http://book.mozhou.example:81/c"},
      {"localhost with port", demo, "localhost:8080/x", "http://localhost:8080/x"},
      {"absolute kept as written, but its fragment", demo, "HTTP://Read.Mozhou.Example/a#p",
       "HTTP://Read.Mozhou.Example/a"},
      {"host form without its fragment", demo, "a.b/c#top", "http://a.b/c"},
      {"absolute with a space encoded", demo, "http://read.mozhou.example/a b",
       "http://read.mozhou.example/a%20b"},
      {"relative file", demo, "1001.html", "http://127.0.0.1:8080/info/1001.html"},
      {"bare name.tld is relative", demo, "www.x.com", "http://127.0.0.1:8080/info/www.x.com"},
      {"query after a file", demo, "index.php?id=3", "http://127.0.0.1:8080/info/index.php?id=3"},
      {"page ending then slash", demo, "index.php/book/7",
       "http://127.0.0.1:8080/info/index.php/book/7"},
      {"numeric file then slash", demo, "1001.html/2", "http://127.0.0.1:8080/info/1001.html/2"},
      {"rooted", demo, "/chapter/1/2", "http://127.0.0.1:8080/chapter/1/2"},
      {"scheme-relative", demo, "//read.mozhou.example/1", "http://read.mozhou.example/1"},
      {"page address without scheme", "127.0.0.1:8080/info/1", "2.html",
       "http://127.0.0.1:8080/info/2.html"},
  };
  for (const Case& c : cases) {
    std::string error;
    // Each case starts with an empty error and expects it still empty, so success never writes
    // one.
    EXPECT_EQ(link_address(c.base, c.link, &error), c.expected) << c.name;
    EXPECT_EQ(error, "") << c.name;
  }
}

// Refusals return "" and an error quoting the link without its leading blank, with the scheme
// lower-cased in parentheses. ftp counts as another scheme. A port over 65535 or a missing host is
// "not a valid address". With an empty base, the error still names the link.
TEST(LinkAddress, OtherSchemesAndBadLinksSayWhy) {
  struct Case {
    const char* link;
    const char* error;
  };
  const std::vector<Case> cases = {
      {"javascript:void(0)", "the link javascript:void(0) leads to another scheme (javascript:)"},
      {" JavaScript:go()", "the link JavaScript:go() leads to another scheme (javascript:)"},
      {"mailto:a@mozhou.example",
       "the link mailto:a@mozhou.example leads to another scheme (mailto:)"},
      {"data:text/html,x", "the link data:text/html,x leads to another scheme (data:)"},
      {"tel:123", "the link tel:123 leads to another scheme (tel:)"},
      {"ftp://read.mozhou.example/1",
       "the link ftp://read.mozhou.example/1 leads to another scheme (ftp:)"},
      {"http://read.mozhou.example:99999/",
       "the link http://read.mozhou.example:99999/ is not a valid address"},
      {"//:80/x", "the link //:80/x is not a valid address"},
  };
  for (const Case& c : cases) {
    std::string error;
    EXPECT_EQ(link_address("http://book.mozhou.example/7/", c.link, &error), "") << c.link;
    EXPECT_EQ(error, c.error) << c.link;
  }
  std::string error;
  EXPECT_EQ(link_address("", "1.html", &error), "");
  EXPECT_NE(error.find("1.html"), std::string::npos) << error;
}

// A base_href that is empty or only blanks leaves the page address in force. Rooted and absolute
// hrefs resolve against the page, and a page without a scheme reads as http. An href that does not
// parse, or one of another scheme, gives "" and an error.
TEST(PageBase, BaseHrefResolvesAgainstThePage) {
  struct Case {
    const char* name;
    const char* page;
    const char* base_href;
    const char* expected;
    bool error;
  };
  const std::vector<Case> cases = {
      {"no base", "http://book.mozhou.example/b/7/", "", "http://book.mozhou.example/b/7/", false},
      {"blank base", "http://book.mozhou.example/b/7/", " \n", "http://book.mozhou.example/b/7/",
       false},
      {"rooted base", "http://book.mozhou.example/b/7/", "/read/7/",
       "http://book.mozhou.example/read/7/", false},
      {"absolute base", "http://book.mozhou.example/b/7/", "https://read.mozhou.example/7/",
       "https://read.mozhou.example/7/", false},
      {"page without scheme", "book.mozhou.example/b/7/", "../8/",
       "http://book.mozhou.example/b/8/", false},
      {"base that does not parse", "http://book.mozhou.example/b/", "http://:x/", "", true},
      {"base of another scheme", "http://book.mozhou.example/b/", "javascript:x", "", true},
  };
  for (const Case& c : cases) {
    std::string error;
    EXPECT_EQ(page_base(c.page, c.base_href, &error), c.expected) << c.name;
    EXPECT_EQ(!error.empty(), c.error) << c.name << ": " << error;
  }
  std::string error;
  page_base("http://book.mozhou.example/b/", "http://:x/", &error);
  EXPECT_EQ(error,
            "the page http://book.mozhou.example/b/ has a <base href> that does not parse: "
            "http://:x/");
  // Links then resolve against the base, not the page.
  EXPECT_EQ(link_address(page_base("http://book.mozhou.example/b/7/", "/read/7/"), "1.html"),
            "http://book.mozhou.example/read/7/1.html");
}

}  // namespace
