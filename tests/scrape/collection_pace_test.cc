/*
 * Checks CollectionPace, the per-host gate a collection asks before each fetch (admit) and tells
 * after it (finish), using fake times and a jitter function passed in so that delays come out
 * exact. admit answers go, later at a given time, wait for a free slot, or refused. finish answers
 * final, retry at a given time, or wait too long. The tests cover which outcomes are retried,
 * exponential back-off and its cap, Retry-After holds, the in-flight limit's probing and halving,
 * the token bucket, and the rate learnt from push-back.
 */
#include "scrape/collection_pace.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;
using Kind = CollectionPace::Admission::Kind;
using Verdict = CollectionPace::Verdict::Kind;

const std::string kHost = "127.0.0.1:8080";

// Times are offsets from a default PaceTime, so tests can compare exact points such as
// at_ms(5100).
PaceTime at_ms(int64_t ms) { return PaceTime{} + milliseconds(ms); }

// Only 2xx statuses count as arrived; any other status, 404 or 503 alike, is an HTTP-status
// outcome. retry_after is in seconds: 5, given at 100 ms, yields a retry at 5100 ms.
AttemptReport answered(int status, std::optional<int64_t> retry_after = std::nullopt) {
  const FetchOutcome outcome =
      status >= 200 && status < 300 ? FetchOutcome::kArrived : FetchOutcome::kHttpStatus;
  return {outcome, status, retry_after};
}

TEST(CollectionPace, WhichResultsAreTriedAgain) {
  struct Case {
    const char* name;
    AttemptReport report;
    bool retried;
  };
  // Retries are expected for connection failures and for 408, 429, 500 and 502 to 504; 501 and the
  // other 4xx are final. A reset is retried even after a 200 status, and an empty page is retried
  // only when it came with 503.
  const Case cases[] = {
      {"refused", {FetchOutcome::kRefused, 0, {}}, true},
      {"reset", {FetchOutcome::kReset, 0, {}}, true},
      {"timed out", {FetchOutcome::kTimedOut, 0, {}}, true},
      {"cut short", {FetchOutcome::kReset, 200, {}}, true},
      {"other failure", {FetchOutcome::kNetworkError, 0, {}}, false},
      {"name not resolved", {FetchOutcome::kNameNotResolved, 0, {}}, false},
      {"tls", {FetchOutcome::kTls, 0, {}}, false},
      {"too large", {FetchOutcome::kTooLarge, 200, {}}, false},
      {"too many redirects", {FetchOutcome::kTooManyRedirects, 302, {}}, false},
      {"bad address", {FetchOutcome::kBadAddress, 0, {}}, false},
      {"pending", {FetchOutcome::kPending, 0, {}}, false},
      {"arrived empty", {FetchOutcome::kArrivedEmpty, 200, {}}, false},
      {"503 arrived empty", {FetchOutcome::kArrivedEmpty, 503, {}}, true},
      {"200", answered(200), false},
      {"404", answered(404), false},
      {"403", answered(403), false},
      {"410", answered(410), false},
      {"408", answered(408), true},
      {"429", answered(429), true},
      {"500", answered(500), true},
      {"501", answered(501), false},
      {"502", answered(502), true},
      {"503", answered(503), true},
      {"504", answered(504), true},
  };
  for (const Case& c : cases) {
    CollectionPace pace({.threads = 4}, [] { return 0.0; });
    ASSERT_EQ(pace.admit(kHost, at_ms(0)).kind, Kind::kGo) << c.name;
    const CollectionPace::Verdict verdict = pace.finish(kHost, 0, c.report, at_ms(0));
    EXPECT_EQ(verdict.kind, c.retried ? Verdict::kRetry : Verdict::kFinal) << c.name;
  }
}

TEST(CollectionPace, BacksOffExponentiallyWithJitterUpToTheRetryCount) {
  struct Case {
    int retries_used;
    double jitter;
    std::optional<int64_t> wait_ms;  // empty: final
  };
  // The waits fit one second doubled per retry used, shortened by a quarter of the jitter. With 1
  // retry and jitter 0.5, 2000 × (1 − 0.5/4) = 1750 ms. With 3 or more used out of 3, the verdict
  // is final.
  const Case cases[] = {
      {0, 0.0, 1000}, {1, 0.0, 2000}, {2, 0.0, 4000}, {0, 0.999, 750},
      {1, 0.5, 1750}, {3, 0.0, {}},   {7, 0.0, {}},
  };
  for (const Case& c : cases) {
    CollectionPace pace({.threads = 4, .retries = 3}, [&] { return c.jitter; });
    pace.admit(kHost, at_ms(0));
    const CollectionPace::Verdict verdict =
        pace.finish(kHost, c.retries_used, answered(500), at_ms(0));
    if (!c.wait_ms) {
      EXPECT_EQ(verdict.kind, Verdict::kFinal) << c.retries_used;
      continue;
    }
    EXPECT_EQ(verdict.kind, Verdict::kRetry) << c.retries_used;
    const double waited = std::chrono::duration<double, std::milli>(verdict.at - at_ms(0)).count();
    // The 1 ms tolerance admits the 1000 × (1 − 0.999/4) = 750.25 ms case.
    EXPECT_NEAR(waited, static_cast<double>(*c.wait_ms), 1.0) << c.retries_used << " " << c.jitter;
  }
  // Six retries would double to 64 s, but the delay stops at 30 s, and a count of 40 still gives
  // 30 s.
  EXPECT_EQ(backoff_delay(6, 0.0), seconds(30));
  EXPECT_EQ(backoff_delay(40, 0.0), seconds(30));
}

TEST(CollectionPace, RetryAfterHoldsTheHostAndOverLongWaitsFailItsChapters) {
  CollectionPace pace({.threads = 8, .retries = 3}, [] { return 0.0; });
  pace.admit(kHost, at_ms(0));
  CollectionPace::Verdict verdict = pace.finish(kHost, 0, answered(503, 5), at_ms(100));
  EXPECT_EQ(verdict.kind, Verdict::kRetry);
  EXPECT_EQ(verdict.at, at_ms(5100));  // the server's 5 s outlast the 1 s back-off
  // One millisecond before the hold ends, the host is still held, and the admission names the
  // exact time it may go.
  CollectionPace::Admission admission = pace.admit(kHost, at_ms(5099));
  EXPECT_EQ(admission.kind, Kind::kLater);
  EXPECT_EQ(admission.at, at_ms(5100));
  EXPECT_EQ(pace.admit("other:80", at_ms(200)).kind, Kind::kGo);
  EXPECT_EQ(pace.admit(kHost, at_ms(5100)).kind, Kind::kGo);

  // 300 s is still waited for; 301 s fails the chapter and the host.
  verdict = pace.finish(kHost, 0, answered(429, 300), at_ms(6000));
  EXPECT_EQ(verdict.kind, Verdict::kRetry);
  pace.admit(kHost, at_ms(306000));
  verdict = pace.finish(kHost, 0, answered(429, 301), at_ms(306000));
  EXPECT_EQ(verdict.kind, Verdict::kWaitTooLong);
  // After a refused 301 s wait, the host stays refused for that whole span: 300 s after the finish
  // it is refused, and at 301 s it may go.
  EXPECT_EQ(pace.admit(kHost, at_ms(306000 + 300000)).kind, Kind::kRefused);
  EXPECT_EQ(pace.admit(kHost, at_ms(306000 + 301000)).kind, Kind::kGo);

  // A huge wait neither overflows the clock nor lets the host back early.
  CollectionPace huge({.threads = 8});
  huge.admit(kHost, at_ms(0));
  EXPECT_EQ(huge.finish(kHost, 0, answered(429, INT64_MAX), at_ms(0)).kind, Verdict::kWaitTooLong);
  EXPECT_EQ(huge.admit(kHost, at_ms(0) + std::chrono::hours(24 * 300)).kind, Kind::kRefused);
}

// Fills the host's slots at `now`; answers how many were granted.
int fill(CollectionPace& pace, PaceTime now) {
  // Each kGo takes a slot that is never finished here, so the loop ends at the first answer that
  // is not kGo.
  int granted = 0;
  while (pace.admit(kHost, now).kind == Kind::kGo) ++granted;
  return granted;
}

TEST(CollectionPace, InFlightLimitProbesThenHalvesAndGrowsBackByOne) {
  CollectionPace pace({.threads = 200}, [] { return 0.0; });
  // Probing: 16 at first, eightfold after each run of as many successes, up
  // to the thread count.
  EXPECT_EQ(fill(pace, at_ms(0)), 16);
  // The 17th admit waits for a slot rather than a time, because the limit, not a rate, holds it
  // back.
  EXPECT_EQ(pace.admit(kHost, at_ms(0)).kind, Kind::kWhenSlotFree);
  for (int i = 0; i < 15; ++i) pace.finish(kHost, 0, answered(200), at_ms(20));
  // Fifteen results make no full run of 16, so the limit holds. The 16th result, a 404, completes
  // the run and raises the limit eightfold to 128.
  EXPECT_EQ(pace.in_flight_limit(kHost), 16);
  pace.finish(kHost, 0, answered(404), at_ms(20));  // an answer, if not a page
  EXPECT_EQ(pace.in_flight_limit(kHost), 128);
  pace.finish(kHost, 0, answered(500), at_ms(20));  // no push-back: counts while probing
  pace.finish(kHost, 0, {FetchOutcome::kReset, 0, {}}, at_ms(20));
  EXPECT_EQ(pace.in_flight_limit(kHost), 128);
  for (int i = 0; i < 126; ++i) pace.finish(kHost, 0, answered(200), at_ms(40));
  // The 500, the reset and these 126 successes make a run of 128, so the limit would grow to 1024
  // and stops at the 200 threads.
  EXPECT_EQ(pace.in_flight_limit(kHost), 200);
  // All 200 slots are free although only 16 were admitted and 144 finished, so extra finishes
  // leave no slot held.
  EXPECT_EQ(fill(pace, at_ms(40)), 200);

  // Each push-back halves the limit, down to 1.
  const std::vector<int> halved = {100, 50, 25, 12, 6, 3, 1, 1};
  for (const int limit : halved) {
    pace.finish(kHost, 0, answered(429), at_ms(50));
    EXPECT_EQ(pace.in_flight_limit(kHost), limit);
  }
  // Then one more per run of as many successes: 1 + 2 + ... + 13 = 91.
  for (int i = 0; i < 92; ++i) pace.finish(kHost, 0, answered(200), at_ms(60));
  EXPECT_EQ(pace.in_flight_limit(kHost), 14);
  pace.finish(kHost, 0, answered(503), at_ms(60));  // failures no longer count
  for (int i = 0; i < 12; ++i) pace.finish(kHost, 0, answered(200), at_ms(60));
  // Had the 503 counted, 1 + 1 + 12 = 14 results would make a full run and raise the limit to 15.
  // It stays at 14 because only the 92nd success and these 12 count.
  EXPECT_EQ(pace.in_flight_limit(kHost), 14);
  // 100 attempts still hold their slots: none may start until they end.
  EXPECT_EQ(pace.admit(kHost, at_ms(5000)).kind, Kind::kWhenSlotFree);
  for (int i = 0; i < 100; ++i) pace.finish(kHost, 0, answered(200), at_ms(5000));
  EXPECT_EQ(pace.admit(kHost, at_ms(5000)).kind, Kind::kGo);
}

TEST(CollectionPace, TokenBucketHoldsTheRateAtItsBoundary) {
  CollectionPace pace({.threads = 10, .rate = 4}, [] { return 0.0; });
  EXPECT_EQ(pace.admit(kHost, at_ms(0)).kind, Kind::kGo);
  const CollectionPace::Admission early = pace.admit(kHost, at_ms(249));
  EXPECT_EQ(early.kind, Kind::kLater);
  EXPECT_EQ(early.at, at_ms(250));
  EXPECT_EQ(pace.admit(kHost, at_ms(250)).kind, Kind::kGo);
  // A quiet spell saves no burst: one token at most.
  EXPECT_EQ(pace.admit(kHost, at_ms(5000)).kind, Kind::kGo);
  // After 5000 ms idle the bucket holds a single token, so a second start 1 ms later must wait.
  EXPECT_EQ(pace.admit(kHost, at_ms(5001)).kind, Kind::kLater);
  // Rate 0 means no limit.
  CollectionPace free({.threads = 10, .rate = 0}, [] { return 0.0; });
  EXPECT_EQ(fill(free, at_ms(0)), 10);
  EXPECT_EQ(free.admit(kHost, at_ms(0)).kind, Kind::kWhenSlotFree);
}

TEST(CollectionPace, PushBackTeachesTheRateOfTheSecondBefore) {
  CollectionPace pace({.threads = 500}, [] { return 0.0; });
  for (int i = 0; i < 60; ++i) {
    ASSERT_EQ(pace.admit(kHost, at_ms(100 + i)).kind, Kind::kGo);
    pace.finish(kHost, 0, answered(200), at_ms(100 + i));
  }
  EXPECT_EQ(pace.learnt_rate(kHost), 0);
  pace.admit(kHost, at_ms(1130));
  // The window is the second before the 429 at 1130, open at its start. The success at exactly 130
  // ms is left out, which gives 29, cut by a tenth to 26.1.
  pace.finish(kHost, 0, answered(429, 1), at_ms(1130));
  // 29 successes (131 to 159 ms) lie within the second before the 429.
  EXPECT_DOUBLE_EQ(pace.learnt_rate(kHost), 29 * 0.9);
  // A second push-back within the same second does not cut again.
  pace.admit(kHost, at_ms(2130));
  pace.finish(kHost, 0, answered(429), at_ms(2129));
  EXPECT_DOUBLE_EQ(pace.learnt_rate(kHost), 29 * 0.9);
  // Starts are then spaced by the learnt rate.
  ASSERT_EQ(pace.admit(kHost, at_ms(3000)).kind, Kind::kGo);
  // The second admit at 3000 ms is given a time 1/26.1 s, about 38.3 ms, later.
  const PaceTime next = pace.admit(kHost, at_ms(3000)).at;
  EXPECT_NEAR(std::chrono::duration<double>(next - at_ms(3000)).count(), 1 / (29 * 0.9), 1e-6);
  // Successes at the learnt rate raise it by a quarter request per second each second.
  for (int i = 0; i < 26; ++i) pace.finish(kHost, 0, answered(200), at_ms(3000 + 38 * i));
  EXPECT_NEAR(pace.learnt_rate(kHost), 29 * 0.9 + 0.25, 0.01);
}

}  // namespace
