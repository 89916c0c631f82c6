// The pace of a collection: which failed fetches are tried again and when,
// how many requests may be in flight to one host, and how fast requests may
// start. Pure logic over times the caller passes in, so that a test can run it
// on a clock of its own; ChapterPacer drives it with the real clock.
//
// Rules, per host (a host and port):
//   - Refused, reset, timed-out and cut-short fetches, and the answers 408,
//     429, 500, 502, 503 and 504, are tried again up to `retries` more times,
//     after 1 s, 2 s, 4 s ... (each shortened by up to a quarter at random, so
//     that chapters that failed together do not return together), at most
//     30 s. Other answers, and pages that clean to nothing, are final.
//   - The server's word: a 429, or a 503 with Retry-After, is push-back. Its
//     Retry-After means no request to that host before then; one asking for
//     more than 300 s fails the chapter, and every chapter of that host that
//     would start before then, with that reason. Each push-back halves the
//     host's in-flight limit (not below 1); each run of as many successes as
//     the limit then grows it by one, up to the thread count.
//   - Before the first push-back the limit starts at 16 and grows eightfold
//     after each run of as many answers or failures that are no push-back,
//     up to the thread count: a site
//     without a limit gets the whole pool after two round trips, while one
//     with a limit answers a small first round before the pool reaches it.
//   - A push-back also teaches the host's rate: nine tenths of the successes
//     of the second before it (or of the rate learnt before, at most once a
//     second), growing again by a quarter request per second each second.
//   - A token bucket of one token holds each host to `rate` requests per
//     second when it is set (0: no limit), and to the learnt rate when lower.
//
// Not thread-safe: ChapterPacer calls it under its lock.
#ifndef NOVEL_SCRAPE_COLLECTION_PACE_H_
#define NOVEL_SCRAPE_COLLECTION_PACE_H_

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <string>

#include "web/fetch_outcome.h"

using PaceClock = std::chrono::steady_clock;
using PaceTime = PaceClock::time_point;

inline constexpr std::chrono::seconds kFirstBackoff{1};
inline constexpr std::chrono::seconds kLongestBackoff{30};
inline constexpr std::chrono::seconds kLongestServerWait{300};
inline constexpr int kDefaultRetries = 3;
// The most either front end accepts for the retries and the rate.
inline constexpr int kMaxRetries = 20;
inline constexpr int kMaxRate = 100000;

// What one attempt at a chapter gave.
struct AttemptReport {
  // How the fetch ended: an answer (kArrived, kHttpStatus; also kPending and
  // kArrivedEmpty) or a failure before one.
  FetchOutcome outcome = FetchOutcome::kArrived;
  int status = 0;  // the answer's status; 0 without an answer
  // Seconds the Retry-After header asked for; empty without a usable one.
  std::optional<int64_t> retry_after_s;
};

// True for the failures (refused, reset, which includes a body cut short,
// and timed out) and answers that a later attempt may cure.
bool is_transient(FetchOutcome outcome, int status);
// True for an answer through which the server asks to slow down.
bool is_push_back(const AttemptReport& report);
// The wait before retry number `retry` (from 1): 1 s doubled per retry,
// capped at 30 s, less `jitter` (in [0, 1)) times a quarter of it.
PaceClock::duration backoff_delay(int retry, double jitter);

struct PaceSettings {
  int threads = 500;              // the in-flight ceiling per host
  int retries = kDefaultRetries;  // further attempts after the first
  int rate = 0;                   // requests per second per host; 0: no limit
};

class CollectionPace {
 public:
  // `jitter` answers numbers in [0, 1); null: a seeded generator.
  explicit CollectionPace(PaceSettings settings, std::function<double()> jitter = nullptr);

  struct Admission {
    enum class Kind {
      kGo,            // start now: the attempt holds a slot until finish()
      kLater,         // ask again at `at`
      kWhenSlotFree,  // ask again once an attempt on this host has finished
      kRefused,       // the host asked for a wait over 300 s: fail the chapter
    };
    Kind kind = Kind::kGo;
    PaceTime at{};
    int status = 0;  // kRefused: the status of the answer that asked for the wait
  };
  Admission admit(const std::string& host, PaceTime now);

  struct Verdict {
    enum class Kind {
      kFinal,        // the attempt's result stands
      kRetry,        // try again, not before `at`
      kWaitTooLong,  // the server asked for a wait over 300 s
    };
    Kind kind = Kind::kFinal;
    PaceTime at{};
  };
  // Ends an attempt admitted with kGo. `retries_used` is the number of
  // attempts of this chapter before this one.
  Verdict finish(const std::string& host, int retries_used, const AttemptReport& report,
                 PaceTime now);

  // The host's in-flight limit and its learnt rate (0: none).
  int in_flight_limit(const std::string& host) const;
  double learnt_rate(const std::string& host) const;

 private:
  struct Host {
    int in_flight = 0;
    bool probing = true;  // until the first push-back
    int limit = 0;
    int run = 0;  // successes since the limit last changed
    PaceTime blocked_until{};
    PaceTime refused_until{};
    int refusing_status = 0;
    PaceTime next_start{};  // the token bucket's next token
    double learnt_rate = 0;
    std::optional<PaceTime> last_rate_cut;
    std::deque<PaceTime> recent_successes;  // within the last second
  };

  // Forgets the successes that lie a second or more before `now`.
  static void drop_old_successes(Host& host, PaceTime now);
  void on_success(Host& host, PaceTime now);
  // Counts one more completed attempt of the current run.
  void grow(Host& host);
  void on_push_back(Host& host, const AttemptReport& report, PaceTime now);
  double effective_rate(const Host& host) const;

  PaceSettings settings_;
  std::function<double()> jitter_;
  std::map<std::string, Host> hosts_;
};

#endif  // NOVEL_SCRAPE_COLLECTION_PACE_H_
