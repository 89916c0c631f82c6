// Which book each exported file in a directory holds. An export never
// replaces another book's file that happens to carry the same title: a small
// ledger in the export directory (kExportLedgerName, an INI file kept through
// QSettings) records, for every file an export wrote, the catalogue address
// of its book. The exported files themselves stay exactly the bytes the
// export writes; the ledger travels with the directory, so a folder of books
// copied elsewhere keeps telling them apart.
//
// Used by the export (text_export.h) in both front ends. Safe from any
// thread; QSettings locks the ledger while it reads or writes it, so exports
// from two processes into one directory each see the other's records.
#ifndef NOVEL_APP_EXPORTED_BOOKS_H_
#define NOVEL_APP_EXPORTED_BOOKS_H_

#include <string>
#include <string_view>

inline constexpr char kExportLedgerName[] = ".novel-collector-exports.ini";

struct ExportTarget {
  std::string path;  // where the export writes (UTF-8)
  // Another book's file that has the name the export would have taken, kept
  // as it was; empty when there is none.
  std::string kept_path;
};

// The file in `directory` for the book at `catalogue_address` (GBK), named
// `name` (UTF-8, safe as a file name) plus `extension` (".txt"): that name
// when no file has it, when the file is empty or when the ledger says it
// holds this book; otherwise the first of "name（2）", "name（3）", ... that
// is free in the same way. A file the ledger knows nothing of counts as
// another book's. With `overwrite` the plain name is taken whatever holds it.
// An empty path when every numbered name is taken too.
ExportTarget choose_export_target(const std::string& directory, const std::string& name,
                                  const std::string& extension, std::string_view catalogue_address,
                                  bool overwrite);

// Records in the ledger beside `path` that the file holds the book at
// `catalogue_address`. False when the ledger could not be written.
bool record_exported_book(const std::string& path, std::string_view catalogue_address);

#endif  // NOVEL_APP_EXPORTED_BOOKS_H_
