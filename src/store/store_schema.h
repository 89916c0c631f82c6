// The book store's tables and how a file of an older layout is brought up to
// date. The layout's version lives in the file's PRAGMA user_version: 0 for
// a new file, then one step per version. Used by BookStore when it opens a
// file; not for concurrent use on one Database.
#ifndef NOVEL_STORE_STORE_SCHEMA_H_
#define NOVEL_STORE_STORE_SCHEMA_H_

#include <span>
#include <string>

#include "store/sqlite_db.h"

// One step of the layout: the statements that take a file from version - 1
// to `version`.
struct SchemaStep {
  int version;
  const char* sql;
};

// Every step, oldest first; the last one's version is the current layout.
std::span<const SchemaStep> schema_steps();
int current_schema_version();

enum class SchemaResult {
  kCurrent,  // the file has (now) the current layout
  kNewer,    // written by a later program: left untouched
  kFailed,   // a statement failed; `*code` and the connection say why
};

// Brings the file behind `db` to the current layout in one transaction that
// holds the write lock, so two programs opening a new file at once cannot
// both create it. `*found` receives the version the file had.
SchemaResult migrate_schema(Database& db, int* found, int* code);

#endif  // NOVEL_STORE_STORE_SCHEMA_H_
