// Shared book sources: JSON files that readers pass around, each source
// describing one site with rule expressions (source_rule.h). The importer
// reads a file (an array of sources, one source, or {"sourceUrls": [...]}
// naming local files of them) and gives, for each text source it can use, a
// site rule for the host of its bookSourceUrl and the source's own rules;
// every other source is skipped with its reason. Nothing is written here:
// the caller keeps the rules and shows the report.
//
// Pure functions apart from reading files; safe from any thread.
#ifndef NOVEL_RULES_BOOK_SOURCE_H_
#define NOVEL_RULES_BOOK_SOURCE_H_

#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "rules/site_rule.h"
#include "rules/source_rule.h"

// The rule expressions a source gives, parsed.
struct BookSourceRules {
  // The book page.
  SourceRule toc_url;
  SourceRule name;
  SourceRule author;
  SourceRule intro;
  SourceRule cover_url;
  // The catalogue: chapter_list picks one element a chapter; chapter_name
  // and chapter_url are read on each.
  SourceRule chapter_list;
  SourceRule chapter_name;
  SourceRule chapter_url;
  SourceRule next_toc_url;
  // A chapter page.
  SourceRule content;
  SourceRule next_content_url;
  SourceRule replace_regex;
};

struct BookSource {
  std::string url;   // bookSourceUrl as written
  std::string name;  // bookSourceName (UTF-8)
  // hosts: the host of `url`; source: the file it came from; headers from
  // the source's header object. A '-' before chapterList stays in that rule:
  // select_source_elements gives the list already turned round.
  SiteRule site;
  BookSourceRules rules;
  // From concurrentRate: at most this many requests a second; 0 when the
  // source sets no limit.
  double requests_per_second = 0;
};

struct BookSourceImport {
  std::vector<BookSource> sources;
  // Reason -> the skipped sources' names (or the file's own problem).
  std::map<std::string, std::vector<std::string>> skipped;
  // Each file's fields that were read past, once per file.
  std::map<std::string, std::set<std::string>> ignored_fields;
  // Which of two sources for one host was kept, and the like.
  std::vector<std::string> notes;
  size_t skipped_count() const;
  // "导入 N 个书源，跳过 M 个", then one line a reason, the notes, and the
  // ignored fields of each file (UTF-8).
  std::string report() const;
};

// The sources of the file at `path`. Files over 50 MB are refused; a
// "sourceUrls" list names further local files, relative to this one's folder.
BookSourceImport import_book_source_file(const std::string& path);

// The sources of `json` (UTF-8), named `file` in the report; `directory` is
// where relative "sourceUrls" entries are looked for.
BookSourceImport import_book_sources(std::string_view json, const std::string& file,
                                     const std::string& directory);

#endif  // NOVEL_RULES_BOOK_SOURCE_H_
