// A thin hold on SQLite for the book store: one connection and its prepared
// statements as move-only owners that report how a call went by SQLite's
// result code (SQLITE_OK, SQLITE_ROW, SQLITE_DONE, or an error).
//
// A Database and the Statements made on it belong to one thread at a time.
#ifndef NOVEL_STORE_SQLITE_DB_H_
#define NOVEL_STORE_SQLITE_DB_H_

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

struct sqlite3;
struct sqlite3_stmt;

class Database {
 public:
  Database() = default;
  ~Database();
  Database(Database&& other) noexcept;
  Database& operator=(Database&& other) noexcept;
  Database(const Database&) = delete;
  Database& operator=(const Database&) = delete;

  // Opens (creating when missing) the file at `path`; a lock held by another
  // connection is waited for up to `busy_timeout` before a call gives up with
  // SQLITE_BUSY. On failure the Database stays closed and error() says why.
  int open(const std::string& path, std::chrono::milliseconds busy_timeout);
  void close();

  // Runs one or more statements that return no rows.
  int exec(const char* sql);
  // The first column of the first row of `sql`, or `fallback` when it gives
  // no row; `*code` (when given) receives the result.
  int64_t query_int(const char* sql, int64_t fallback, int* code = nullptr);
  // The message of the connection's last failure.
  std::string error() const;

  sqlite3* handle() { return db_; }

 private:
  sqlite3* db_ = nullptr;
  std::string open_error_;
};

class Statement {
 public:
  Statement() = default;
  ~Statement();
  Statement(Statement&& other) noexcept;
  Statement& operator=(Statement&& other) noexcept;
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;

  int prepare(Database& db, std::string_view sql);

  // Parameters count from 1. The bytes of a blob must live until the next
  // reset() or step() that returns SQLITE_DONE.
  void bind_int(int index, int64_t value);
  void bind_blob(int index, std::string_view bytes);
  void bind_null(int index);

  int step();
  // Makes the statement ready to run again, without bindings.
  void reset();

  // Columns count from 0; valid until the next step() or reset().
  int64_t column_int(int index);
  std::string_view column_blob(int index);
  bool column_is_null(int index);

 private:
  sqlite3_stmt* stmt_ = nullptr;
};

#endif  // NOVEL_STORE_SQLITE_DB_H_
