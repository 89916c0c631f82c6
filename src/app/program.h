// Program: start-up and exit of the collector. It creates the control model,
// AppState and the collection's pool and timer, installs them as the context
// the scrape routines work on, starts the three buttons' routines on threads
// of their own, and at exit stops everything in an order in which no thread
// can touch what has been released.
//
// With a book store attached, every Match and chapter also goes to the store
// (see store_hooks.h), and run_update takes the chapters it holds from it.
//
// Exactly one Program exists at a time; the window and the headless mode each
// make one on the main thread and keep it until they end. launch() and the
// accessors are safe from any thread; shut_down() belongs to the main thread.
#ifndef NOVEL_APP_PROGRAM_H_
#define NOVEL_APP_PROGRAM_H_

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "app/control_model.h"
#include "app/store_hooks.h"
#include "app/window_actions.h"
#include "export/text_encoding.h"
#include "platform/mutex.h"
#include "platform/native_thread.h"
#include "platform/routine_table.h"
#include "scrape/app_state.h"
#include "scrape/chapter_pacer.h"
#include "threads/thread_pool.h"
#include "threads/timer_thread.h"

class Program {
 public:
  // The export writes into `export_directory`; an empty one stands for
  // default_export_directory(), looked for again at each export. Lifts the
  // stop on web transfers that an earlier Program's shut-down raised.
  explicit Program(std::string export_directory);
  ~Program();
  Program(const Program&) = delete;
  Program& operator=(const Program&) = delete;

  ControlModel& controls() { return controls_; }
  AppState& state() { return state_; }
  // The directory the next export writes into.
  std::string export_directory() const;
  // The export writes into `directory` from now on (empty: the default).
  void set_export_directory(std::string directory);
  // The encoding of the TXT export (GBK until set); safe from any thread.
  void set_export_encoding(TextEncoding encoding) { export_encoding_.store(encoding); }
  TextEncoding export_encoding() const { return export_encoding_.load(); }
  // The pace of collections: the front ends set its retries and rate.
  ChapterPacer& pacer() { return pacer_; }
  // Whether the routines launch() starts, and every thread they start, run
  // far below the window's priority (window/main_window.h says why). On
  // unless turned off; safe from any thread.
  void set_background_work_lowered(bool lowered) { background_work_lowered_.store(lowered); }
  bool background_work_lowered() const { return background_work_lowered_.load(); }

  // Starts `routine` on a thread of its own through the launcher; shut_down()
  // waits for it. False when the thread could not be created.
  bool launch(RoutineRef routine);
  // The window's buttons start run_match, run_collect and run_export; its
  // popup menu's commands read and set the export directory, start the EPUB
  // export, run_update and run_collect_empty, and set the pace.
  WindowActions window_actions();

  // Opens the book store at `path` and hands it every Match and chapter from
  // now on. On a fault the answer says why; the store is then off (or, for a
  // damaged file set aside, a new one is on). `tell_user` hears, once, why a
  // write failed. REQUIRES: no routine runs.
  StoreStatus attach_store(const std::string& path, StoreHooks::TellUser tell_user);
  // Null when no store is attached.
  StoreHooks* store() { return store_.get(); }
  // Commits what the store's writer holds and stops it (also part of
  // shut_down()); chapters that finish later are not stored.
  void close_store();

  // Closes the controls (no routine waits on the window any more), aborts
  // every web transfer (abort_transfers), waits for the launched routines,
  // stops the completion timer and lets the running chapter jobs finish while
  // the queued ones are dropped. Later calls do nothing.
  void shut_down();

 private:
  void join_launched();

  mutable Mutex export_directory_lock_;
  std::string export_directory_ GUARDED_BY(export_directory_lock_);
  std::atomic<TextEncoding> export_encoding_{TextEncoding::kGbk};
  std::atomic<bool> background_work_lowered_{true};
  // Declared first, released last: every thread writes through it.
  ControlModel controls_;
  AppState state_;
  // Released after the pool, whose jobs report to it.
  std::unique_ptr<StoreHooks> store_;
  // Before the pool: jobs use it until the pool is gone.
  ChapterPacer pacer_;
  ThreadPool CollectPool;
  // Held apart so that shut_down() can destroy it, which waits for its thread.
  std::unique_ptr<TimerThread> CompletionTimer;
  ScrapeContext context_;

  Mutex launched_lock_;
  std::vector<ThreadHandle> launched_ GUARDED_BY(launched_lock_);
  bool shut_down_ = false;  // the main thread's alone
};

// The routine behind 输出TXT按钮, on the running Program: writes the ticked
// chapters, enables 输出TXT按钮 again and reports the path in a message box,
// returning once the box is closed. Answers 0.
int32_t run_export();

// run_export for the EPUB export of the popup menu's 输出EPUB.
int32_t run_epub_export();

// The routine behind the popup menu's update item, on the running Program: a
// collection that takes every chapter the book store holds from it and
// fetches only the others (run_collect when no store is attached). Answers 0.
int32_t run_update();

#endif  // NOVEL_APP_PROGRAM_H_
