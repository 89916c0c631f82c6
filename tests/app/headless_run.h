// Pieces of the headless runs in the app's tests: a FILE that stands for
// stdout or stderr and is read back, and the options that collect a
// ServedBook with its own patterns.
#ifndef NOVEL_TESTS_APP_HEADLESS_RUN_H_
#define NOVEL_TESTS_APP_HEADLESS_RUN_H_

#include <cstdio>
#include <string>

#include "app/headless.h"
#include "app/served_book.h"

// A FILE the run writes to and the test reads back.
class Capture {
 public:
  Capture() : file_(std::tmpfile()) {}
  ~Capture() { std::fclose(file_); }
  Capture(const Capture&) = delete;
  Capture& operator=(const Capture&) = delete;

  FILE* file() { return file_; }
  std::string text() {
    std::fflush(file_);
    std::rewind(file_);
    std::string text;
    char buffer[4096];
    for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, file_)) > 0;) text.append(buffer, n);
    return text;
  }

 private:
  FILE* file_;
};

// Quiet options that collect `book` with `threads` threads and its patterns.
inline HeadlessOptions options_for(const ServedBook& book, int threads) {
  HeadlessOptions options;
  options.address = book.catalogue();
  options.threads = threads;
  options.match_pattern = book.match_pattern();
  options.filter_pattern = book.filter_pattern();
  options.quiet = true;
  return options;
}

#endif  // NOVEL_TESTS_APP_HEADLESS_RUN_H_
