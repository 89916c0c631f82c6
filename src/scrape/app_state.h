// AppState, the program-wide state that the window's handlers, the scrape
// routines and the export share, and ScrapeContext, the one place where those
// routines find it together with the window's controls and the collection's
// pool and timer. The routines take no arguments (they are started through the
// thread launcher, the pool and the timer with at most a job number), so start-up
// installs one ScrapeContext before the window opens, and a test installs its
// own before it starts a routine.
//
// Thread safety: BookTitle has a lock of its own, because an export may read
// it while a new Match replaces it. The other members have none: the enabled
// states of the three buttons separate their writers (MatchedLinkText is
// written only while Match runs, ChapterUrlList only while Collect runs and
// read by jobs only during a collection, EmptyChapterIndexes only on the GUI
// thread).
#ifndef NOVEL_SCRAPE_APP_STATE_H_
#define NOVEL_SCRAPE_APP_STATE_H_

#include <atomic>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/mutex.h"
#include "rules/rule_book.h"

class ChapterPacer;
class ThreadPool;
class TimerThread;
class WindowControls;

// A text that one thread may replace while others read it: readers always get
// a whole copy, either the old text or the new one.
class LockedText {
 public:
  std::string get() const {
    MutexLock guard(lock_);
    return text_;
  }
  void set(std::string text) {
    MutexLock guard(lock_);
    text_ = std::move(text);
  }

 private:
  mutable Mutex lock_;
  std::string text_ GUARDED_BY(lock_);
};

// One chapter link as Match found it on a catalogue page.
struct CatalogueLink {
  // The match of the chapter pattern, as it stands in MatchedLinkText from
  // `offset` on; with a rule's `toc` selector, the element's address.
  std::string text;
  size_t offset = 0;
  // The address the links of its page resolve against (url_resolve.h).
  std::string base;
  // The link's visible text (GBK): the chapter's title as the catalogue
  // gives it; may be empty.
  std::string title;
};

// Texts are GBK bytes. The arrays count from 0 here: element j of the
// numbering the routines use (chapter j, from 1) is at index j - 1, which is
// also the row that shows it.
struct AppState {
  // 0-based row numbers of the rows 检查 found empty, ascending.
  std::vector<int> EmptyChapterIndexes;
  // The catalogue page's title: the export's file name without ".txt".
  LockedText BookTitle;
  // One address per chapter, from a match of the filter pattern (see
  // chapter_address).
  std::vector<std::string> ChapterUrlList;
  // Every match of the chapter pattern, joined without separator.
  std::string MatchedLinkText;
  // Every chapter link Match found, in page order: the matches of the
  // chapter pattern, or the elements of the rule's `toc` selector
  // (MatchedBySelector), on each page of the catalogue.
  std::vector<CatalogueLink> MatchedLinks;
  bool MatchedBySelector = false;
  // Element j - 1: the title of chapter j (GBK), as ChapterUrlList; may be
  // empty.
  std::vector<std::string> ChapterTitles;
  // The site rules the front end loaded; Match picks one for its catalogue.
  SiteRuleBook SiteRules;
  // The rule of the last Match's catalogue, which the chapter jobs clean by:
  // written only while Match runs, like MatchedLinkText. Null before any
  // Match: the built-in rule.
  std::shared_ptr<const SiteRule> ChapterRule;
};

// The rule the chapter jobs of `state` follow.
inline const SiteRule& chapter_rule(const AppState& state) {
  return state.ChapterRule ? *state.ChapterRule : built_in_site_rule();
}

// What the scrape routines reach. Start-up owns every object; the pool is
// constructed and not started, the timer constructed and not running. The
// launcher's affinity_lock and the timer's timer_stop_lock are not here: only
// the threads library uses them.
struct ScrapeContext {
  AppState* state = nullptr;
  WindowControls* controls = nullptr;
  ThreadPool* CollectPool = nullptr;
  TimerThread* CompletionTimer = nullptr;
  // Paces the chapter jobs (retries, Retry-After, rate); null: every chapter
  // gets one fetch, at once.
  ChapterPacer* pacer = nullptr;
};

// Read through scrape_context(); written only by install_scrape_context().
inline std::atomic<ScrapeContext*> installed_scrape_context{nullptr};

// REQUIRES: no scrape routine runs while the context is replaced; the
// installed context outlives every routine, job and timer tick that uses it.
inline void install_scrape_context(ScrapeContext* context) {
  installed_scrape_context.store(context, std::memory_order_release);
}

// REQUIRES: a context is installed.
inline ScrapeContext& scrape_context() {
  return *installed_scrape_context.load(std::memory_order_acquire);
}

#endif  // NOVEL_SCRAPE_APP_STATE_H_
