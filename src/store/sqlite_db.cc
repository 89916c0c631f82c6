/*
 * Wraps one SQLite connection (Database) and its prepared statements (Statement) as move-only
 * owners of the raw handles. A moved-from owner holds null, so its destructor and close() do
 * nothing to the handle it gave away. A statement is used as prepare, bind, step until
 * SQLITE_DONE, then reset before the next run; it must be finalized before its Database closes.
 */
#include "store/sqlite_db.h"

#include <sqlite3.h>

#include <utility>

Database::~Database() { close(); }

Database::Database(Database&& other) noexcept
    : db_(std::exchange(other.db_, nullptr)), open_error_(std::move(other.open_error_)) {}

// The old connection is closed before the other's is taken, so no handle is left open without an
// owner.
Database& Database::operator=(Database&& other) noexcept {
  if (this != &other) {
    close();
    db_ = std::exchange(other.db_, nullptr);
    open_error_ = std::move(other.open_error_);
  }
  return *this;
}

// Any open connection is closed first, so a failed open leaves the Database closed.
int Database::open(const std::string& path, std::chrono::milliseconds busy_timeout) {
  close();
  sqlite3* db = nullptr;
  const int code = sqlite3_open_v2(
      path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
  if (code != SQLITE_OK) {
    // SQLite may hand back a handle even on failure; its message is kept before that handle is
    // closed.
    open_error_ = db != nullptr ? sqlite3_errmsg(db) : sqlite3_errstr(code);
    sqlite3_close_v2(db);
    return code;
  }
  db_ = db;
  // Keeps results to the primary codes, so callers can compare them against values such as
  // SQLITE_BUSY.
  sqlite3_extended_result_codes(db_, 0);
  sqlite3_busy_timeout(db_, static_cast<int>(busy_timeout.count()));
  return SQLITE_OK;
}

void Database::close() {
  if (db_ == nullptr) return;
  sqlite3_close_v2(db_);
  db_ = nullptr;
}

int Database::exec(const char* sql) { return sqlite3_exec(db_, sql, nullptr, nullptr, nullptr); }

// A query that gives no row still reports SQLITE_OK and returns `fallback`; a failed prepare or
// step returns `fallback` with that error code.
int64_t Database::query_int(const char* sql, int64_t fallback, int* code) {
  Statement statement;
  int result = statement.prepare(*this, sql);
  int64_t value = fallback;
  if (result == SQLITE_OK) {
    result = statement.step();
    if (result == SQLITE_ROW) {
      value = statement.column_int(0);
      result = SQLITE_OK;
    } else if (result == SQLITE_DONE) {
      result = SQLITE_OK;
    }
  }
  if (code != nullptr) *code = result;
  return value;
}

// Once closed, this falls back to the message kept from the last failed open().
std::string Database::error() const { return db_ != nullptr ? sqlite3_errmsg(db_) : open_error_; }

Statement::~Statement() { sqlite3_finalize(stmt_); }

Statement::Statement(Statement&& other) noexcept : stmt_(std::exchange(other.stmt_, nullptr)) {}

Statement& Statement::operator=(Statement&& other) noexcept {
  if (this != &other) {
    sqlite3_finalize(stmt_);
    stmt_ = std::exchange(other.stmt_, nullptr);
  }
  return *this;
}

// Persistent preparation suits statements that are kept and run many times.
int Statement::prepare(Database& db, std::string_view sql) {
  sqlite3_finalize(stmt_);
  stmt_ = nullptr;
  return sqlite3_prepare_v3(db.handle(), sql.data(), static_cast<int>(sql.size()),
                            SQLITE_PREPARE_PERSISTENT, &stmt_, nullptr);
}

void Statement::bind_int(int index, int64_t value) { sqlite3_bind_int64(stmt_, index, value); }

void Statement::bind_blob(int index, std::string_view bytes) {
  // An empty blob is bound as zero bytes, not as NULL: only a missing value is NULL.
  sqlite3_bind_blob64(stmt_, index, bytes.empty() ? "" : bytes.data(), bytes.size(), SQLITE_STATIC);
}

void Statement::bind_null(int index) { sqlite3_bind_null(stmt_, index); }

int Statement::step() { return sqlite3_step(stmt_); }

// Clearing the bindings means a parameter not bound on the next run is NULL, not the previous
// value.
void Statement::reset() {
  sqlite3_reset(stmt_);
  sqlite3_clear_bindings(stmt_);
}

int64_t Statement::column_int(int index) { return sqlite3_column_int64(stmt_, index); }

std::string_view Statement::column_blob(int index) {
  const void* bytes = sqlite3_column_blob(stmt_, index);
  const int size = sqlite3_column_bytes(stmt_, index);
  // NULL and a zero-length blob both give an empty view; column_is_null() tells them apart.
  if (bytes == nullptr || size <= 0) return {};
  return std::string_view(static_cast<const char*>(bytes), static_cast<size_t>(size));
}

bool Statement::column_is_null(int index) {
  return sqlite3_column_type(stmt_, index) == SQLITE_NULL;
}
