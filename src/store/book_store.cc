/*
 * Keeps books and their chapters in an SQLite file. open() creates the file's directory, opens the
 * connection, sets a damaged file aside and starts a new one, and prepares the statements that
 * every write reuses. write() runs a batch of records in one immediate transaction: each record
 * first finds its book's id through a cache of ids by book key, then is written by the statement
 * its kind needs. held_chapters() and list_books() read back what was stored, and fault_of() turns
 * each failing result code into a StoreStatus.
 */
#include "store/book_store.h"

#include <sqlite3.h>

#include <ctime>
#include <filesystem>
#include <system_error>
#include <utility>

#include "store/store_schema.h"

namespace {

namespace fs = std::filesystem;

// These two SQLite codes mean the file's content is not a usable database; only these lead to
// setting the file aside.
bool is_damage(int code) { return code == SQLITE_CORRUPT || code == SQLITE_NOTADB; }

// `path` + ".corrupt-YYYYmmdd-HHMMSS", with a counter when that name is taken.
std::string aside_name(const std::string& path) {
  // The stamp is local time; a second set-aside within the same second gets "-2" after the stamp,
  // a third "-3".
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local);
  std::string name = path + ".corrupt-" + stamp;
  std::error_code ignored;
  // An error while checking reads as a free name, which ends the loop.
  for (int n = 2; fs::exists(name, ignored); ++n) {
    name = path + ".corrupt-" + stamp + "-" + std::to_string(n);
  }
  return name;
}

// Renames the damaged file and its companions; false when the file itself
// could not be moved. Nothing is deleted.
bool set_aside(const std::string& path, std::string* aside) {
  *aside = aside_name(path);
  std::error_code error;
  // Only a failed rename of the main file stops the set-aside; the -wal and -shm files follow it
  // under the new name plus their suffix, and their failures are ignored.
  fs::rename(path, *aside, error);
  if (error) return false;
  for (const char* companion : {"-wal", "-shm"}) {
    std::error_code ignored;
    if (fs::exists(path + companion, ignored))
      fs::rename(path + companion, *aside + companion, ignored);
  }
  return true;
}

// kDamaged leaves the status unfilled and the connection closed, so open() can set the file aside
// and try once more.
enum class Opening { kOpen, kDamaged, kFailed };

// Opens the connection and brings the layout up to date; on failure fills
// `*status` (except for damage, which the caller handles).
Opening open_connection(const std::string& path, std::chrono::milliseconds busy_timeout,
                        Database* db, StoreStatus* status) {
  // Each failure path records its fault and closes the connection, so the caller's Database is
  // left closed.
  auto fail = [&](StoreFault fault, std::string reason) {
    *status = StoreStatus{fault, std::move(reason)};
    db->close();
    return Opening::kFailed;
  };
  int code = db->open(path, busy_timeout);
  if (code != SQLITE_OK)
    return fail(StoreFault::kCannotOpen, "cannot open " + path + ": " + db->error());

  // A file of a later version is read and nothing more: not even its
  // journal mode changes.
  int found = static_cast<int>(db->query_int("PRAGMA user_version", 0, &code));
  SchemaResult schema = SchemaResult::kFailed;
  // A failed read of user_version leaves schema at kFailed with `code` set, which falls through to
  // the damage and lock checks below.
  if (code == SQLITE_OK && found > current_schema_version()) schema = SchemaResult::kNewer;
  if (code == SQLITE_OK && schema != SchemaResult::kNewer) {
    code = db->exec("PRAGMA journal_mode = WAL");
    if (code == SQLITE_OK) code = db->exec("PRAGMA synchronous = NORMAL; PRAGMA foreign_keys = ON");
    // migrate_schema can also answer kNewer; the message below then reports `found` as the
    // migration left it.
    if (code == SQLITE_OK) schema = migrate_schema(*db, &found, &code);
  }
  if (schema == SchemaResult::kNewer) {
    return fail(StoreFault::kNewerSchema,
                path + " was written by a later version of the program (layout " +
                    std::to_string(found) + ", this one knows up to " +
                    std::to_string(current_schema_version()) + "); it is left as it is");
  }
  // The tables themselves are read once, so that damage behind a sound
  // header shows now rather than at the first batch.
  if (code == SQLITE_OK) db->query_int("SELECT count(*) FROM books", 0, &code);
  // Order matters: damage goes back without a status, then busy or locked, and anything else is a
  // plain failure to open.
  if (code == SQLITE_OK) return Opening::kOpen;
  if (is_damage(code)) {
    db->close();
    return Opening::kDamaged;
  }
  if (code == SQLITE_BUSY || code == SQLITE_LOCKED) {
    return fail(StoreFault::kLocked, path + " is locked by another program");
  }
  return fail(StoreFault::kCannotOpen, "cannot use " + path + ": " + db->error());
}

}  // namespace

// Drops the fragment, so "a/b#x" and "a/b" are one book; with no '#', find gives npos and substr
// keeps the whole address.
std::string book_key(std::string_view catalogue_address) {
  return std::string(catalogue_address.substr(0, catalogue_address.find('#')));
}

std::unique_ptr<BookStore> BookStore::open(const std::string& path, StoreStatus* status,
                                           std::chrono::milliseconds busy_timeout) {
  *status = StoreStatus{};
  if (path.empty()) {
    *status =
        StoreStatus{StoreFault::kCannotOpen, "no directory for the book store (HOME is not set)"};
    return nullptr;
  }
  std::error_code error;
  const fs::path directory = fs::path(path).parent_path();
  // A bare file name has no parent, so nothing is created; an existing directory is no error.
  if (!directory.empty()) fs::create_directories(directory, error);
  if (error) {
    *status = StoreStatus{StoreFault::kCannotOpen,
                          "cannot create " + directory.string() + ": " + error.message()};
    return nullptr;
  }

  Database db;
  Opening opening = open_connection(path, busy_timeout, &db, status);
  // Damage gets one retry on a fresh file; the status then reports the set-aside even though the
  // store opened, so the caller still learns of it.
  if (opening == Opening::kDamaged) {
    std::string aside;
    if (!set_aside(path, &aside)) {
      *status = StoreStatus{StoreFault::kCorrupt,
                            path + " is damaged and could not be set aside; the store is off"};
      return nullptr;
    }
    opening = open_connection(path, busy_timeout, &db, status);
    if (opening != Opening::kOpen) {
      // A new file found damaged again gets its own message; other failures keep the one
      // open_connection wrote.
      if (opening == Opening::kDamaged)
        *status = StoreStatus{StoreFault::kCannotOpen, "cannot start a new " + path};
      return nullptr;
    }
    *status = StoreStatus{StoreFault::kCorrupt, path + " was damaged; it was set aside as " +
                                                    aside + " and a new store started"};
  }
  // A first attempt that failed without damage ends here, its status already filled by
  // open_connection.
  if (opening != Opening::kOpen) return nullptr;

  std::unique_ptr<BookStore> store(new BookStore(path, std::move(db)));
  Database& connection = store->db_;
  // The no-op update makes RETURNING give the id of an existing row as well as a new one; DO
  // NOTHING would return no row for an existing address.
  int code = store->insert_book_.prepare(
      connection,
      "INSERT INTO books(address) VALUES(?1) ON CONFLICT(address) DO UPDATE SET "
      "address = excluded.address RETURNING id");
  if (code == SQLITE_OK) {
    code = store->match_book_.prepare(
        connection, "UPDATE books SET title = ?2, last_matched = ?3 WHERE id = ?1");
  }
  if (code == SQLITE_OK) {
    code = store->chapter_positions_.prepare(
        connection, "SELECT address, position FROM chapters WHERE book = ?1");
  }
  if (code == SQLITE_OK) {
    code = store->set_position_.prepare(
        connection, "UPDATE chapters SET position = ?3 WHERE book = ?1 AND address = ?2");
  }
  if (code == SQLITE_OK) {
    code = store->list_chapter_.prepare(
        connection, "INSERT INTO chapters(book, address, position) VALUES(?1, ?2, ?3)");
  }
  // Outcome 0 marks a chapter that arrived with text; an arrival with another outcome updates only
  // a row whose outcome is not 0, and IS NOT also matches the NULL outcome of a row that was only
  // listed.
  if (code == SQLITE_OK) {
    // An empty chapter replaces only an empty or missing one.
    code = store->arrive_chapter_.prepare(
        connection,
        "INSERT INTO chapters(book, position, address, text, source_text, fetched, outcome) "
        "VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7) ON CONFLICT(book, address) DO UPDATE SET "
        "text = excluded.text, source_text = excluded.source_text, fetched = excluded.fetched, "
        "outcome = excluded.outcome WHERE excluded.outcome = 0 OR chapters.outcome IS NOT 0");
  }
  // One failed prepare is enough to refuse the whole store.
  if (code != SQLITE_OK) {
    *status =
        StoreStatus{StoreFault::kCannotOpen, "cannot use " + path + ": " + connection.error()};
    return nullptr;
  }
  return store;
}

// db_.error() gives the connection's latest message, so this must run before anything else uses
// the connection, as write() does before ROLLBACK. Any code not named here reads as a write
// failure.
StoreStatus BookStore::fault_of(int code, std::string_view doing) {
  StoreFault fault = StoreFault::kWriteFailed;
  if (code == SQLITE_FULL) fault = StoreFault::kDiskFull;
  if (code == SQLITE_BUSY || code == SQLITE_LOCKED) fault = StoreFault::kLocked;
  if (is_damage(code)) fault = StoreFault::kCorrupt;
  return StoreStatus{fault, std::string(doing) + " " + path_ + " failed: " + db_.error()};
}

// Ids are cached by book key; write() clears the cache when a transaction rolls back, since a book
// inserted in it no longer exists.
int BookStore::book_id(const std::string& book, int64_t* id) {
  const std::string key = book_key(book);
  if (auto found = book_ids_.find(key); found != book_ids_.end()) {
    *id = found->second;
    return SQLITE_OK;
  }
  insert_book_.bind_blob(1, key);
  int code = insert_book_.step();
  // RETURNING yields one row; a step that yields none passes its code, even SQLITE_DONE, back as
  // the failure.
  if (code == SQLITE_ROW) {
    *id = insert_book_.column_int(0);
    book_ids_.emplace(key, *id);
    code = SQLITE_OK;
  }
  // Reset on every path, so the statement can run again on the next call.
  insert_book_.reset();
  return code;
}

int BookStore::write_one(const StoreRecord& record) {
  // Steps a bound statement once and resets it, turning SQLITE_DONE into SQLITE_OK for the
  // callers' loops.
  auto run = [](Statement& statement) {
    const int code = statement.step();
    statement.reset();
    return code == SQLITE_DONE ? SQLITE_OK : code;
  };
  int64_t id = 0;
  // Every record kind carries a book address, so the id is found the same way for each.
  int code = std::visit([&](const auto& r) { return book_id(r.book, &id); }, record);
  if (code != SQLITE_OK) return code;

  if (const auto* matched = std::get_if<BookMatched>(&record)) {
    match_book_.bind_int(1, id);
    match_book_.bind_blob(2, matched->title);
    match_book_.bind_int(3, matched->time);
    return run(match_book_);
  }
  if (const auto* listed = std::get_if<ChaptersListed>(&record)) return list_chapters(id, *listed);
  // The record is taken as a ChapterArrived once the other two kinds are ruled out.
  const auto& arrived = std::get<ChapterArrived>(record);
  arrive_chapter_.bind_int(1, id);
  arrive_chapter_.bind_int(2, arrived.position);
  arrive_chapter_.bind_blob(3, arrived.address);
  arrive_chapter_.bind_blob(4, arrived.text);
  // An empty pre-conversion text is stored as NULL, which held_chapters leaves out.
  if (arrived.text_before_conversion.empty()) {
    arrive_chapter_.bind_null(5);
  } else {
    arrive_chapter_.bind_blob(5, arrived.text_before_conversion);
  }
  arrive_chapter_.bind_int(6, arrived.time);
  arrive_chapter_.bind_int(7, arrived.outcome);
  return run(arrive_chapter_);
}

int BookStore::list_chapters(int64_t id, const ChaptersListed& listed) {
  // Only the rows whose place changes are written: an update rewrites a
  // whole row, its text included, and a grown catalogue keeps the places of
  // all its earlier chapters.
  std::unordered_map<std::string, int64_t> places;  // -1: listed no more
  chapter_positions_.bind_int(1, id);
  int code = SQLITE_OK;
  // A step that ends in anything but SQLITE_DONE is returned as the error, after the reset.
  while ((code = chapter_positions_.step()) == SQLITE_ROW) {
    places.emplace(chapter_positions_.column_blob(0),
                   chapter_positions_.column_is_null(1) ? -1 : chapter_positions_.column_int(1));
  }
  chapter_positions_.reset();
  if (code != SQLITE_DONE) return code;

  // Binds book, address and position as ?1, ?2 and ?3, with NULL for a negative position;
  // list_chapter_ and set_position_ both take them in that order.
  auto place = [&](Statement& statement, std::string_view address, int64_t position) {
    statement.bind_int(1, id);
    statement.bind_blob(2, address);
    if (position < 0) {
      statement.bind_null(3);
    } else {
      statement.bind_int(3, position);
    }
    const int result = statement.step();
    statement.reset();
    return result == SQLITE_DONE ? SQLITE_OK : result;
  };
  // The views point into listed.addresses, which outlive the loop.
  std::unordered_map<std::string_view, bool> seen;
  code = SQLITE_OK;
  for (size_t i = 0; i < listed.addresses.size() && code == SQLITE_OK; ++i) {
    const std::string& address = listed.addresses[i];
    // A catalogue that lists a chapter twice keeps its first place.
    if (!seen.emplace(address, true).second) continue;
    // Positions are catalogue indexes, so a duplicate leaves a gap: addresses A, B, A, C give A 0,
    // B 1 and C 3.
    const auto position = static_cast<int64_t>(i);
    auto found = places.find(address);
    if (found == places.end()) {
      code = place(list_chapter_, address, position);
    } else {
      if (found->second != position) code = place(set_position_, address, position);
      // Erasing each address still listed leaves in `places` only the chapters the catalogue
      // dropped.
      places.erase(found);
    }
  }
  // Dropped chapters get a NULL position but keep their rows and texts; those already NULL (-1)
  // are not rewritten.
  for (auto it = places.begin(); it != places.end() && code == SQLITE_OK; ++it) {
    if (it->second >= 0) code = place(set_position_, it->first, -1);
  }
  return code;
}

bool BookStore::write(std::span<const StoreRecord> records, StoreStatus* status) {
  // BEGIN IMMEDIATE takes the write lock at once, so a lock held elsewhere fails here rather than
  // partway through the batch.
  int code = db_.exec("BEGIN IMMEDIATE");
  for (size_t i = 0; i < records.size() && code == SQLITE_OK; ++i) code = write_one(records[i]);
  if (code == SQLITE_OK) code = db_.exec("COMMIT");
  if (code == SQLITE_OK) {
    *status = StoreStatus{};
    return true;
  }
  *status = fault_of(code, "writing to");
  // The whole batch is undone, including the records written before the failing one.
  db_.exec("ROLLBACK");
  // Rows made in the failed transaction are gone, and with them their ids.
  book_ids_.clear();
  return false;
}

// Returns the chapters stored with outcome 0 and a text, keyed by address; the query is prepared
// anew on each call.
std::unordered_map<std::string, std::string> BookStore::held_chapters(
    std::string_view book, StoreStatus* status,
    std::unordered_map<std::string, std::string>* texts_before_conversion) {
  std::unordered_map<std::string, std::string> texts;
  Statement query;
  int code = query.prepare(db_,
                           "SELECT c.address, c.text, c.source_text FROM chapters c "
                           "JOIN books b ON c.book = b.id "
                           "WHERE b.address = ?1 AND c.outcome = 0 AND c.text IS NOT NULL");
  // The same key that writing uses, so an address with a fragment finds its book.
  const std::string key = book_key(book);
  if (code == SQLITE_OK) {
    query.bind_blob(1, key);
    while ((code = query.step()) == SQLITE_ROW) {
      texts.emplace(query.column_blob(0), query.column_blob(1));
      // A text before conversion is added only where one was stored; NULL stands for none.
      if (texts_before_conversion != nullptr && !query.column_is_null(2)) {
        texts_before_conversion->emplace(query.column_blob(0), query.column_blob(2));
      }
    }
  }
  *status = code == SQLITE_DONE ? StoreStatus{} : fault_of(code, "reading");
  return texts;
}

std::vector<StoredBook> BookStore::list_books(StoreStatus* status) {
  std::vector<StoredBook> books;
  Statement query;
  // Counts only chapters still listed (position not NULL): outcome 0 as held, any other or NULL
  // outcome as not held. `updated` is the later of the last match and the newest fetch, 0 when
  // neither exists; newest books come first, and ties go to the higher id.
  int code = query.prepare(
      db_,
      "SELECT b.address, b.title,"
      " (SELECT count(*) FROM chapters c WHERE c.book = b.id AND c.position IS NOT NULL"
      "  AND c.outcome = 0),"
      " (SELECT count(*) FROM chapters c WHERE c.book = b.id AND c.position IS NOT NULL"
      "  AND c.outcome IS NOT 0),"
      " max(coalesce(b.last_matched, 0),"
      "  coalesce((SELECT max(fetched) FROM chapters c WHERE c.book = b.id), 0)) AS updated "
      "FROM books b ORDER BY updated DESC, b.id DESC");
  if (code == SQLITE_OK) {
    while ((code = query.step()) == SQLITE_ROW) {
      // Column order follows the SELECT: address, title, the two counts, then `updated`.
      books.push_back(StoredBook{std::string(query.column_blob(0)),
                                 std::string(query.column_blob(1)),
                                 static_cast<int>(query.column_int(2)),
                                 static_cast<int>(query.column_int(3)), query.column_int(4)});
    }
  }
  *status = code == SQLITE_DONE ? StoreStatus{} : fault_of(code, "reading");
  return books;
}
