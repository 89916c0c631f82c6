// The book's own texts as a reader sees them in a file's header, an EPUB's
// metadata and its description page: title, author, category, status and
// description, cleaned of what a stranger's page may put in them. Markup is
// taken out (a description's <br> and <p> become line breaks), control
// characters and noncharacters dropped, malformed UTF-8 read as U+FFFD, white
// space squeezed, and each text capped.
//
// Used by the catalogue page's metadata reader and by the TXT and EPUB
// writers, which clean again whatever reaches them. Pure functions; safe from
// any thread.
#ifndef NOVEL_EXPORT_BOOK_FIELDS_H_
#define NOVEL_EXPORT_BOOK_FIELDS_H_

#include <cstddef>
#include <string>
#include <string_view>

// Caps, in characters (code points). A description is a blurb of a few
// hundred characters; a page that sends a megabyte sends no blurb.
inline constexpr size_t kMaxBookLineCharacters = 100;
inline constexpr size_t kMaxDescriptionCharacters = 2000;

struct CleanedField {
  std::string text;  // UTF-8; empty when nothing readable was left
  bool had_markup = false;
  bool had_control_characters = false;
  bool capped = false;  // cut at its cap, with "…" after it
};

// A one-line field (title, author, category, status): line breaks and tabs
// become spaces, runs of white space one space, the ends trimmed.
CleanedField clean_book_line(std::string_view text, size_t max_characters = kMaxBookLineCharacters);

// A description: lines trimmed, empty ones dropped, joined by "\n".
CleanedField clean_book_description(std::string_view text,
                                    size_t max_characters = kMaxDescriptionCharacters);

#endif  // NOVEL_EXPORT_BOOK_FIELDS_H_
