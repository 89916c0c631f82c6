// What both page fetchers give back beyond the body's bytes on the wire:
// compressed answers decoded (asked for or not, the size cap counting the
// decoded bytes), and the address the answer came from after redirects.
#include <gtest/gtest.h>
#include <strings.h>
#include <zlib.h>

#include <functional>
#include <string>
#include <vector>

#include "web/curl_transfer.h"
#include "web/http_fetch.h"
#include "web/inet_fetch.h"
#include "web/wire_servers.h"

namespace {

constexpr char kText[] = "第一章 开始\n墨舟书院的钟声响了三下。\n";
// kText as a brotli stream.
constexpr char kBrotli[] =
    "\x8b\x1a\x80\xe7\xac\xac\xe4\xb8\x80\xe7\xab\xa0\x20\xe5\xbc\x80\xe5\xa7\x8b\x0a\xe5\xa2\xa8"
    "\xe8\x88\x9f\xe4\xb9\xa6\xe9\x99\xa2\xe7\x9a\x84\xe9\x92\x9f\xe5\xa3\xb0\xe5\x93\x8d\xe4\xba"
    "\x86\xe4\xb8\x89\xe4\xb8\x8b\xe3\x80\x82\x0a\x03";

// `size` bytes of 'a' compressed by zlib: window_bits 15 + 16 gives gzip,
// 15 the zlib wrapping that HTTP calls deflate.
std::string compressed(size_t size, int window_bits, const std::string& text = "") {
  // Zero-initialised so zalloc, zfree and opaque are null, which zlib takes as a request for its
  // default allocator.
  z_stream stream{};
  // Best compression with the run-length strategy keeps long runs of one byte very small, which
  // the body-cap test relies on when it asserts its gzip stream stays under 1 MiB.
  deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, window_bits, 9, Z_RLE);
  // With no text, a 1 MiB block of 'a' is fed again and again until `size` bytes have gone in: for
  // example, 2.5 MiB goes in as 1 MiB, 1 MiB and then 0.5 MiB. With text, `size` is ignored and
  // the text is fed once.
  const std::string chunk = text.empty() ? std::string(size_t{1} << 20, 'a') : text;
  std::string out;
  char buffer[65536];
  size_t left = text.empty() ? size : text.size();
  int flush = Z_NO_FLUSH;
  while (flush != Z_FINISH) {
    const size_t take = std::min(left, chunk.size());
    left -= take;
    // Z_FINISH goes with the slice that empties `left`, which also ends the outer loop. Size 0
    // with no text takes 0 bytes and finishes at once, giving an empty stream.
    flush = left == 0 ? Z_FINISH : Z_NO_FLUSH;
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(chunk.data()));
    stream.avail_in = static_cast<uInt>(take);
    // A call that fills the whole 64 KiB buffer may have more output pending, so deflate is called
    // again until a call leaves room.
    do {
      stream.next_out = reinterpret_cast<Bytef*>(buffer);
      stream.avail_out = sizeof buffer;
      deflate(&stream, flush);
      out.append(buffer, sizeof buffer - stream.avail_out);
    } while (stream.avail_out == 0);
  }
  deflateEnd(&stream);
  return out;
}

std::string gzip(const std::string& text) { return compressed(0, 15 + 16, text); }

// One signature for both fetchers, so every case below runs unchanged against each of them.
struct Fetcher {
  const char* name;
  // The body; `headers` are extra request lines, `final` receives the address.
  std::function<std::string(const std::string& url, const std::string& headers, std::string* final)>
      fetch;
};

const std::vector<Fetcher>& fetchers() {
  static const std::vector<Fetcher> all = {
      {"inet_fetch",
       [](const std::string& url, const std::string& headers, std::string* final) {
         return inet_fetch(url, {.headers = headers, .final_address = final});
       }},
      {"http_fetch",
       [](const std::string& url, const std::string& headers, std::string* final) {
         return http_fetch(url, {.headers = headers, .final_address = final});
       }},
  };
  return all;
}

// Matches the name as a case-insensitive prefix and keeps the request's own line order, so a
// repeated header shows up as two entries.
std::vector<std::string> lines_named(const std::string& request, const char* name) {
  std::vector<std::string> found;
  for (const std::string& line : request_header_lines(request)) {
    if (strncasecmp(line.c_str(), name, strlen(name)) == 0) found.push_back(line);
  }
  return found;
}

class FetchAnswer : public ::testing::Test {
 protected:
  void SetUp() override { init_network(); }
};

TEST_F(FetchAnswer, CompressedBodiesArriveDecodedAskedOrNot) {
  struct Case {
    const char* name;
    std::string encoding;
    std::string body;
    std::string request_headers;
    std::vector<std::string> sent;  // the Accept-Encoding lines the server saw
    std::string expected;
  };
  // The Accept-Encoding line the fetchers add when the caller gives none.
  const std::vector<std::string> ours = {"Accept-Encoding: gzip, deflate, br"};
  // When the caller sends its own Accept-Encoding, that line replaces ours, yet a gzip answer is
  // still decoded. An unknown coding such as UTF-8 leaves the body as sent. A gzip header over
  // bytes that do not decode gives an empty body.
  const std::vector<Case> cases = {
      {"plain", "", kText, "", ours, kText},
      {"gzip", "gzip", gzip(kText), "", ours, kText},
      {"deflate", "deflate", compressed(0, 15, kText), "", ours, kText},
      {"br", "br", std::string(kBrotli, sizeof kBrotli - 1), "", ours, kText},
      {"gzip not asked for",
       "gzip",
       gzip(kText),
       "Accept-Encoding: identity",
       {"Accept-Encoding: identity"},
       kText},
      {"a coding that is no compression", "UTF-8", kText, "", ours, kText},
      {"gzip that does not decode", "gzip", "not gzip at all", "", ours, ""},
  };
  for (const Fetcher& fetcher : fetchers()) {
    for (const Case& c : cases) {
      // No Content-Encoding line at all for the plain case.
      const std::string head = c.encoding.empty() ? "" : "Content-Encoding: " + c.encoding + "\r\n";
      // A new server per case, so requests()[0] is always the request made for this case.
      RawServer server([&](const std::string&) { return http_reply("200 OK", head, c.body); });
      std::string final;
      EXPECT_EQ(fetcher.fetch(server.url("/1.html"), c.request_headers, &final), c.expected)
          << fetcher.name << ", " << c.name;
      ASSERT_FALSE(server.requests().empty()) << fetcher.name << ", " << c.name;
      EXPECT_EQ(lines_named(server.requests()[0], "Accept-Encoding:"), c.sent)
          << fetcher.name << ", " << c.name;
      // The line is added last: every other line keeps its place.
      if (c.request_headers.empty()) {
        EXPECT_EQ(request_header_lines(server.requests()[0]).back(), ours[0]) << fetcher.name;
      }
    }
  }
}

// A small answer that decodes past the body cap is refused like a large one,
// without holding more than the cap.
TEST_F(FetchAnswer, BodyCapCountsDecodedBytes) {
  // One byte of 'a' past kMaxBodyBytes once decoded, while the bytes on the wire stay under 1 MiB,
  // so only counting decoded bytes can trip the cap.
  const std::string bomb = compressed(kMaxBodyBytes + 1, 15 + 16);
  ASSERT_LT(bomb.size(), size_t{1} << 20);
  RawServer server(
      [&](const std::string&) { return http_reply("200 OK", "Content-Encoding: gzip\r\n", bomb); });
  FetchReport inet_report, http_report;
  EXPECT_EQ(inet_fetch(server.url("/"), {.report = &inet_report}), "");
  EXPECT_EQ(inet_report.outcome, FetchOutcome::kTooLarge);
  EXPECT_EQ(http_fetch(server.url("/"), {.report = &http_report}), "");
  EXPECT_EQ(http_report.outcome, FetchOutcome::kTooLarge);
}

TEST_F(FetchAnswer, FinalAddressFollowsRedirects) {
  // A second server, so a redirect can move the fetch to another host and port.
  RawServer other([](const std::string&) { return http_reply("200 OK", "", "there"); });
  RawServer server([&](const std::string& request) {
    const std::string line = request_line(request);
    if (line.starts_with("GET /old ")) {
      // A relative Location carrying a query and a fragment: the expected final address keeps
      // `?p=2` and drops `#x`.
      return http_reply("302 Found", "Location: /book/7/?p=2#x\r\n", "moved");
    }
    if (line.starts_with("GET /away ")) {
      return http_reply("301 Moved", "Location: " + other.url("/b/1.html") + "\r\n", "moved");
    }
    return http_reply("200 OK", "", "here");
  });
  struct Case {
    std::string url;
    std::string body;
    std::string final;
  };
  // The first case shows the fragment dropped even without a redirect. Port 1 refuses the
  // connection, and the case expects both the body and `final` to come back empty, replacing
  // "untouched".
  const std::vector<Case> cases = {
      {server.url("/book/7/index.html#list"), "here", server.url("/book/7/index.html")},
      {server.url("/old"), "here", server.url("/book/7/?p=2")},
      {server.url("/away"), "there", other.url("/b/1.html")},
      {"http://127.0.0.1:1/closed", "", ""},
  };
  for (const Fetcher& fetcher : fetchers()) {
    for (const Case& c : cases) {
      std::string final = "untouched";
      EXPECT_EQ(fetcher.fetch(c.url, "", &final), c.body) << fetcher.name << ", " << c.url;
      EXPECT_EQ(final, c.final) << fetcher.name << ", " << c.url;
    }
  }
  std::string final;
  // With redirects off, the 302's own body comes back and the final address is the one asked for.
  EXPECT_EQ(http_fetch(server.url("/old"), {.no_redirect = true, .final_address = &final}),
            "moved");
  EXPECT_EQ(final, server.url("/old"));
}

}  // namespace
