// Shared set-up of the scrape tests: the demo site served in-process on
// 127.0.0.1, a FakeWindowControls with the window's default patterns aimed at
// it, and an AppState, all installed as the scrape context; for the tests
// that collect, the collection's thread pool and completion timer too.
#ifndef NOVEL_TESTS_SCRAPE_SCRAPE_FIXTURE_H_
#define NOVEL_TESTS_SCRAPE_SCRAPE_FIXTURE_H_

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <utility>

#include "demo_site/demo_site.h"
#include "demo_site/http_server.h"
#include "scrape/app_state.h"
#include "scrape/fake_window_controls.h"
#include "text/conversions.h"
#include "threads/thread_pool.h"
#include "threads/timer_thread.h"

inline std::string gbk(std::string_view utf8) { return utf8_to_ansi(utf8); }

// The row a clean collection gives chapter `chapter` of `book`: its title and
// its indented paragraphs, one a line, and the job's closing CR LF.
inline std::string expected_chapter_row(const GeneratedBook& book, int chapter) {
  return gbk(book.cleaned_chapter_lines(chapter) + "\r\n");
}

class ScrapeFixture : public ::testing::Test {
 protected:
  // Serves a book and aims the controls at it; `latency_ms` delays each answer
  // and `seen`, when given, sees each request before it is answered.
  void serve(const SiteOptions& site, int latency_ms = 0,
             std::function<void(const ServedRequest&)> seen = nullptr) {
    site_ = std::make_unique<DemoSite>(site);
    ServerOptions options;
    options.latency_ms = latency_ms;
    RequestHandler handler = site_->handler();
    if (seen) {
      handler = [handler, seen](const ServedRequest& request) {
        seen(request);
        return handler(request);
      };
    }
    server_ = std::make_unique<HttpServer>(options, std::move(handler));
    std::string error;
    ASSERT_TRUE(server_->start(&error)) << error;
    host_ = "127.0.0.1:" + std::to_string(server_->port());
    controls_.set_edit(EditBox::kCatalogueAddress, catalogue_address(server_->port()));
    controls_.set_edit(EditBox::kMatchPattern, "<a href=\"//" + host_ + "/chapter/(.*?)//");
    controls_.set_edit(EditBox::kFilterPattern, host_ + "/chapter/[0-9a-zA-Z_-]+/[0-9a-zA-Z_-]+");
  }

  void SetUp() override {
    context_.state = &state_;
    context_.controls = &controls_;
    install_scrape_context(&context_);
  }
  void TearDown() override { install_scrape_context(nullptr); }

  const GeneratedBook& book() const { return site_->book(); }

  static SiteOptions book_of(int chapters, uint64_t seed = 1, double failing = 0) {
    SiteOptions site;
    site.chapter_count = chapters;
    site.seed = seed;
    site.failure_fraction = failing;
    site.failure_modes = {ChapterFault::kServerError, ChapterFault::kConnectionReset};
    return site;
  }

  std::unique_ptr<DemoSite> site_;
  std::unique_ptr<HttpServer> server_;
  std::string host_;
  FakeWindowControls controls_;
  AppState state_;
  ScrapeContext context_;
};

// How long a test waits for a collection to finish before it fails.
inline constexpr std::chrono::seconds kCollectLimit{120};

// A ScrapeFixture whose context holds a thread pool and a completion timer
// for run_collect; both are stopped before the context is taken away.
class CollectFixture : public ScrapeFixture {
 protected:
  void SetUp() override {
    ScrapeFixture::SetUp();
    context_.CollectPool = &pool_;
    context_.CompletionTimer = &timer_;
  }
  void TearDown() override {
    timer_.stop();
    pool_.reset();
    ScrapeFixture::TearDown();
  }

  ThreadPool pool_;
  TimerThread timer_;
};

#endif  // NOVEL_TESTS_SCRAPE_SCRAPE_FIXTURE_H_
