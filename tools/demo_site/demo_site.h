// The demo novel site: routes requests to the generated book's catalogue and
// chapter pages and delivers the faults its plan gives to chapters.
//
// Links on the catalogue carry the host the client asked for (the Host
// header, when it is a plain host and port), so the pages work under any
// address the server is reached at. handle() is safe from several threads.
//
// The shapes of real sites' pages are options too: page_shape.h says how a
// test starts a site with each of them and what a correct client makes of
// it. A request passes the push-back checks in this order: the rate limit
// (429), the load shedding (503), the soft block (a 200 page); only then is
// it routed, and its reply compressed last.
#ifndef NOVEL_DEMO_SITE_DEMO_SITE_H_
#define NOVEL_DEMO_SITE_DEMO_SITE_H_

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "demo_site/book_pages.h"
#include "demo_site/fault_plan.h"
#include "demo_site/gzip_reply.h"
#include "demo_site/http_server.h"
#include "demo_site/page_charset.h"
#include "demo_site/page_shape.h"
#include "demo_site/push_back.h"
#include "demo_site/site_addresses.h"

// How the site lays out its pages: as the demo site, or as another site
// (other_layout.h). Both take every PageShape.
enum class SiteLayout { kDemo, kOther };

struct SiteOptions {
  int chapter_count = 300;
  uint64_t seed = 1;
  double failure_fraction = 0;
  std::vector<ChapterFault> failure_modes;  // empty: HTTP 500 only
  SiteLayout layout = SiteLayout::kDemo;
  PageCharset charset;  // the encoding of every page, and its declaration
  // Requests served per second, over all connections; the rest are answered
  // 429 with Retry-After: 1. 0: no limit.
  int rate_limit = 0;
  // Each chapter fails its first `flaky_failures` requests, for any of its
  // pages (see FlakyChapters); a faulty chapter fails on each of its pages.
  int flaky_failures = 0;
  // The Retry-After seconds of those 503 answers; below 0: none sent.
  int flaky_retry_after_s = -1;

  PageShape shape;  // page_shape.h; the default is the plain site
  // kAsked: replies are gzipped when the request's Accept-Encoding takes
  // gzip; kAlways: whatever it says. A correct client decodes them and gets
  // the same pages.
  GzipMode gzip = GzipMode::kNever;
  // Requests served per second, over all connections, before the rest are
  // answered 200 with a short page 「访问太频繁，请稍后再试」 instead of the
  // page asked for. 0: never. A correct client retries those later and never
  // keeps that page as a chapter.
  int soft_block_rate = 0;
  // While more than `shed_load` requests are in flight at the server, the
  // fraction `shed_fraction` (0 .. 1) of the requests is answered 503 with
  // Retry-After: 1. 0: never. Every request retried later is served.
  double shed_fraction = 0;
  int shed_load = 0;
};

// The short page a soft block answers with.
inline constexpr std::string_view kSoftBlockPage =
    "<html><head><meta charset=\"utf-8\"><title>提示</title></head>"
    "<body><p>访问太频繁，请稍后再试</p></body></html>\n";

class DemoSite {
 public:
  explicit DemoSite(const SiteOptions& options);

  const GeneratedBook& book() const { return book_; }
  const FaultPlan& faults() const { return faults_; }
  // Where the site serves each page in its shape.
  const SiteAddresses& addresses() const { return addresses_; }

  ServedReply handle(const ServedRequest& request) const;
  // handle() as an HttpServer's handler. REQUIRES: the site outlives the server.
  RequestHandler handler() const {
    return [this](const ServedRequest& request) { return handle(request); };
  }
  // Chapter pages answered with their text (faulty ones are not counted);
  // each page of a chapter over several pages counts.
  int64_t chapters_served() const { return chapters_served_.load(); }
  // Requests that named `chapter` (1 ..), any of its pages, whatever they
  // were answered; 0 for a number the book does not have.
  int chapter_requests(int chapter) const;
  // Every request handled, and those answered 429.
  int64_t requests_handled() const { return requests_handled_.load(); }
  int64_t answered_too_many() const { return answered_too_many_.load(); }
  // Requests answered with the soft-block page, and those shed with a 503.
  int64_t answered_soft_block() const { return answered_soft_block_.load(); }
  int64_t answered_shed() const { return answered_shed_.load(); }

 private:
  // The reply in UTF-8, before its encoding.
  ServedReply route(const ServedRequest& request) const;
  ServedReply chapter_reply(const ServedRequest& request, int chapter, int page) const;
  std::string catalogue_page(std::string_view host, int page) const;
  std::string chapter_page(int chapter, int page) const;

  GeneratedBook book_;
  SiteAddresses addresses_;  // refers to book_
  FaultPlan faults_;
  SiteLayout layout_;
  PageCharset charset_;
  mutable std::atomic<int64_t> chapters_served_{0};
  mutable std::atomic<int64_t> requests_handled_{0};
  mutable std::atomic<int64_t> answered_too_many_{0};
  mutable std::atomic<int64_t> answered_soft_block_{0};
  mutable std::atomic<int64_t> answered_shed_{0};
  mutable RateWindow rate_window_;
  mutable RateWindow soft_block_window_;
  mutable LoadShedder shedder_;
  GzipMode gzip_;
  mutable FlakyChapters flaky_;
  int flaky_retry_after_s_;
  std::unique_ptr<std::atomic<int>[]> chapter_requests_;  // indexed by chapter
};

// The catalogue address of a site served on 127.0.0.1:`port`.
std::string catalogue_address(int port, bool https = false);

#endif  // NOVEL_DEMO_SITE_DEMO_SITE_H_
