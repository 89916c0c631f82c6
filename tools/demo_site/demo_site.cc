/*
 * Implements DemoSite. handle() counts every request, then applies the rate window (429), then the
 * load shedder (503) or the soft-block window (a 200 page). Only a request past all three is
 * routed by path to the book page, a catalogue page or a chapter page. A routed chapter request is
 * counted per chapter and may then meet a flaky failure, then its planned fault, and only
 * otherwise counts as served. Every reply that passes the rate window is then re-encoded per
 * PageCharset and gzipped per GzipMode. All counters are relaxed atomics that only give totals.
 */
#include "demo_site/demo_site.h"

#include <optional>
#include <string_view>

#include "demo_site/demo_layout.h"
#include "demo_site/other_layout.h"

namespace {

// Shifting by 20 multiplies by 1048576, so the two totals are 20 MiB and 65 MiB.
constexpr size_t kHugePageBytes = size_t{20} << 20;
constexpr size_t kOverCapBytes = size_t{65} << 20;
// Bytes no UTF-8 text holds: a lone continuation byte, an overlong "/", a
// surrogate, an unpaired lead byte and a byte that is never valid.
constexpr std::string_view kMalformedUtf8 = "<!-- \x80 \xc0\xaf \xed\xa0\x80 \xe4\xb8 \xff -->";

// A Host header is copied into pages only when it is a plain host and port,
// so a client cannot inject markup into the catalogue.
bool is_plain_host(std::string_view host) {
  if (host.empty() || host.size() > 255) return false;
  for (const char c : host) {
    const bool allowed = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                         (c >= '0' && c <= '9') || c == '.' || c == '-' || c == ':';
    if (!allowed) return false;
  }
  return true;
}

// Every reply starts as UTF-8 HTML; handle() may later re-encode or compress it.
ServedReply plain_reply(int status, std::string body) {
  ServedReply reply;
  reply.status = status;
  reply.content_type = "text/html; charset=utf-8";
  reply.body = std::move(body);
  return reply;
}

ServedReply too_many_requests() {
  ServedReply reply = plain_reply(429, "<html><body>429 请求过于频繁</body></html>\n");
  reply.headers.emplace_back("Retry-After", "1");
  return reply;
}

// Padding makes up the difference to total_bytes. A 30000-byte page padded to 20 MiB gets 20941520
// bytes of padding; a page already larger gets 0.
ServedReply padded_reply(std::string page, size_t total_bytes) {
  ServedReply reply = plain_reply(200, std::move(page));
  reply.padding = total_bytes > reply.body.size() ? total_bytes - reply.body.size() : 0;
  return reply;
}

// The reply records a Delivery for the server to apply when it sends the reply.
ServedReply broken_reply(std::string page, Delivery delivery) {
  ServedReply reply = plain_reply(200, std::move(page));
  reply.delivery = delivery;
  return reply;
}

// The bytes go right after "<body>", which is 6 bytes long, or at the start of the page when there
// is no <body>.
std::string with_malformed_utf8(std::string page) {
  const size_t body = page.find("<body>");
  page.insert(body == std::string::npos ? 0 : body + 6, kMalformedUtf8);
  return page;
}

// Because the status is 200, only the page's text tells a client that it was refused.
ServedReply soft_block() { return plain_reply(200, std::string(kSoftBlockPage)); }

// A 503 with Retry-After: `retry_after_s`, or without when that is below 0.
ServedReply unavailable(int retry_after_s) {
  ServedReply reply = plain_reply(503, "<html><body>503 服务器繁忙，请稍后再试</body></html>\n");
  if (retry_after_s >= 0) reply.headers.emplace_back("Retry-After", std::to_string(retry_after_s));
  return reply;
}

// The reply that delivers `fault` for a request of `page`; empty for kNone.
std::optional<ServedReply> faulty_reply(ChapterFault fault, const ServedRequest& request,
                                        const std::string& page) {
  // Resets before the reply and stalls carry an empty body. The mid-body faults carry the whole
  // page, so the delivery can cut it part way.
  switch (fault) {
    case ChapterFault::kNone:
      return std::nullopt;
    case ChapterFault::kServerError:
      return plain_reply(500, "<html><body>500 服务器繁忙，请稍后再试</body></html>\n");
    case ChapterFault::kNotFound:
      return plain_reply(404, "<html><body>404 页面不存在</body></html>\n");
    case ChapterFault::kTooManyRequests:
      return too_many_requests();
    case ChapterFault::kConnectionReset:
      return broken_reply("", Delivery::kResetBeforeReply);
    case ChapterFault::kResetMidBody:
      return broken_reply(page, Delivery::kResetMidBody);
    case ChapterFault::kShortBody:
      return broken_reply(page, Delivery::kCloseMidBody);
    case ChapterFault::kStall:
      return broken_reply("", Delivery::kStall);
    case ChapterFault::kRedirectLoop: {
      ServedReply reply = plain_reply(302, "");
      // Location repeats the target as requested, so following it asks for the same address again.
      reply.headers.emplace_back("Location", request.target);
      return reply;
    }
    case ChapterFault::kInvalidUtf8:
      return plain_reply(200, with_malformed_utf8(page));
    case ChapterFault::kHugePage:
      return padded_reply(page, kHugePageBytes);
    case ChapterFault::kOverBodyCap:
      return padded_reply(page, kOverCapBytes);
    case ChapterFault::kEmptyBody:
      return plain_reply(200, "");
  }
  return std::nullopt;
}

}  // namespace

// book_ is declared before addresses_, which refers to it, so book_ is built first.
// chapter_requests_ gets chapter_count + 1 value-initialized slots so that a chapter number
// indexes it directly; slot 0 is never counted.
DemoSite::DemoSite(const SiteOptions& options)
    : book_(options.chapter_count, options.seed),
      addresses_(book_, options.shape),
      faults_(options.chapter_count, options.failure_fraction, options.seed, options.failure_modes),
      layout_(options.layout),
      charset_(options.charset),
      rate_window_(options.rate_limit, RateWindow::Clock::now()),
      soft_block_window_(options.soft_block_rate, RateWindow::Clock::now()),
      shedder_(options.shed_fraction, options.shed_load),
      gzip_(options.gzip),
      flaky_(options.chapter_count, options.flaky_failures),
      flaky_retry_after_s_(options.flaky_retry_after_s),
      chapter_requests_(
          std::make_unique<std::atomic<int>[]>(static_cast<size_t>(book_.chapter_count()) + 1)) {}

int DemoSite::chapter_requests(int chapter) const {
  // A number outside 1..chapter_count returns 0 without reading the array.
  if (chapter < 1 || chapter > book_.chapter_count()) return 0;
  return chapter_requests_[static_cast<size_t>(chapter)].load(std::memory_order_relaxed);
}

ServedReply DemoSite::handle(const ServedRequest& request) const {
  // Counted before any check, so requests_handled() includes requests answered 429.
  requests_handled_.fetch_add(1, std::memory_order_relaxed);
  // A rate-limited request returns here, so it is neither re-encoded nor gzipped.
  if (!rate_window_.admit(RateWindow::Clock::now())) {
    answered_too_many_.fetch_add(1, std::memory_order_relaxed);
    return too_many_requests();
  }
  ServedReply reply;
  // The soft-block window is consulted only for requests that were not shed.
  if (shedder_.shed(request.in_flight)) {
    answered_shed_.fetch_add(1, std::memory_order_relaxed);
    reply = unavailable(1);
  } else if (!soft_block_window_.admit(RateWindow::Clock::now())) {
    answered_soft_block_.fetch_add(1, std::memory_order_relaxed);
    reply = soft_block();
  } else {
    reply = route(request);
  }
  // route() already yields UTF-8 declared both ways, so only other charset settings need dressing.
  if (charset_.charset != "utf-8" || charset_.declaration != CharsetDeclaration::kBoth) {
    dress_reply(charset_, reply);
  }
  if (gzip_ == GzipMode::kAlways ||
      (gzip_ == GzipMode::kAsked && accepts_gzip(request.accept_encoding))) {
    gzip_reply(reply);
  }
  return reply;
}

ServedReply DemoSite::route(const ServedRequest& request) const {
  // HEAD is routed the same way as GET and gets the same body.
  if (request.method != "GET" && request.method != "HEAD") {
    return plain_reply(501, "<html><body>not implemented</body></html>\n");
  }
  std::string_view path = request.target;
  // The query and fragment are dropped: "/info/1012919215?p=2" is looked up as "/info/1012919215".
  path = path.substr(0, path.find_first_of("?#"));
  const SitePage at = addresses_.page_at(path);
  const std::string host = is_plain_host(request.host) ? request.host : "127.0.0.1";
  switch (at.kind) {
    case SitePage::kNone:
      break;
    case SitePage::kBookPage:
      return plain_reply(200, layout_ == SiteLayout::kOther
                                  ? other_layout_book_page(addresses_, host)
                                  : demo_book_page(addresses_, host));
    case SitePage::kCatalogue:
      return plain_reply(200, catalogue_page(host, at.page));
    case SitePage::kChapter:
      return chapter_reply(request, at.chapter, at.page);
  }
  // Any path that page_at() does not recognise ends here.
  return plain_reply(404, "<html><body>404 页面不存在</body></html>\n");
}

std::string DemoSite::catalogue_page(std::string_view host, int page) const {
  return layout_ == SiteLayout::kOther ? other_layout_catalogue_page(addresses_, host, page)
                                       : demo_catalogue_page(addresses_, host, page);
}

std::string DemoSite::chapter_page(int chapter, int page) const {
  return layout_ == SiteLayout::kOther ? other_layout_chapter_page(addresses_, chapter, page)
                                       : demo_chapter_page(addresses_, chapter, page);
}

ServedReply DemoSite::chapter_reply(const ServedRequest& request, int chapter, int page) const {
  // Counted before flaky failures and faults, so failed requests count too.
  chapter_requests_[static_cast<size_t>(chapter)].fetch_add(1, std::memory_order_relaxed);
  // A flaky failure returns before the fault plan is consulted, and it is not counted as a chapter
  // served.
  switch (flaky_.next(chapter)) {
    case FlakyFailure::kNone:
      break;
    case FlakyFailure::kReset:
      return broken_reply("", Delivery::kResetBeforeReply);
    case FlakyFailure::kUnavailable:
      return unavailable(flaky_retry_after_s_);
  }
  const ChapterFault fault = faults_.fault_for(chapter);
  if (fault != ChapterFault::kNone) {
    // A planned 429 is also counted in answered_too_many(), alongside the rate-limit answers.
    if (fault == ChapterFault::kTooManyRequests) {
      answered_too_many_.fetch_add(1, std::memory_order_relaxed);
    }
    // The page is built even for faults whose reply does not use it.
    if (std::optional<ServedReply> reply =
            faulty_reply(fault, request, chapter_page(chapter, page))) {
      return *std::move(reply);
    }
  }
  chapters_served_.fetch_add(1, std::memory_order_relaxed);
  return plain_reply(200, chapter_page(chapter, page));
}

std::string catalogue_address(int port, bool https) {
  return std::string(https ? "https" : "http") + "://127.0.0.1:" + std::to_string(port) +
         std::string(kCataloguePath);
}
