// The lines a book's pages repeat around its chapters (nav bars such as
// 上一章 目录 下一章 加入书签, ads, "remember our domain" lines), learned from
// the book's own chapters and cut from all of them.
//
// The table is learned from the first `sample` chapters of the list (by
// their place in it, not by the order they arrive in, so that the same book
// always learns the same table). A line is repeated when it stands in at
// least `share` of the sampled chapters and in at least two, white space at
// its ends aside. Lines are compared whole: taking digits as alike would
// also make "第1章" and "第2章" one line and cut a book's bare title lines.
// Lines that open or close a quotation (dialogue such as “嗯。”) are never
// cut, nor are empty lines.
//
// The first chapters: until the sample is complete (or settle() says that no
// more of it will come), cut() refuses and the caller keeps those chapters
// as they are, to cut them once the table is settled; a collection goes
// back over its first chapters then, or, for chapters already stored, in
// one pass at its end. After that the table no longer changes, and every
// chapter of the book is cut by the same table.
//
// Texts are UTF-8 with lines ended by LF or CR LF. Safe to use from any
// thread.
#ifndef NOVEL_SCRAPE_REPEATED_LINES_H_
#define NOVEL_SCRAPE_REPEATED_LINES_H_

#include <cstddef>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/mutex.h"
#include "platform/thread_annotations.h"

class RepeatedLines {
 public:
  static constexpr size_t kDefaultSample = 12;
  static constexpr double kDefaultShare = 0.6;

  explicit RepeatedLines(size_t sample = kDefaultSample, double share = kDefaultShare);
  RepeatedLines(const RepeatedLines&) = delete;
  RepeatedLines& operator=(const RepeatedLines&) = delete;

  // Learns the lines of the chapter at `place` in the list (from 0); a place
  // outside the sample, or learned before, is left alone. True when the
  // table is settled by it or was before.
  bool learn(size_t place, std::string_view text);
  // Settles the table with what was learned: the book has fewer chapters
  // than the sample, or some of them failed.
  void settle();
  bool settled() const;

  // `text` without its repeated lines; false, and `text` as it was, while
  // the table is not settled.
  bool cut(std::string& text) const;
  // The repeated lines, trimmed, for a suggested rule.
  std::vector<std::string> lines() const;

 private:
  void settle_locked() REQUIRES(mutex_);

  const size_t sample_;
  const double share_;
  mutable Mutex mutex_;
  std::vector<bool> learned_ GUARDED_BY(mutex_);
  size_t learned_count_ GUARDED_BY(mutex_) = 0;
  // Each line's number of sampled chapters that hold it.
  std::unordered_map<std::string, size_t> counts_ GUARDED_BY(mutex_);
  std::unordered_map<std::string, size_t> repeated_ GUARDED_BY(mutex_);
  bool settled_ GUARDED_BY(mutex_) = false;
};

#endif  // NOVEL_SCRAPE_REPEATED_LINES_H_
