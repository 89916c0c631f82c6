#include "store/store_schema.h"

#include <sqlite3.h>

#include <string>

namespace {

// Texts that a row of the window holds are GBK bytes, so they are blobs; the
// book and chapter addresses are blobs too, compared byte for byte. A chapter
// with a NULL text has been listed by its catalogue but has not arrived.
// Positions are the chapter's 0-based place in the catalogue's current
// listing; NULL once the catalogue no longer lists it.
constexpr SchemaStep kSteps[] = {
    {1,
     "CREATE TABLE books("
     "  id INTEGER PRIMARY KEY,"
     "  address BLOB NOT NULL UNIQUE,"
     "  title BLOB NOT NULL DEFAULT x'',"
     "  last_matched INTEGER);"
     "CREATE TABLE chapters("
     "  id INTEGER PRIMARY KEY,"
     "  book INTEGER NOT NULL REFERENCES books(id) ON DELETE CASCADE,"
     "  position INTEGER,"
     "  address BLOB NOT NULL,"
     "  text BLOB,"
     "  fetched INTEGER,"
     "  outcome INTEGER,"
     "  UNIQUE(book, address));"},
    // The page's text before its conversion to GBK, for exports that keep
    // what GBK cannot hold.
    {2, "ALTER TABLE chapters ADD COLUMN source_text BLOB;"},
};

}  // namespace

std::span<const SchemaStep> schema_steps() { return kSteps; }

int current_schema_version() { return kSteps[std::size(kSteps) - 1].version; }

SchemaResult migrate_schema(Database& db, int* found, int* code) {
  *found = static_cast<int>(db.query_int("PRAGMA user_version", 0, code));
  if (*code != SQLITE_OK) return SchemaResult::kFailed;
  if (*found > current_schema_version()) return SchemaResult::kNewer;
  // Even a file already current takes the write lock once: a store that
  // another program keeps locked is found out now, not at the first batch.
  *code = db.exec("BEGIN IMMEDIATE");
  if (*code != SQLITE_OK) return SchemaResult::kFailed;
  // Read again under the lock: another program may have migrated meanwhile.
  int version = static_cast<int>(db.query_int("PRAGMA user_version", 0, code));
  if (*code == SQLITE_OK && version > current_schema_version()) {
    db.exec("ROLLBACK");
    *found = version;
    return SchemaResult::kNewer;
  }
  for (const SchemaStep& step : kSteps) {
    if (*code != SQLITE_OK) break;
    if (step.version <= version) continue;
    *code = db.exec(step.sql);
    if (*code == SQLITE_OK) {
      const std::string set_version = "PRAGMA user_version = " + std::to_string(step.version);
      *code = db.exec(set_version.c_str());
      version = step.version;
    }
  }
  if (*code == SQLITE_OK) *code = db.exec("COMMIT");
  if (*code != SQLITE_OK) {
    db.exec("ROLLBACK");
    return SchemaResult::kFailed;
  }
  return SchemaResult::kCurrent;
}
