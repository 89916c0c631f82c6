// Reading one book-source object into a BookSource: which fields are
// carried, which are read past, and why a source cannot be used. Used by the
// importer (book_source.h) for each object of a file. Pure; safe from any
// thread.
#ifndef NOVEL_RULES_BOOK_SOURCE_READER_H_
#define NOVEL_RULES_BOOK_SOURCE_READER_H_

#include <nlohmann/json.hpp>

#include <set>
#include <string>

#include "rules/book_source.h"

struct BookSourceRead {
  bool usable = false;
  BookSource source;
  std::string reason;  // when not usable: the group it is reported under
  std::string detail;  // and what exactly, naming the field
};

// Reads `object` (from `file`), adding the names of the fields it reads past
// to `ignored`.
BookSourceRead read_book_source(const nlohmann::json& object, const std::string& file,
                                std::set<std::string>* ignored);

// The host of a bookSourceUrl ("https://www.mozhou.example:8080/#x" gives
// "www.mozhou.example"), or empty when it names none.
std::string book_source_host(std::string_view url);

#endif  // NOVEL_RULES_BOOK_SOURCE_READER_H_
