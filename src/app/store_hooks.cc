/*
 * Turns the control model's events into records queued on a writer: a finished Match, the chapter
 * list of a starting Collect, and each finished chapter. held_chapters answers run_update. It
 * reads what the store holds for the current catalogue address and marks every chapter it hands
 * over, so chapter_finished does not store that chapter again. collect_started fixes the book's
 * address and the row count that chapter_finished checks against.
 */
#include "app/store_hooks.h"

#include <algorithm>
#include <ctime>
#include <unordered_map>
#include <utility>

namespace {

int64_t now() { return static_cast<int64_t>(std::time(nullptr)); }

// The outcome stored for a chapter that came back without text: how its
// fetch ended, never the value of a whole chapter.
int empty_outcome(const FetchReport& report) {
  // For example, an outcome at or below kChapterWhole is raised to kChapterWhole + 1.
  return std::max(static_cast<int>(report.outcome), kChapterWhole + 1);
}

}  // namespace

StoreHooks::StoreHooks(std::unique_ptr<BookStore> store, AppState& state, ControlModel& controls,
                       TellUser tell_user)
    : path_(store->path()),
      state_(state),
      controls_(controls),
      writer_(std::move(store), [tell = std::move(tell_user)](const StoreStatus& status) {
        // A null tell_user drops the writer's failure reports.
        if (tell) tell(status.reason);
      }) {}

void StoreHooks::match_finished(bool page_arrived) {
  if (!page_arrived) return;
  writer_.add(
      BookMatched{controls_.edit_text(EditBox::kCatalogueAddress), state_.BookTitle.get(), now()});
}

void StoreHooks::collect_started(int total) {
  // Kept so that every chapter of this run is filed under the address the Collect started with.
  book_ = controls_.edit_text(EditBox::kCatalogueAddress);
  held_rows_.assign(static_cast<size_t>(total), 0);
  writer_.add(ChaptersListed{book_, state_.ChapterUrlList});
}

void StoreHooks::chapter_finished(int row, bool empty) {
  // Rows out of range are skipped, and so are rows already taken from the store.
  if (row < 0 || static_cast<size_t>(row) >= held_rows_.size() ||
      held_rows_[static_cast<size_t>(row)] != 0) {
    return;
  }
  writer_.add(ChapterArrived{book_,
                             row,
                             state_.ChapterUrlList[static_cast<size_t>(row)],
                             controls_.row_text(ListView::kContentList, row),
                             controls_.chapter_unicode_text(row),
                             empty ? empty_outcome(controls_.row_report(row)) : kChapterWhole,
                             now()});
}

HeldChapterText StoreHooks::held_chapters() {
  // The flush lets the reader opened below see records still queued in the writer.
  writer_.flush();
  StoreStatus status;
  std::unique_ptr<BookStore> reader = BookStore::open(path_, &status);
  auto texts = std::make_shared<std::unordered_map<std::string, std::string>>();
  auto unicode_texts = std::make_shared<std::unordered_map<std::string, std::string>>();
  // When the store cannot be opened, the lookup stays empty and every chapter is fetched.
  if (reader != nullptr) {
    *texts = reader->held_chapters(controls_.edit_text(EditBox::kCatalogueAddress), &status,
                                   unicode_texts.get());
  }
  return [this, texts, unicode_texts](int32_t chapter, const std::string& address,
                                      std::string* text, std::string* unicode) {
    auto found = texts->find(address);
    if (found == texts->end()) return false;
    // Moved out: the rows hold the book's texts, the lookup gives up its copy
    // as they go in.
    *text = std::move(found->second);
    texts->erase(found);
    if (auto kept = unicode_texts->find(address); kept != unicode_texts->end()) {
      *unicode = std::move(kept->second);
      unicode_texts->erase(kept);
    }
    // Chapters are numbered from 1: chapter 1 marks row 0. The lambda captures this, so the hooks
    // must outlive it.
    held_rows_[static_cast<size_t>(chapter - 1)] = 1;
    return true;
  };
}

void StoreHooks::close() { writer_.close(); }
