/*
 * Learns which lines recur across a sample of chapter texts and then cuts them from texts. Each
 * learn counts every distinct trimmed line of one sample place once. Once every place has been
 * learnt, or settle is called, lines reaching the share become fixed. Until then cut changes
 * nothing. A mutex guards the counts, so learners and cutters may run on several threads.
 */
#include "scrape/repeated_lines.h"

#include <algorithm>
#include <cmath>
#include <unordered_set>

namespace {

// The line as the table keys it: white space (ASCII and U+3000) trimmed at
// both ends.
std::string line_key(std::string_view line) {
  constexpr std::string_view kWideSpace = "\u3000";
  // Trimming repeats until a pass removes nothing, so mixed runs such as a space, a wide space,
  // then a tab are removed entirely. LF never appears here because for_each_line leaves it out.
  for (bool trimmed = false; !trimmed;) {
    trimmed = true;
    while (!line.empty() && (line.front() == ' ' || line.front() == '\t' || line.front() == '\r')) {
      line.remove_prefix(1);
      trimmed = false;
    }
    while (!line.empty() && (line.back() == ' ' || line.back() == '\t' || line.back() == '\r')) {
      line.remove_suffix(1);
      trimmed = false;
    }
    if (line.substr(0, kWideSpace.size()) == kWideSpace) {
      line.remove_prefix(kWideSpace.size());
      trimmed = false;
    }
    if (line.size() >= kWideSpace.size() &&
        line.substr(line.size() - kWideSpace.size()) == kWideSpace) {
      line.remove_suffix(kWideSpace.size());
      trimmed = false;
    }
  }
  return std::string(line);
}

// Dialogue: a line that opens or closes a quotation.
bool is_dialogue(std::string_view key) {
  // Checks opening marks at the start and closing marks at the end, so a quoted line never counts
  // as repeated, however common it is.
  for (const std::string_view mark : {"\u201c", "\u300c", "\u300e"}) {
    if (key.substr(0, mark.size()) == mark) return true;
  }
  for (const std::string_view mark : {"\u201d", "\u300d", "\u300f"}) {
    if (key.size() >= mark.size() && key.substr(key.size() - mark.size()) == mark) return true;
  }
  return false;
}

// Calls `visit` with each line of `text` and where it ends (past its LF).
template <typename Visit>
void for_each_line(std::string_view text, Visit visit) {
  size_t start = 0;
  while (start < text.size()) {
    const size_t newline = text.find('\n', start);
    const size_t end = newline == std::string_view::npos ? text.size() : newline + 1;
    // The line passed to visit excludes its LF, but end includes it. A last line without a LF ends
    // at the text's end, and empty text visits nothing.
    visit(text.substr(start, (newline == std::string_view::npos ? text.size() : newline) - start),
          start, end);
    start = end;
  }
}

}  // namespace

// A zero sample is raised to 1, so settling always needs at least one learnt place.
RepeatedLines::RepeatedLines(size_t sample, double share)
    : sample_(std::max<size_t>(sample, 1)), share_(share), learned_(sample_, false) {}

bool RepeatedLines::learn(size_t place, std::string_view text) {
  // Keys are collected in a set before the lock is taken, so a line that recurs within one chapter
  // counts only once for that chapter.
  std::unordered_set<std::string> keys;
  for_each_line(text, [&](std::string_view line, size_t, size_t) {
    std::string key = line_key(line);
    if (!key.empty() && !is_dialogue(key)) keys.insert(std::move(key));
  });
  MutexLock lock(mutex_);
  if (settled_) return true;
  // A place outside the sample, or one already learnt, is ignored and returns false, so a retried
  // chapter cannot be counted twice.
  if (place >= sample_ || learned_[place]) return false;
  learned_[place] = true;
  ++learned_count_;
  for (const std::string& key : keys) ++counts_[key];
  if (learned_count_ == sample_) settle_locked();
  return settled_;
}

void RepeatedLines::settle() {
  MutexLock lock(mutex_);
  if (!settled_) settle_locked();
}

bool RepeatedLines::settled() const {
  MutexLock lock(mutex_);
  return settled_;
}

void RepeatedLines::settle_locked() {
  // A line must appear in at least 2 chapters. For example, sample 10 and share 0.5 need 5. The
  // small subtraction keeps a product that floating point rounds just above a whole number from
  // rounding up. An early settle uses the places learnt so far.
  const double needed =
      std::max(2.0, std::ceil(share_ * static_cast<double>(learned_count_) - 1e-9));
  for (const auto& [key, count] : counts_) {
    if (static_cast<double>(count) >= needed) repeated_.emplace(key, count);
  }
  // Counts are dropped once settled, since only repeated_ is read after this.
  counts_.clear();
  settled_ = true;
}

bool RepeatedLines::cut(std::string& text) const {
  MutexLock lock(mutex_);
  // Before settling the text is left as it is and false tells the caller so.
  if (!settled_) return false;
  if (repeated_.empty()) return true;
  // The lines are listed first and judged here, where the lock analysis
  // sees the lock held (it cannot look into a lambda).
  struct Line {
    std::string_view text;
    size_t start;
    size_t end;
  };
  std::vector<Line> lines;
  for_each_line(text, [&](std::string_view line, size_t start, size_t end) {
    lines.push_back({line, start, end});
  });
  std::string kept;
  kept.reserve(text.size());
  for (const Line& line : lines) {
    // A dropped line takes its LF with it, so no blank line is left in its place.
    if (repeated_.count(line_key(line.text)) == 0)
      kept.append(text, line.start, line.end - line.start);
  }
  text = std::move(kept);
  return true;
}

std::vector<std::string> RepeatedLines::lines() const {
  MutexLock lock(mutex_);
  std::vector<std::string> found;
  // Empty until settling fills repeated_. The keys are sorted because the set has no order.
  for (const auto& [key, count] : repeated_) found.push_back(key);
  std::sort(found.begin(), found.end());
  return found;
}
