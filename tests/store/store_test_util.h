// Shared pieces of the store's tests: a raw SQLite connection to look at a
// store from outside, and record makers, beside the scratch directory and
// file helpers of test_util.h.
#ifndef NOVEL_TESTS_STORE_STORE_TEST_UTIL_H_
#define NOVEL_TESTS_STORE_STORE_TEST_UTIL_H_

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cstdint>
#include <string>

#include "store/book_store.h"
#include "test_util.h"

// A connection of the test's own to a store file.
class RawDb {
 public:
  explicit RawDb(const std::string& path) {
    EXPECT_EQ(sqlite3_open(path.c_str(), &db_), SQLITE_OK);
  }
  ~RawDb() { sqlite3_close(db_); }
  int exec(const std::string& sql) {
    return sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, nullptr);
  }
  int64_t number(const std::string& sql) {
    sqlite3_stmt* statement = nullptr;
    int64_t value = -1;
    if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &statement, nullptr) == SQLITE_OK &&
        sqlite3_step(statement) == SQLITE_ROW) {
      value = sqlite3_column_int64(statement, 0);
    }
    sqlite3_finalize(statement);
    return value;
  }

 private:
  sqlite3* db_ = nullptr;
};

inline constexpr char kBook[] = "http://book.test/info/7";

inline ChapterArrived arrived(const std::string& address, const std::string& text,
                              int outcome = kChapterWhole, int position = 0) {
  return ChapterArrived{kBook, position, address, text, {}, outcome, 1700000000};
}

#endif  // NOVEL_TESTS_STORE_STORE_TEST_UTIL_H_
