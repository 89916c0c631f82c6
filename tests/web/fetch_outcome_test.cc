/*
 * Checks the FetchReport the fetchers fill in, meaning the outcome and the HTTP status. Each fault
 * the demo site can inject is served by a local HttpServer with a single chapter and fetched with
 * http_fetch. Failures that happen before any answer are driven through both inet_fetch and
 * http_fetch. describe_report and describe_report_gbk are checked for giving the status or a
 * reason.
 */
#include "web/fetch_outcome.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "demo_site/demo_site.h"
#include "demo_site/http_server.h"
#include "web/internet_session.h"
#include "web/http_fetch.h"
#include "web/inet_fetch.h"
#include "web/wire_servers.h"

namespace {

TEST(FetchReport, EachFaultOfTheDemoSiteHasItsOutcome) {
  struct Case {
    ChapterFault fault;
    FetchReport report;
  };
  // A short body counts as a reset, like one cut mid-body. A huge page still arrives, while one
  // over the body cap is too large and carries status 0. Invalid UTF-8 and an empty body both
  // count as kArrived with 200.
  const std::vector<Case> cases = {
      {ChapterFault::kNone, {FetchOutcome::kArrived, 200}},
      {ChapterFault::kServerError, {FetchOutcome::kHttpStatus, 500}},
      {ChapterFault::kConnectionReset, {FetchOutcome::kReset, 0}},
      {ChapterFault::kNotFound, {FetchOutcome::kHttpStatus, 404}},
      {ChapterFault::kTooManyRequests, {FetchOutcome::kHttpStatus, 429}},
      {ChapterFault::kResetMidBody, {FetchOutcome::kReset, 0}},
      {ChapterFault::kShortBody, {FetchOutcome::kReset, 0}},
      {ChapterFault::kStall, {FetchOutcome::kTimedOut, 0}},
      {ChapterFault::kRedirectLoop, {FetchOutcome::kTooManyRedirects, 0}},
      {ChapterFault::kInvalidUtf8, {FetchOutcome::kArrived, 200}},
      {ChapterFault::kHugePage, {FetchOutcome::kArrived, 200}},
      {ChapterFault::kOverBodyCap, {FetchOutcome::kTooLarge, 0}},
      {ChapterFault::kEmptyBody, {FetchOutcome::kArrived, 200}},
  };
  // One case per fault plus kNone, so a fault added to all_faults() without a case here fails this
  // assertion.
  ASSERT_EQ(cases.size(), all_faults().size() + 1);
  for (const Case& c : cases) {
    SiteOptions options;
    options.chapter_count = 1;
    // A fraction of 1 gives the single chapter the fault; kNone serves it clean.
    options.failure_fraction = c.fault == ChapterFault::kNone ? 0 : 1;
    options.failure_modes = {c.fault};
    const DemoSite site(options);
    HttpServer server(ServerOptions{}, site.handler());
    std::string error;
    ASSERT_TRUE(server.start(&error)) << error;
    const std::string url =
        "http://127.0.0.1:" + std::to_string(server.port()) + site.book().chapter_path(1);
    FetchReport report;
    // The 1-second timeout is what turns the kStall fault into kTimedOut instead of a long wait.
    http_fetch(url, {.timeout = 1, .report = &report});
    EXPECT_EQ(report, c.report) << "fault " << static_cast<int>(c.fault) << ": "
                                << describe_report(report);
  }
}

TEST(FetchReport, FailuresBeforeAnyAnswer) {
  init_network();
  // With an empty CA file, the test expects the local TlsServer's certificate to fail for
  // inet_fetch, giving kTls.
  set_internet_ca_file("");
  TlsServer untrusted;
  struct Case {
    std::string url;
    FetchOutcome outcome;
  };
  const std::vector<Case> cases = {
      {"http://127.0.0.1:1/", FetchOutcome::kRefused},
      {"http://no-such-host.invalid/", FetchOutcome::kNameNotResolved},
      {"ftp://127.0.0.1/", FetchOutcome::kBadAddress},
      {"http://127.0.0.1:1/a b", FetchOutcome::kBadAddress},
      {untrusted.url("/p"), FetchOutcome::kTls},
  };
  for (const Case& c : cases) {
    FetchReport catalogue, chapter;
    inet_fetch(c.url, {.report = &catalogue});
    EXPECT_EQ(catalogue.outcome, c.outcome) << c.url << ": " << describe_report(catalogue);
    if (c.outcome == FetchOutcome::kTls) continue;  // the chapter fetch ignores certificate errors
    http_fetch(c.url, {.report = &chapter});
    EXPECT_EQ(chapter.outcome, c.outcome) << c.url << ": " << describe_report(chapter);
  }
}

TEST(FetchReport, HttpsToAPlainHttpServerIsATlsFailure) {
  const DemoSite site(SiteOptions{});
  HttpServer server(ServerOptions{}, site.handler());
  std::string error;
  ASSERT_TRUE(server.start(&error)) << error;
  FetchReport report;
  // An https address pointed at a plain HTTP port, so the TLS handshake cannot complete.
  http_fetch("https://127.0.0.1:" + std::to_string(server.port()) + "/",
             {.timeout = 1, .report = &report});
  EXPECT_EQ(report.outcome, FetchOutcome::kTls) << describe_report(report);
}

TEST(FetchReport, DescribesTheStatusOrTheReason) {
  EXPECT_EQ(describe_report({FetchOutcome::kHttpStatus, 404}), "HTTP 404");
  EXPECT_EQ(describe_report({FetchOutcome::kRefused, 0}), "connection refused");
  EXPECT_EQ(describe_report_gbk({FetchOutcome::kHttpStatus, 503}), "HTTP 503");
  // Only checked non-empty: its exact text is not compared here.
  EXPECT_FALSE(describe_report_gbk({FetchOutcome::kArrivedEmpty, 200}).empty());
}

}  // namespace
