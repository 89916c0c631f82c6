// The demo novel site: routes requests to the generated book's catalogue and
// chapter pages and delivers the faults its plan gives to chapters.
//
// Links on the catalogue carry the host the client asked for (the Host
// header, when it is a plain host and port), so the pages work under any
// address the server is reached at. handle() is safe from several threads.
#ifndef NOVEL_DEMO_SITE_DEMO_SITE_H_
#define NOVEL_DEMO_SITE_DEMO_SITE_H_

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "demo_site/book_pages.h"
#include "demo_site/fault_plan.h"
#include "demo_site/http_server.h"
#include "demo_site/page_charset.h"
#include "demo_site/push_back.h"

// How the site lays out its pages: as the demo site, or as another site
// (other_layout.h).
enum class SiteLayout { kDemo, kOther };

struct SiteOptions {
  int chapter_count = 300;
  uint64_t seed = 1;
  double failure_fraction = 0;
  std::vector<ChapterFault> failure_modes;  // empty: HTTP 500 only
  SiteLayout layout = SiteLayout::kDemo;
  PageCharset charset;                      // the encoding of every page, and its declaration
  // Requests served per second, over all connections; the rest are answered
  // 429 with Retry-After: 1. 0: no limit.
  int rate_limit = 0;
  // Each chapter fails its first `flaky_failures` requests (see FlakyChapters).
  int flaky_failures = 0;
  // The Retry-After seconds of those 503 answers; below 0: none sent.
  int flaky_retry_after_s = -1;
};

class DemoSite {
 public:
  explicit DemoSite(const SiteOptions& options);

  const GeneratedBook& book() const { return book_; }
  const FaultPlan& faults() const { return faults_; }

  ServedReply handle(const ServedRequest& request) const;
  // handle() as an HttpServer's handler. REQUIRES: the site outlives the server.
  RequestHandler handler() const {
    return [this](const ServedRequest& request) { return handle(request); };
  }
  // Chapter pages answered with their text (faulty ones are not counted).
  int64_t chapters_served() const { return chapters_served_.load(); }
  // Every request handled, and those answered 429.
  int64_t requests_handled() const { return requests_handled_.load(); }
  int64_t answered_too_many() const { return answered_too_many_.load(); }

 private:
  // The reply in UTF-8, before its encoding.
  ServedReply route(const ServedRequest& request) const;

  GeneratedBook book_;
  FaultPlan faults_;
  SiteLayout layout_;
  PageCharset charset_;
  mutable std::atomic<int64_t> chapters_served_{0};
  mutable std::atomic<int64_t> requests_handled_{0};
  mutable std::atomic<int64_t> answered_too_many_{0};
  mutable RateWindow rate_window_;
  mutable FlakyChapters flaky_;
  int flaky_retry_after_s_;
};

// The catalogue address of a site served on 127.0.0.1:`port`.
std::string catalogue_address(int port, bool https = false);

#endif  // NOVEL_DEMO_SITE_DEMO_SITE_H_
