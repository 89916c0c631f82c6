/*
 * Decides, per host and over times the caller passes in, whether an attempt may start and what
 * follows from its result. admit and finish bracket each attempt: admit counts a kGo into the
 * host's in-flight total, and finish takes it out again and feeds the report into the host's
 * limit, learnt rate and waits before choosing whether to retry. Either call creates a host on
 * first sight in hosts_; in_flight_limit and learnt_rate only read it.
 */
#include "scrape/collection_pace.h"

#include <algorithm>
#include <random>

namespace {

// The probe opens at 16 in flight and multiplies by 8 per completed run. A push-back cuts the
// learnt rate to nine tenths, and each success adds back a share of a quarter request per second.
constexpr int kProbeStartLimit = 16;
constexpr int kProbeGrowth = 8;
constexpr double kRateCut = 0.9;
constexpr double kRateGrowthPerSecond = 0.25;
constexpr std::chrono::seconds kRateWindow{1};
// A refusal lasts at most this long, so that the time stays far from overflow.
constexpr std::chrono::hours kLongestRefusal{24 * 365};

// Whether the fetch ended in an answer (or in none yet) rather than in a
// failure of the exchange.
bool answered(FetchOutcome outcome) {
  // Every enumerator is listed without a default, so a new FetchOutcome makes the compiler warn
  // here instead of silently counting as a failure.
  switch (outcome) {
    case FetchOutcome::kPending:
    case FetchOutcome::kArrived:
    case FetchOutcome::kHttpStatus:
    case FetchOutcome::kArrivedEmpty:
    case FetchOutcome::kSoftBlocked:
    case FetchOutcome::kTooManyPages:
      return true;
    case FetchOutcome::kRefused:
    case FetchOutcome::kReset:
    case FetchOutcome::kTimedOut:
    case FetchOutcome::kNameNotResolved:
    case FetchOutcome::kTls:
    case FetchOutcome::kTooLarge:
    case FetchOutcome::kTooManyRedirects:
    case FetchOutcome::kBadAddress:
    case FetchOutcome::kNetworkError:
      break;
  }
  return false;
}

}  // namespace

// A soft block counts as an answer yet is retried like a 429. Among exchange failures only
// refused, reset and timed out are retried; the rest are final.
bool is_transient(FetchOutcome outcome, int status) {
  if (outcome == FetchOutcome::kSoftBlocked) return true;
  if (!answered(outcome)) {
    return outcome == FetchOutcome::kRefused || outcome == FetchOutcome::kReset ||
           outcome == FetchOutcome::kTimedOut;
  }
  // For answers only the status decides; an answer with status 0 falls through to false.
  return status == 408 || status == 429 || status == 500 || status == 502 || status == 503 ||
         status == 504;
}

// Exchange failures never count as push-back, whatever status the report carries.
bool is_push_back(const AttemptReport& report) {
  if (!answered(report.outcome)) return false;
  // A page that says "too many requests" in its text is a 429 in disguise.
  if (report.outcome == FetchOutcome::kSoftBlocked) return true;
  // A 503 without Retry-After is only transient, so it is retried but leaves the host's limit and
  // rate alone.
  return report.status == 429 || (report.status == 503 && report.retry_after_s.has_value());
}

PaceClock::duration backoff_delay(int retry, double jitter) {
  // Doublings stop at 5 (32 s), which the 30 s cap then cuts. For example, retry 3 with jitter 0.5
  // gives 4 s times 0.875, which is 3.5 s.
  const int doublings = std::clamp(retry - 1, 0, 5);
  const auto full =
      std::min<PaceClock::duration>(kFirstBackoff * (1 << doublings), kLongestBackoff);
  // Jitter is clamped, so a generator stepping outside [0, 1) still shortens the wait by at most a
  // quarter.
  const double kept = 1.0 - std::clamp(jitter, 0.0, 1.0) / 4;
  return std::chrono::duration_cast<PaceClock::duration>(full * kept);
}

CollectionPace::CollectionPace(PaceSettings settings, std::function<double()> jitter)
    : settings_(settings), jitter_(std::move(jitter)) {
  // threads is floored at 1 so that every limit derived from it stays at least 1, and negative
  // retries or rate read as 0.
  settings_.threads = std::max(1, settings_.threads);
  settings_.retries = std::max(0, settings_.retries);
  settings_.rate = std::max(0, settings_.rate);
  if (!jitter_) {
    // The engine lives inside the mutable lambda, so every call advances the same sequence.
    jitter_ = [engine = std::mt19937_64(std::random_device{}())]() mutable {
      return std::uniform_real_distribution<double>(0.0, 1.0)(engine);
    };
  }
}

double CollectionPace::effective_rate(const Host& host) const {
  // When both rates are set the slower wins; when only one is set it applies alone; when neither
  // is set the answer is 0, which admit reads as no rate limit.
  if (settings_.rate > 0 && host.learnt_rate > 0) {
    return std::min<double>(settings_.rate, host.learnt_rate);
  }
  return settings_.rate > 0 ? settings_.rate : host.learnt_rate;
}

CollectionPace::Admission CollectionPace::admit(const std::string& name, PaceTime now) {
  auto [place, added] = hosts_.try_emplace(name);
  Host& host = place->second;
  // Only a newly added host gets its starting limit, so a later admit never undoes a halving by
  // on_push_back.
  if (added) host.limit = std::min(settings_.threads, kProbeStartLimit);
  // The checks run from the longest wait to the shortest. A refusal outranks a short block, and
  // neither kind of wait uses up a slot or a token.
  if (now < host.refused_until) {
    return {Admission::Kind::kRefused, host.refused_until, host.refusing_status};
  }
  if (now < host.blocked_until) return {Admission::Kind::kLater, host.blocked_until};
  // kWhenSlotFree carries no useful time: the caller waits for a finish on this host.
  if (host.in_flight >= host.limit) return {Admission::Kind::kWhenSlotFree, now};
  if (const double rate = effective_rate(host); rate > 0) {
    if (now < host.next_start) return {Admission::Kind::kLater, host.next_start};
    // The bucket holds one token, so starts are spaced exactly 1/rate apart. At rate 4, for
    // example, each kGo moves next_start 250 ms on. A kLater leaves next_start unchanged.
    const auto interval =
        std::chrono::duration_cast<PaceClock::duration>(std::chrono::duration<double>(1.0 / rate));
    host.next_start = now + interval;
  }
  ++host.in_flight;
  return {Admission::Kind::kGo, now};
}

void CollectionPace::drop_old_successes(Host& host, PaceTime now) {
  // Entries at exactly one second old are dropped too, so the deque holds only the successes of
  // the last second.
  while (!host.recent_successes.empty() && host.recent_successes.front() <= now - kRateWindow) {
    host.recent_successes.pop_front();
  }
}

void CollectionPace::on_success(Host& host, PaceTime now) {
  drop_old_successes(host, now);
  host.recent_successes.push_back(now);
  // Each success adds 0.25/rate. At rate 5, five successes a second each add 0.05, which is 0.25
  // per second whatever the rate. The learnt rate stays 0 until the first push-back sets it.
  if (host.learnt_rate > 0) host.learnt_rate += kRateGrowthPerSecond / host.learnt_rate;
  grow(host);
}

void CollectionPace::grow(Host& host) {
  // A run needs as many completions as the current limit. While probing, threads 500 goes 16, 128,
  // then 500 (1024 capped); after a push-back a run raises the limit only by one.
  if (++host.run >= host.limit) {
    host.limit =
        std::min(settings_.threads, host.probing ? host.limit * kProbeGrowth : host.limit + 1);
    host.run = 0;
  }
}

void CollectionPace::on_push_back(Host& host, const AttemptReport& report, PaceTime now) {
  // Halving floors at 1 (for example 5 becomes 2), and the run restarts so the next growth needs a
  // full run at the new limit.
  host.limit = std::max(1, host.limit / 2);
  host.probing = false;
  host.run = 0;
  // A burst of push-backs within one second cuts the rate once, not once per answer.
  if (!host.last_rate_cut || now - *host.last_rate_cut >= kRateWindow) {
    drop_old_successes(host, now);
    const double base =
        host.learnt_rate > 0 ? host.learnt_rate : static_cast<double>(host.recent_successes.size());
    host.learnt_rate = std::max(1.0, base * kRateCut);
    host.last_rate_cut = now;
  }
  if (report.retry_after_s) {
    // Retry-After is clamped before conversion so that now plus the wait cannot overflow the
    // clock's representation.
    const auto wait = std::chrono::seconds(std::min<int64_t>(
        *report.retry_after_s,
        std::chrono::duration_cast<std::chrono::seconds>(kLongestRefusal).count()));
    // Waits over 300 s refuse the host, so admit fails its chapters; shorter waits only delay
    // them. Taking the max means a shorter later wait never shortens an earlier one.
    if (wait > kLongestServerWait) {
      host.refused_until = std::max(host.refused_until, now + wait);
      host.refusing_status = report.status;
    } else {
      host.blocked_until = std::max(host.blocked_until, now + wait);
    }
  }
}

CollectionPace::Verdict CollectionPace::finish(const std::string& name, int retries_used,
                                               const AttemptReport& report, PaceTime now) {
  // The index operator creates the host if it was never admitted.
  Host& host = hosts_[name];
  // The in-flight count is floored at 0, so an extra finish cannot drive it negative.
  host.in_flight = std::max(0, host.in_flight - 1);
  const bool transient = is_transient(report.outcome, report.status);
  if (is_push_back(report)) {
    on_push_back(host, report, now);
  } else if (answered(report.outcome) && report.status > 0 && !transient) {
    on_success(host, now);
  } else if (host.probing) {
    // A failure that is no push-back says nothing about the host's pace: the
    // probe goes on growing, so that chapters retried later are not starved.
    grow(host);
  }
  // Only transient results can be retried; a push-back that is transient still reaches the checks
  // below.
  if (!transient) return {};
  // This check comes before the retry count, so an overlong Retry-After is reported as such even
  // on the last attempt.
  if (report.retry_after_s && *report.retry_after_s > kLongestServerWait.count()) {
    return {Verdict::Kind::kWaitTooLong, now};
  }
  // retries_used counts earlier attempts, so with 3 retries the fourth attempt's failure is final.
  if (retries_used >= settings_.retries) return {};
  // The retry waits for the backoff or for the server's Retry-After, whichever is later.
  PaceTime at = now + backoff_delay(retries_used + 1, jitter_());
  if (report.retry_after_s) {
    at = std::max(at, now + std::chrono::seconds(*report.retry_after_s));
  }
  return {Verdict::Kind::kRetry, at};
}

int CollectionPace::in_flight_limit(const std::string& name) const {
  const auto place = hosts_.find(name);
  // An unknown host reports the limit admit would give it on first sight.
  return place == hosts_.end() ? std::min(settings_.threads, kProbeStartLimit)
                               : place->second.limit;
}

double CollectionPace::learnt_rate(const std::string& name) const {
  const auto place = hosts_.find(name);
  return place == hosts_.end() ? 0 : place->second.learnt_rate;
}
