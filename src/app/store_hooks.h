// StoreHooks ties the book store to a running Program: it hears every Match
// and every chapter through the control model's observer and hands them to
// the store's writer thread, and for an update it reads which chapters the
// store holds already. The scrape routines know nothing of it.
//
// Thread safety: the observer methods run on the routines' and the jobs'
// threads as the control model calls them; they only queue records. The
// update's lookup runs on the collect thread. close() belongs to the owner,
// after the last job has ended or been abandoned.
#ifndef NOVEL_APP_STORE_HOOKS_H_
#define NOVEL_APP_STORE_HOOKS_H_

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/control_model.h"
#include "scrape/app_state.h"
#include "scrape/collect_driver.h"
#include "store/store_writer.h"

class StoreHooks : public CollectionObserver {
 public:
  // Hears, once, why the store's writes failed (UTF-8).
  using TellUser = std::function<void(const std::string&)>;

  // REQUIRES: `store` is open; `state` and `controls` outlive the hooks.
  StoreHooks(std::unique_ptr<BookStore> store, AppState& state, ControlModel& controls,
             TellUser tell_user);

  void match_finished(bool page_arrived) override;
  void collect_started(int total) override;
  void chapter_finished(int row, bool empty) override;

  // For an update of the book in 目录地址: commits what the writer holds,
  // then answers the lookup that gives each chapter the store holds its text.
  // A chapter taken from the store is not written back.
  HeldChapterText held_chapters();

  // Commits what the writer holds and stops it; chapters that finish later
  // are not stored.
  void close();

 private:
  const std::string path_;
  AppState& state_;
  ControlModel& controls_;
  StoreWriter writer_;
  // Set by collect_started before the collection's first job is queued, read
  // by the jobs afterwards.
  std::string book_;
  // Rows the running collection took from the store; one byte per row, each
  // written only by the collect thread before that row could finish.
  std::vector<char> held_rows_;
};

#endif  // NOVEL_APP_STORE_HOOKS_H_
