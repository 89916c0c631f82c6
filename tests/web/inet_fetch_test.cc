/*
 * Tests inet_fetch end to end against the loopback servers from wire_servers. Each test starts a
 * RawServer or TlsServer, fetches from it, and then checks two things: the raw request text the
 * server recorded, and the body, headers and cookies that inet_fetch hands back. The fixture sets
 * up networking and sets the CA file to empty before and after every test, so only tests that call
 * set_internet_ca_file themselves can verify the test certificate. lines_named and the request_*
 * helpers pick header lines, the request line and the body out of the recorded bytes.
 */
#include "web/inet_fetch.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <strings.h>

#include <string>
#include <vector>

#include "web/curl_transfer.h"
#include "web/internet_session.h"
#include "web/wire_servers.h"

namespace {

class InetFetch : public ::testing::Test {
 protected:
  // init_network must run before any fetch. The CA file is reset both here and in TearDown, so a
  // test that sets it cannot carry it into the next test.
  void SetUp() override {
    init_network();
    set_internet_ca_file("");
  }
  void TearDown() override { set_internet_ca_file(""); }
};

// Lines of the request that start with `name` (ASCII letter case ignored).
std::vector<std::string> lines_named(const std::string& request, const std::string& name) {
  std::vector<std::string> found;
  for (const std::string& line : request_header_lines(request)) {
    // Only the first name.size() bytes are compared, so callers pass the name with its colon, such
    // as "Cookie:", to match that header and no longer name.
    if (strncasecmp(line.c_str(), name.c_str(), name.size()) == 0) found.push_back(line);
  }
  return found;
}

RawServer page_server(const std::string& body) {
  // body is captured by value, so the handler keeps its own copy for as long as the server runs,
  // and every request gets the same 200 reply.
  return RawServer([body](const std::string&) { return http_reply("200 OK", "", body); });
}

TEST_F(InetFetch, SendsTheDefaultLinesInOrder) {
  RawServer server = page_server("page");
  // The fragment must not reach the server: the request line holds only path and query, while the
  // Referer line repeats the whole url, fragment included.
  std::string url = server.url("/info/1?x=1#Catalog");
  EXPECT_EQ(inet_fetch(url), "page");
  ASSERT_EQ(server.requests().size(), 1u);
  std::string request = server.requests()[0];
  EXPECT_EQ(request_line(request), "GET /info/1?x=1 HTTP/1.1");
  // The whole list is compared with ==, so an extra, missing or reordered default line fails the
  // test.
  std::vector<std::string> expected = {
      "Host: 127.0.0.1:" + std::to_string(server.port()),
      std::string("User-Agent: ") + DEFAULT_AGENT,
      "Accept: */*",
      "Referer: " + url,
      "Accept-Language: zh-cn",
      "Content-Type: application/x-www-form-urlencoded",
      "Accept-Encoding: gzip, deflate, br",
  };
  EXPECT_EQ(request_header_lines(request), expected);
}

// A User-Agent line found in any letter case replaces the default and goes out exactly as written.
// The third case shows it may follow other lines and still be the only User-Agent sent.
TEST_F(InetFetch, AgentComesFromAUserAgentLineInAnyCase) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"User-Agent: Bot/1", "User-Agent: Bot/1"},
      {"user-agent: Bot/2", "user-agent: Bot/2"},
      {"Accept: text/html\r\nUser-Agent: Bot/3", "User-Agent: Bot/3"},
  };
  // An empty agent is still a fetch.
  RawServer agentless = page_server("x");
  EXPECT_EQ(inet_fetch(agentless.url("/"), {.headers = "User-Agent:"}), "x");
  for (const auto& [headers, expected] : cases) {
    RawServer server = page_server("x");
    EXPECT_EQ(inet_fetch(server.url("/"), {.headers = headers}), "x") << headers;
    ASSERT_EQ(server.requests().size(), 1u) << headers;
    EXPECT_EQ(lines_named(server.requests()[0], "User-Agent:"), std::vector{expected}) << headers;
  }
}

// With auto_merge, the supplied cookies come first, a name the server sets again takes the new
// value in place (a=1 becomes a=9), and new names are appended (b=2). Without it, only the
// server's cookies come back, in the order of its Set-Cookie lines: b=2, then a=9. Empty cookies
// send no Cookie line at all.
TEST_F(InetFetch, SuppliedCookiesAreSentAndMergedWithTheResponses) {
  struct Case {
    std::string cookies;
    bool auto_merge;
    std::vector<std::string> sent;
    std::string response_cookies;
  };
  const std::vector<Case> cases = {
      {"a=1", true, {"Cookie: a=1"}, "a=9; b=2"},
      // The merge takes "Cookie: a" for a name of its own.
      {"Cookie: a=1", true, {"Cookie: a=1"}, "Cookie: a=1; a=9; b=2"},
      {"", true, {}, "a=9; b=2"},
      {"a=1", false, {"Cookie: a=1"}, "b=2; a=9"},
  };
  for (const Case& c : cases) {
    RawServer server([](const std::string&) {
      return http_reply("200 OK", "set-cookie: b=2; path=/\r\nSET-COOKIE: a=9\r\n", "x");
    });
    std::string response_cookies, response_headers;
    inet_fetch(server.url("/"), {.cookies = c.cookies,
                                 .response_cookies = &response_cookies,
                                 .response_headers = &response_headers,
                                 .auto_merge = c.auto_merge});
    ASSERT_EQ(server.requests().size(), 1u) << c.cookies;
    EXPECT_EQ(lines_named(server.requests()[0], "Cookie:"), c.sent) << c.cookies;
    EXPECT_EQ(response_cookies, c.response_cookies) << c.cookies;
    // Whatever letter case the server used, the returned headers spell every Set-Cookie name the
    // same way.
    EXPECT_NE(response_headers.find("\r\nSet-Cookie: b=2; path=/\r\nSet-Cookie: a=9\r\n"),
              std::string::npos);
  }
}

// When no cookies option is given, a shared store sends back cookies set earlier for a matching
// path, so requests[1] carries kept=1. Passing cookies, even an empty string, bypasses the store
// for sending (requests[2]) and also for keeping: the cookie set by request 3 never reaches
// requests[4].
TEST_F(InetFetch, CookieStoreKeepsCookiesUnlessCookiesAreSupplied) {
  RawServer server([](const std::string& request) {
    if (request_line(request).starts_with("GET /store/set")) {
      return http_reply("200 OK", "Set-Cookie: kept=1; Path=/store\r\n", "set");
    }
    if (request_line(request).starts_with("GET /other/set")) {
      return http_reply("200 OK", "Set-Cookie: never=1; Path=/other\r\n", "set");
    }
    return http_reply("200 OK", "", "echo");
  });
  inet_fetch(server.url("/store/set"));
  inet_fetch(server.url("/store/echo"));
  inet_fetch(server.url("/store/echo"), {.cookies = ""});
  inet_fetch(server.url("/other/set"), {.cookies = ""});
  inet_fetch(server.url("/other/echo"));
  std::vector<std::string> requests = server.requests();
  ASSERT_EQ(requests.size(), 5u);
  EXPECT_EQ(lines_named(requests[1], "Cookie:"), std::vector<std::string>{"Cookie: kept=1"});
  EXPECT_TRUE(lines_named(requests[2], "Cookie:").empty());
  EXPECT_TRUE(lines_named(requests[4], "Cookie:").empty());
}

// fixed is the head http_reply builds when X-Pad is empty, so padding by head_size - fixed.size()
// makes the whole head exactly head_size bytes. At 4999 the headers come back whole and the cookie
// is parsed. At 5000 and 9000 the headers become 5000 spaces and no cookie is read, yet the body
// still arrives.
TEST_F(InetFetch, RawHeadersOf5000BytesOrMoreGiveSpacesButTheBodyArrives) {
  // The buffer needs room for the zero byte after the head.
  for (size_t head_size : {4999u, 5000u, 9000u}) {
    std::string fixed =
        "HTTP/1.1 200 OK\r\nX-Pad: \r\nSet-Cookie: s=1\r\nContent-Length: 4\r\n"
        "Connection: close\r\n\r\n";
    std::string pad(head_size - fixed.size(), 'p');
    RawServer server([pad](const std::string&) {
      return http_reply("200 OK", "X-Pad: " + pad + "\r\nSet-Cookie: s=1\r\n", "body");
    });
    std::string response_headers, response_cookies;
    EXPECT_EQ(inet_fetch(server.url("/"), {.cookies = "",
                                           .response_cookies = &response_cookies,
                                           .response_headers = &response_headers,
                                           .auto_merge = false}),
              "body");
    if (head_size < 5000) {
      EXPECT_EQ(response_headers.size(), head_size);
      EXPECT_EQ(response_cookies, "s=1");
    } else {
      EXPECT_EQ(response_headers, std::string(5000, ' ')) << head_size;
      EXPECT_EQ(response_cookies, "") << head_size;
    }
  }
}

// A body of 20000 numbers spans many reads. Zero and 0xff bytes show the body is not handled as a
// C string, and an empty body gives an empty result.
TEST_F(InetFetch, BodiesComeWholeAndInOrder) {
  std::string big;
  for (int i = 0; i < 20000; ++i) big += std::to_string(i) + ",";
  for (const std::string& body : {big, std::string("\0\x01\xff", 3), std::string()}) {
    RawServer server = page_server(body);
    EXPECT_EQ(inet_fetch(server.url("/")), body);
  }
}

// A relative Location is followed on the same server, and no_redirect returns the 302 body
// together with its head. A redirect to a file: address is not followed, so its own body comes
// back. A Location that points to itself gives an empty result.
TEST_F(InetFetch, FollowsRedirectsUnlessTold) {
  RawServer server([](const std::string& request) {
    std::string line = request_line(request);
    if (line.starts_with("GET /moved"))
      return http_reply("302 Found", "Location: /there\r\n", "moved");
    if (line.starts_with("GET /to-file")) {
      return http_reply("302 Found", "Location: file:///etc/passwd\r\n", "moved");
    }
    if (line.starts_with("GET /loop"))
      return http_reply("302 Found", "Location: /loop\r\n", "again");
    return http_reply("200 OK", "", "arrived");
  });
  EXPECT_EQ(inet_fetch(server.url("/moved")), "arrived");
  std::string headers;
  EXPECT_EQ(inet_fetch(server.url("/moved"), {.response_headers = &headers, .no_redirect = true}),
            "moved");
  EXPECT_TRUE(headers.starts_with("HTTP/1.1 302 Found\r\n")) << headers;
  EXPECT_EQ(inet_fetch(server.url("/to-file")), "moved");
  EXPECT_EQ(inet_fetch(server.url("/loop")), "");
}

// The CA file is set before the fetch so the TLS server's certificate verifies. "secure /book" is
// what TlsServer answers for the path /book.
TEST_F(InetFetch, FollowsARedirectFromHttpToHttps) {
  TlsServer secure;
  RawServer plain([&](const std::string&) {
    return http_reply("301 Moved Permanently", "Location: " + secure.url("/book") + "\r\n", "");
  });
  set_internet_ca_file(test_data_path("ca.pem"));
  EXPECT_EQ(inet_fetch(plain.url("/book")), "secure /book");
}

// TlsServer answers /redirect with a 302 to plain.url("/down"). The fetch returns that 302 head,
// and the plain server records no request.
TEST_F(InetFetch, DoesNotFollowARedirectFromHttpsToHttp) {
  RawServer plain = page_server("plain");
  TlsServer secure(plain.url("/down"));
  set_internet_ca_file(test_data_path("ca.pem"));
  std::string headers;
  inet_fetch(secure.url("/redirect"), {.response_headers = &headers});
  EXPECT_TRUE(headers.starts_with("HTTP/1.1 302")) << headers;
  EXPECT_TRUE(plain.requests().empty());
}

TEST_F(InetFetch, VerifiesCertificates) {
  TlsServer secure;
  EXPECT_EQ(inet_fetch(secure.url("/p")), "");
  set_internet_ca_file(test_data_path("ca.pem"));
  EXPECT_EQ(inet_fetch(secure.url("/p")), "secure /p");
}

// Each address is refused before any connection is made: an empty address, schemes other than
// http, and paths holding CR LF (even after '#'), a space or a tab. The result is empty,
// response_headers keeps "untouched", and the server sees no request.
TEST_F(InetFetch, RefusesAddressesItMustNotFetch) {
  RawServer server = page_server("page");
  std::string base = "127.0.0.1:" + std::to_string(server.port());
  const std::vector<std::string> addresses = {
      "",
      "file:///etc/passwd",
      "ftp://" + base + "/x",
      "gopher://" + base + "/x",
      "dict://" + base + "/d:word",
      "http://" + base + "/a\r\nX-Injected: 1",
      "http://" + base + "/a#\r\nX-Injected: 1",
      "http://" + base + "/a b",
      "http://" + base + "/a\tb",
  };
  for (const std::string& address : addresses) {
    std::string headers = "untouched";
    EXPECT_EQ(inet_fetch(address, {.response_headers = &headers}), "") << address;
    EXPECT_EQ(headers, "untouched") << address;
  }
  EXPECT_TRUE(server.requests().empty());
}

// A reset with no bytes gives an empty body and headers of 5000 spaces, the same shape as an
// oversized head. A reply promising 100 bytes but closing after 10 returns those 10.
TEST_F(InetFetch, ABrokenConnectionGivesWhatArrived) {
  RawServer reset([](const std::string&) { return RawReply{{}, true}; });
  std::string headers;
  EXPECT_EQ(inet_fetch(reset.url("/"), {.response_headers = &headers}), "");
  EXPECT_EQ(headers, std::string(5000, ' '));

  RawServer short_body([](const std::string&) {
    return RawReply{{{"HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\n0123456789", 0}}, false};
  });
  EXPECT_EQ(inet_fetch(short_body.url("/")), "0123456789");
}

// Method 1 is POST. A non-empty post_bytes wins over post_text and is sent byte for byte, zero
// included. A POST with neither sends an empty body. Methods 0, 7 and -1 send GET with no body,
// even when post_text is given.
TEST_F(InetFetch, MethodsAndBodies) {
  struct Case {
    int method;
    std::string post_text;
    std::string post_bytes;
    std::string request_line;
    std::string sent_body;
  };
  const std::vector<Case> cases = {
      {1, "x=1", "", "POST / HTTP/1.1", "x=1"},
      {1, "x=1", std::string("b\0y", 3), "POST / HTTP/1.1", std::string("b\0y", 3)},
      {1, "", "", "POST / HTTP/1.1", ""},
      {0, "x=1", "", "GET / HTTP/1.1", ""},
      {7, "", "", "GET / HTTP/1.1", ""},
      {-1, "", "", "GET / HTTP/1.1", ""},
  };
  for (const Case& c : cases) {
    RawServer server = page_server("ok");
    EXPECT_EQ(
        inet_fetch(server.url("/"),
                   {.method = c.method, .post_text = c.post_text, .post_bytes = c.post_bytes}),
        "ok");
    ASSERT_EQ(server.requests().size(), 1u);
    EXPECT_EQ(request_line(server.requests()[0]), c.request_line) << c.method;
    EXPECT_EQ(request_body(server.requests()[0]), c.sent_body) << c.method;
  }
}

// Method 2 sends HEAD. The reply promises 4 bytes and sends none, yet the fetch returns empty
// while the headers still carry Content-Length.
TEST_F(InetFetch, HeadGivesHeadersWithoutBody) {
  RawServer server([](const std::string&) {
    return RawReply{{{"HTTP/1.1 200 OK\r\nContent-Length: 4\r\nConnection: close\r\n\r\n", 0}}};
  });
  std::string headers;
  EXPECT_EQ(inet_fetch(server.url("/"), {.method = 2, .response_headers = &headers}), "");
  EXPECT_EQ(request_line(server.requests().at(0)), "HEAD / HTTP/1.1");
  EXPECT_NE(headers.find("Content-Length: 4\r\n"), std::string::npos);
}

// http_proxy and ALL_PROXY in the environment are ignored, and only the proxy option routes
// through a proxy. They are unset before the second half because setenv changes the whole process.
// Through a proxy, the request line carries the absolute URL.
TEST_F(InetFetch, ConnectsDirectlyUnlessGivenAProxy) {
  RawServer target = page_server("direct");
  RawServer proxy = page_server("via proxy");
  std::string proxy_address = "127.0.0.1:" + std::to_string(proxy.port());
  setenv("http_proxy", ("http://" + proxy_address).c_str(), 1);
  setenv("ALL_PROXY", ("http://" + proxy_address).c_str(), 1);
  EXPECT_EQ(inet_fetch(target.url("/x")), "direct");
  EXPECT_TRUE(proxy.requests().empty());
  unsetenv("http_proxy");
  unsetenv("ALL_PROXY");

  EXPECT_EQ(inet_fetch(target.url("/x"), {.proxy = proxy_address}), "via proxy");
  ASSERT_EQ(proxy.requests().size(), 1u);
  EXPECT_EQ(request_line(proxy.requests()[0]), "GET " + target.url("/x") + " HTTP/1.1");
}

}  // namespace
