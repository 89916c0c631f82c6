// ChapterPacer: holds a collection's chapters to the pace of their hosts
// (CollectionPace) without holding a pool worker while a chapter waits.
//
// A chapter job asks start_attempt() before it fetches. When the host may
// not be asked yet (its rate, its in-flight limit, a Retry-After or the
// chapter's back-off), the chapter is parked and the job returns at once; the
// pacer's own thread hands it back to the pool through the release routine
// once it may go, with its place already taken. After the fetch the job
// reports the result through finish_attempt(), which parks the chapter again
// when it is to be retried. A chapter is thus always in exactly one place:
// queued, fetching or parked; it is never fetched twice at once.
//
// A chapter over several pages makes one attempt per page, each paced as a
// request of its own. Between two pages it may be parked like any chapter;
// what it has gathered so far waits here (continue_chapter()) for the job
// that resumes it, and each page gets the retries afresh.
//
// The collection has ended when unfinished() is 0: every chapter has written
// its row and called chapter_done().
//
// Thread safety: every method may be called from any thread; one lock guards
// the state and is never held while the release routine runs. The pacer's
// thread lives as long as the object; the destructor stops and joins it.
#ifndef NOVEL_SCRAPE_CHAPTER_PACER_H_
#define NOVEL_SCRAPE_CHAPTER_PACER_H_

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/mutex.h"
#include "scrape/collection_pace.h"

struct PartialChapter;

class ChapterPacer {
 public:
  // Queues the job of `chapter` in the pool again.
  using Release = std::function<void(int32_t chapter)>;

  ChapterPacer();
  ~ChapterPacer();
  ChapterPacer(const ChapterPacer&) = delete;
  ChapterPacer& operator=(const ChapterPacer&) = delete;

  // The retries and the rate (requests per second per host, 0: none) of the
  // collections begun from now on; a negative value keeps the current one.
  void configure(int retries, int rate);

  // Starts pacing chapters numbered 1 to `chapters`, of which `to_finish`
  // will be queued, with at most `threads` requests in flight per host. No
  // chapter is released before open_releases(), so the caller can queue the
  // first jobs undisturbed.
  void begin(int threads, int32_t chapters, int32_t to_finish, Release release);
  void open_releases();

  enum class Start {
    kGo,       // fetch now; finish_attempt() must follow
    kParked,   // the pacer will release the chapter later: return
    kRefused,  // the host asked for a wait over 300 s: the chapter fails
  };
  // `refusing_status` receives, for kRefused, the status of the answer that
  // asked for the long wait.
  Start start_attempt(int32_t chapter, const std::string& host, int* refusing_status);

  enum class After {
    kFinal,        // write the row
    kParked,       // to be tried again later: return without writing
    kWaitTooLong,  // the server asked for a wait over 300 s: the chapter fails
  };
  After finish_attempt(int32_t chapter, const std::string& host, const AttemptReport& report);

  // A page of `chapter` arrived and the chapter goes on to its next page,
  // whose attempts start with the whole of the retries. `partial` is kept
  // for the job that resumes the chapter after a park.
  void continue_chapter(int32_t chapter, std::shared_ptr<PartialChapter> partial);
  // What continue_chapter() last kept for `chapter`; null before that.
  std::shared_ptr<PartialChapter> partial_chapter(int32_t chapter) const;

  // The chapter's row is written; it will not be attempted again.
  void chapter_done(int32_t chapter);
  int32_t unfinished() const;
  // Forgets the collection: parked chapters are dropped, nothing is released
  // any more. Waits for a release that is running. REQUIRES: not called from
  // the release routine.
  void end();

 private:
  using Parked = std::set<std::pair<PaceTime, int32_t>>;

  void run();
  void park(int32_t chapter, const std::string& host, PaceTime at) REQUIRES(lock_);
  // Takes from the parked chapters those that may go at `now`; sets `wake`
  // to the next time one may.
  std::vector<int32_t> take_ready(PaceTime now, PaceTime* wake) REQUIRES(lock_);

  mutable Mutex lock_;
  CondVar changed_;
  int retries_ GUARDED_BY(lock_) = kDefaultRetries;
  int rate_ GUARDED_BY(lock_) = 0;
  std::unique_ptr<CollectionPace> pace_ GUARDED_BY(lock_);
  Release release_ GUARDED_BY(lock_);
  bool releasing_ GUARDED_BY(lock_) = false;
  bool stopping_ GUARDED_BY(lock_) = false;
  // The release routine is running, outside the lock.
  bool handing_back_ GUARDED_BY(lock_) = false;
  int32_t unfinished_ GUARDED_BY(lock_) = 0;
  std::vector<int> retries_used_ GUARDED_BY(lock_);         // index = chapter
  std::vector<char> granted_ GUARDED_BY(lock_);             // index = chapter
  std::map<std::string, Parked> parked_ GUARDED_BY(lock_);  // by host
  std::map<int32_t, std::shared_ptr<PartialChapter>> partials_ GUARDED_BY(lock_);
  std::thread thread_;
};

#endif  // NOVEL_SCRAPE_CHAPTER_PACER_H_
