/*
 * Keeps a background thread that hands parked chapters back to the pool once their host's
 * CollectionPace admits them. A chapter job calls start_attempt before each fetch and
 * finish_attempt after it. Both ask the pace under lock_ and park the chapter under its host,
 * ordered by the time it may go. begin must come first, and nothing is released before
 * open_releases. end drops the collection once any running hand-back is over.
 */
#include "scrape/chapter_pacer.h"

#include <algorithm>
#include <iterator>

// thread_ is the last member, so the lock and the state are built before run() takes the lock; the
// thread sleeps until a collection is begun and opened.
ChapterPacer::ChapterPacer() : thread_([this] { run(); }) {}

ChapterPacer::~ChapterPacer() {
  {
    MutexLock guard(lock_);
    stopping_ = true;
  }
  // stopping_ is set under the lock so run() cannot miss it between its check and its wait.
  changed_.notify_all();
  thread_.join();
}

void ChapterPacer::configure(int retries, int rate) {
  MutexLock guard(lock_);
  if (retries >= 0) retries_ = retries;
  if (rate >= 0) rate_ = rate;
}

void ChapterPacer::begin(int threads, int32_t chapters, int32_t to_finish, Release release) {
  MutexLock guard(lock_);
  pace_ = std::make_unique<CollectionPace>(
      PaceSettings{.threads = threads, .retries = retries_, .rate = rate_});
  release_ = std::move(release);
  releasing_ = false;
  unfinished_ = std::max<int32_t>(0, to_finish);
  // One slot more than the chapter count, so chapter numbers index directly and slot 0 stays
  // unused: 3 chapters give size 4.
  retries_used_.assign(static_cast<size_t>(std::max<int32_t>(0, chapters)) + 1, 0);
  granted_.assign(retries_used_.size(), 0);
  parked_.clear();
  partials_.clear();
}

void ChapterPacer::open_releases() {
  {
    MutexLock guard(lock_);
    releasing_ = true;
  }
  changed_.notify_all();
}

void ChapterPacer::park(int32_t chapter, const std::string& host, PaceTime at) {
  parked_[host].emplace(at, chapter);
}

ChapterPacer::Start ChapterPacer::start_attempt(int32_t chapter, const std::string& host,
                                                int* refusing_status) {
  {
    MutexLock guard(lock_);
    // Outside a collection, or for a number out of range, the job fetches unpaced.
    if (!pace_ || chapter < 1 || static_cast<size_t>(chapter) >= granted_.size()) {
      return Start::kGo;
    }
    char& granted = granted_[static_cast<size_t>(chapter)];
    // A grant set by take_ready means the release already took the host's slot; it is used once,
    // so the pace is not asked twice.
    if (granted != 0) {
      granted = 0;
      return Start::kGo;
    }
    const PaceTime now = PaceClock::now();
    const CollectionPace::Admission admission = pace_->admit(host, now);
    switch (admission.kind) {
      case CollectionPace::Admission::Kind::kGo:
        return Start::kGo;
      case CollectionPace::Admission::Kind::kRefused:
        *refusing_status = admission.status;
        return Start::kRefused;
      case CollectionPace::Admission::Kind::kLater:
        park(chapter, host, admission.at);
        break;
      case CollectionPace::Admission::Kind::kWhenSlotFree:
        // Parked as due now: the thread retries it on its next pass, which a finish_attempt's
        // notify can trigger.
        park(chapter, host, now);
        break;
    }
  }
  changed_.notify_all();
  return Start::kParked;
}

ChapterPacer::After ChapterPacer::finish_attempt(int32_t chapter, const std::string& host,
                                                 const AttemptReport& report) {
  After after = After::kFinal;
  bool waiting = false;
  {
    MutexLock guard(lock_);
    if (!pace_ || chapter < 1 || static_cast<size_t>(chapter) >= retries_used_.size()) {
      return After::kFinal;
    }
    int& used = retries_used_[static_cast<size_t>(chapter)];
    // `used` counts the retries this chapter (or this page of it) has had; it grows only on
    // kRetry.
    const CollectionPace::Verdict verdict = pace_->finish(host, used, report, PaceClock::now());
    switch (verdict.kind) {
      case CollectionPace::Verdict::Kind::kFinal:
        break;
      case CollectionPace::Verdict::Kind::kWaitTooLong:
        after = After::kWaitTooLong;
        break;
      case CollectionPace::Verdict::Kind::kRetry:
        ++used;
        park(chapter, host, verdict.at);
        after = After::kParked;
        break;
    }
    // Read under the lock; the notify itself happens after the lock is dropped.
    waiting = !parked_.empty();
  }
  // A slot has come free: a parked chapter may go now.
  if (waiting) changed_.notify_all();
  return after;
}

void ChapterPacer::continue_chapter(int32_t chapter, std::shared_ptr<PartialChapter> partial) {
  MutexLock guard(lock_);
  if (!pace_ || chapter < 1 || static_cast<size_t>(chapter) >= retries_used_.size()) return;
  // Each new page starts with the whole of the retries.
  retries_used_[static_cast<size_t>(chapter)] = 0;
  partials_[chapter] = std::move(partial);
}

std::shared_ptr<PartialChapter> ChapterPacer::partial_chapter(int32_t chapter) const {
  MutexLock guard(lock_);
  const auto place = partials_.find(chapter);
  return place == partials_.end() ? nullptr : place->second;
}

void ChapterPacer::chapter_done(int32_t chapter) {
  MutexLock guard(lock_);
  partials_.erase(chapter);
  // Clamped at 0, so a repeated chapter_done cannot make unfinished() negative.
  if (unfinished_ > 0) --unfinished_;
}

int32_t ChapterPacer::unfinished() const {
  MutexLock guard(lock_);
  return unfinished_;
}

void ChapterPacer::end() {
  MutexLock guard(lock_);
  // A hand-back under way finishes first: after end() nothing reaches the pool.
  while (handing_back_) changed_.wait(lock_);
  pace_.reset();
  release_ = nullptr;
  releasing_ = false;
  unfinished_ = 0;
  parked_.clear();
  partials_.clear();
}

std::vector<int32_t> ChapterPacer::take_ready(PaceTime now, PaceTime* wake) {
  std::vector<int32_t> ready;
  for (auto place = parked_.begin(); place != parked_.end();) {
    const std::string& host = place->first;
    Parked& chapters = place->second;
    // The set is ordered by (time, chapter), so its first entry is the earliest; entries not yet
    // due stop the loop.
    while (!chapters.empty() && chapters.begin()->first <= now) {
      const int32_t chapter = chapters.begin()->second;
      const CollectionPace::Admission admission = pace_->admit(host, now);
      if (admission.kind == CollectionPace::Admission::Kind::kLater) {
        *wake = std::min(*wake, admission.at);
        break;
      }
      // No time is known for a free slot; the thread waits for a notify instead.
      if (admission.kind == CollectionPace::Admission::Kind::kWhenSlotFree) break;
      // A granted chapter goes with its slot; a refused one goes to fail.
      if (admission.kind == CollectionPace::Admission::Kind::kGo) {
        granted_[static_cast<size_t>(chapter)] = 1;
      }
      chapters.erase(chapters.begin());
      ready.push_back(chapter);
    }
    if (!chapters.empty() && chapters.begin()->first > now) {
      *wake = std::min(*wake, chapters.begin()->first);
    }
    // Hosts with nothing left are erased, so an empty parked_ means no chapter waits.
    place = chapters.empty() ? parked_.erase(place) : std::next(place);
  }
  return ready;
}

void ChapterPacer::run() {
  lock_.lock();
  while (!stopping_) {
    if (!releasing_ || !pace_ || parked_.empty()) {
      changed_.wait(lock_);
      continue;
    }
    PaceTime wake = PaceTime::max();
    const std::vector<int32_t> ready = take_ready(PaceClock::now(), &wake);
    if (!ready.empty()) {
      // A copy is called so that end() resetting release_ cannot touch the routine that runs
      // unlocked; handing_back_ makes end() wait for it.
      const Release release = release_;
      handing_back_ = true;
      lock_.unlock();
      for (const int32_t chapter : ready) release(chapter);
      lock_.lock();
      handing_back_ = false;
      // Wakes an end() that waits for handing_back_ to clear.
      changed_.notify_all();
      continue;
    }
    // Nothing parked has a known time, so only a notify wakes the thread.
    if (wake == PaceTime::max()) {
      changed_.wait(lock_);
    } else {
      changed_.wait_until(lock_, wake);
    }
  }
  lock_.unlock();
}
