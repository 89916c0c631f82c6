/*
 * Checks how the demo site pushes back against heavy clients. Three policies are first run alone
 * with scripted inputs: the per-second rate window, the chapters that fail their first requests,
 * and the shedder that refuses a share of requests over a load. Each is then driven end to end
 * over HTTP through SiteOptions, and the site's counters must match what the client saw. Each
 * fetch uses a new connection so that resets reach the test. The shedding test runs its requests
 * concurrently through a curl multi handle with server latency, so that they overlap.
 */
#include "demo_site/push_back.h"

#include <curl/curl.h>
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "demo_site/demo_site.h"
#include "demo_site/http_server.h"
#include "demo_site/tests/curl_client.h"

namespace {

using std::chrono::milliseconds;

// Two requests are admitted per whole second counted from `start`. Requests at 0 and 100 ms fill
// second 0, so 900 and 999 are refused. 1000 and 1999 fill second 1, and the second request at
// 1999 is refused. 3500 falls in second 3 and is admitted.
TEST(RateWindow, CountsWholeSecondsFromTheStart) {
  const RateWindow::Clock::time_point start{};
  RateWindow window(2, start);
  struct Step {
    int64_t ms;
    bool admitted;
  };
  const Step steps[] = {{0, true},    {100, true},  {900, false},  {999, false},
                        {1000, true}, {1999, true}, {1999, false}, {3500, true}};
  for (const Step& step : steps) {
    EXPECT_EQ(window.admit(start + milliseconds(step.ms)), step.admitted) << step.ms;
  }
  // A limit of 0 admits everything.
  RateWindow unlimited(0, start);
  for (int i = 0; i < 100; ++i) EXPECT_TRUE(unlimited.admit(start));
}

// Three chapters, each failing its first two requests. Odd chapter 3 gives 503 then reset, and
// even chapter 2 gives reset then 503. After that both succeed, chapters 0 and 4 lie outside the
// book, and zero failures never fail.
TEST(FlakyChapters, EachChapterFailsItsFirstRequestsInTurn) {
  FlakyChapters flaky(3, 2);
  const std::vector<FlakyFailure> odd = {FlakyFailure::kUnavailable, FlakyFailure::kReset,
                                         FlakyFailure::kNone, FlakyFailure::kNone};
  const std::vector<FlakyFailure> even = {FlakyFailure::kReset, FlakyFailure::kUnavailable,
                                          FlakyFailure::kNone};
  for (const FlakyFailure expected : odd) EXPECT_EQ(flaky.next(3), expected);
  for (const FlakyFailure expected : even) EXPECT_EQ(flaky.next(2), expected);
  EXPECT_EQ(flaky.next(0), FlakyFailure::kNone);
  EXPECT_EQ(flaky.next(4), FlakyFailure::kNone);
  FlakyChapters steady(3, 0);
  EXPECT_EQ(steady.next(1), FlakyFailure::kNone);
}

TEST(LoadShedder, ShedsItsShareOfTheRequestsOverTheLoad) {
  struct Case {
    double fraction;
    int load;
    std::vector<int> in_flight;
    std::vector<bool> shed;
  };
  // A request is over the load only when in_flight exceeds it. In the first case, the in_flight
  // values 3, 4, 3, 5, 6 are over 2, and every second one of them is shed. In the second case all
  // eight requests are over load 0, and a quarter of them, the 4th and the 8th, are shed.
  const std::vector<Case> cases = {
      {0.5, 2, {1, 2, 3, 4, 3, 5, 2, 6}, {false, false, false, true, false, true, false, false}},
      {0.25, 0, {1, 1, 1, 1, 1, 1, 1, 1}, {false, false, false, true, false, false, false, true}},
      {1, 1, {1, 2, 2}, {false, true, true}},
      {0, 0, {5, 9}, {false, false}},
  };
  for (const Case& test : cases) {
    LoadShedder shedder(test.fraction, test.load);
    for (size_t i = 0; i < test.in_flight.size(); ++i) {
      EXPECT_EQ(shedder.shed(test.in_flight[i]), test.shed[i]) << test.fraction << " #" << i;
    }
  }
}

class PushBackSite {
 public:
  // site_ comes before server_ in the class, so the handler exists before the server takes it.
  explicit PushBackSite(const SiteOptions& options, const ServerOptions& server = {})
      : site_(options), server_(server, site_.handler()) {
    std::string error;
    EXPECT_TRUE(server_.start(&error)) << error;
  }
  std::string url(int chapter) const {
    return "http://127.0.0.1:" + std::to_string(server_.port()) +
           site_.book().chapter_path(chapter);
  }
  const DemoSite& site() const { return site_; }

 private:
  DemoSite site_;
  HttpServer server_;
};

// On a fresh connection each time: curl silently repeats a request whose
// reused connection was reset, which would hide the reset.
Fetched fetch(const std::string& url) {
  // curl's RETRY_AFTER info reports the Retry-After header's seconds, and 0 when the header is
  // absent.
  EasyHandle owner(curl_easy_init(), &curl_easy_cleanup);
  CURL* handle = owner.get();
  Fetched fetched;
  curl_easy_setopt(handle, CURLOPT_URL, url.c_str());
  curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, &append_body);
  curl_easy_setopt(handle, CURLOPT_WRITEDATA, &fetched.body);
  curl_easy_setopt(handle, CURLOPT_TIMEOUT, 30L);
  fetched.result = curl_easy_perform(handle);
  curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &fetched.status);
  curl_easy_getinfo(handle, CURLINFO_RETRY_AFTER, &fetched.retry_after);
  return fetched;
}

// Chapter 1 is odd, so with two failures it first answers 503 with the configured Retry-After of
// 7, then resets the connection, which curl reports as a receive error. Only the third request
// serves the real page, and only that one counts as served.
TEST(PushBack, FlakyChapterFailsByResetAnd503ThenServesItsPage) {
  SiteOptions options;
  options.chapter_count = 2;
  options.flaky_failures = 2;
  options.flaky_retry_after_s = 7;
  PushBackSite served(options);
  const Fetched unavailable = fetch(served.url(1));
  EXPECT_EQ(unavailable.status, 503);
  EXPECT_EQ(unavailable.retry_after, 7);
  const Fetched reset = fetch(served.url(1));
  EXPECT_EQ(reset.result, CURLE_RECV_ERROR) << curl_easy_strerror(reset.result);
  const Fetched served_page = fetch(served.url(1));
  EXPECT_EQ(served_page.status, 200);
  EXPECT_EQ(served_page.body, served.site().book().chapter_page(1));
  EXPECT_EQ(served.site().chapters_served(), 1);
}

TEST(PushBack, RequestsOverTheRateAreAnswered429WithRetryAfter) {
  SiteOptions options;
  options.chapter_count = 1;
  options.rate_limit = 2;
  PushBackSite served(options);
  int refused = 0;
  for (int i = 0; i < 6; ++i) {
    const Fetched got = fetch(served.url(1));
    ASSERT_EQ(got.result, CURLE_OK);
    if (got.status == 429) {
      ++refused;
      EXPECT_EQ(got.retry_after, 1);
    } else {
      EXPECT_EQ(got.status, 200);
    }
  }
  // Six quick requests span at most two of the site's seconds.
  EXPECT_GE(refused, 2);
  // Refused requests are still counted as handled.
  EXPECT_EQ(served.site().requests_handled(), 6);
  EXPECT_EQ(served.site().answered_too_many(), refused);
}

TEST(PushBack, RequestsOverTheSoftLimitGetAShortPageWithStatus200) {
  SiteOptions options;
  options.chapter_count = 1;
  options.soft_block_rate = 2;
  PushBackSite served(options);
  int blocked = 0;
  for (int i = 0; i < 6; ++i) {
    const Fetched got = fetch(served.url(1));
    ASSERT_EQ(got.result, CURLE_OK);
    EXPECT_EQ(got.status, 200);
    // A soft block keeps status 200 and only swaps the body, so the body is the only way to tell a
    // block.
    if (got.body == kSoftBlockPage) {
      ++blocked;
    } else {
      EXPECT_EQ(got.body, served.site().book().chapter_page(1)) << i;
    }
    if (i < 2) {
      EXPECT_EQ(blocked, 0);  // the first requests always fit
    }
  }
  // Six quick requests span at most two of the site's seconds.
  EXPECT_GE(blocked, 2);
  EXPECT_EQ(served.site().answered_soft_block(), blocked);
}

// Twenty requests held by the latency at once: of the sixteen above the load
// of four, every second one is refused; once the load is gone, none is.
TEST(PushBack, RequestsOverTheLoadAreShedWith503AndRetryAfter) {
  constexpr int kRequests = 20;
  // The 300 ms latency keeps all 20 requests in flight together. With load 4 and fraction 0.5,
  // half of the 16 over the load are shed: (20 - 4) / 2 = 8.
  SiteOptions options;
  options.chapter_count = kRequests;
  options.shed_fraction = 0.5;
  options.shed_load = 4;
  ServerOptions slow;
  slow.latency_ms = 300;
  PushBackSite served(options, slow);
  std::unique_ptr<CURLM, decltype(&curl_multi_cleanup)> multi(curl_multi_init(),
                                                              &curl_multi_cleanup);
  std::vector<EasyHandle> handles;
  std::vector<std::string> bodies(kRequests);
  for (int i = 0; i < kRequests; ++i) {
    handles.emplace_back(curl_easy_init(), &curl_easy_cleanup);
    CURL* handle = handles.back().get();
    curl_easy_setopt(handle, CURLOPT_URL, served.url(i + 1).c_str());
    curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, &append_body);
    curl_easy_setopt(handle, CURLOPT_WRITEDATA, &bodies[i]);
    curl_easy_setopt(handle, CURLOPT_TIMEOUT, 30L);
    curl_multi_add_handle(multi.get(), handle);
  }
  // Drives all transfers until none is running, waiting up to 100 ms for activity between rounds.
  for (int running = kRequests; running > 0;) {
    curl_multi_perform(multi.get(), &running);
    curl_multi_poll(multi.get(), nullptr, 0, 100, nullptr);
  }
  int shed = 0;
  for (EasyHandle& handle : handles) {
    long status = 0;
    curl_off_t retry_after = 0;
    curl_easy_getinfo(handle.get(), CURLINFO_RESPONSE_CODE, &status);
    curl_easy_getinfo(handle.get(), CURLINFO_RETRY_AFTER, &retry_after);
    // Each easy handle is taken off the multi handle before it can be cleaned up.
    curl_multi_remove_handle(multi.get(), handle.get());
    EXPECT_TRUE(status == 200 || status == 503) << status;
    if (status == 503) {
      ++shed;
      EXPECT_EQ(retry_after, 1);
    }
  }
  EXPECT_EQ(shed, (kRequests - 4) / 2);
  EXPECT_EQ(served.site().answered_shed(), shed);
  // Fetched one at a time after the load is gone, nothing is shed.
  for (int chapter : {1, 2, 3}) EXPECT_EQ(fetch(served.url(chapter)).status, 200) << chapter;
}

}  // namespace
