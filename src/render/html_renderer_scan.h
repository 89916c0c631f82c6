// Quick scans of a raw page ahead of its parse, for the HTML renderer (which
// uses them to bound what gumbo is handed and to hand it less): how the
// tokenizer finds the end of a tag, of a comment and of raw text, and
// whether a page would cost the parser too much.
//
// Stateless; safe to call from any thread.
#ifndef NOVEL_RENDER_HTML_RENDERER_SCAN_H_
#define NOVEL_RENDER_HTML_RENDERER_SCAN_H_

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ascii.h"

// White space between words, inside tags and in CSS.
inline bool is_collapsible_space(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f';
}

// Calls `visit` with each word of the white-space separated `list`, in
// order, until it returns false. False when it did.
template <typename Visit>
bool for_each_word(std::string_view list, Visit visit) {
  size_t at = 0;
  while (at < list.size()) {
    while (at < list.size() && is_collapsible_space(list[at])) ++at;
    size_t end = at;
    while (end < list.size() && !is_collapsible_space(list[end])) ++end;
    if (end > at && !visit(list.substr(at, end - at))) return false;
    at = end;
  }
  return true;
}

// What ends a tag's name: white space, '/' or '>'.
inline bool is_tag_name_end(char c) { return is_collapsible_space(c) || c == '/' || c == '>'; }

// End of the run of bytes from `at` that are no collapsible space, eight at
// a time while no byte below 0x21 is near.
size_t word_end(std::string_view text, size_t at);

// Position of lower-case `sought` in `html` at or after `from`, ASCII case
// ignored, or npos. REQUIRES: `sought` starts with '<'.
size_t find_ignoring_case(std::string_view html, std::string_view sought, size_t from);

// Where an attribute stands in a tag: its name, its value without the
// quotes around it (empty, at the end of the name, when it has none), and
// its end (past a closing quote).
struct AttributeSpan {
  size_t name_begin;
  size_t name_end;
  size_t value_begin;
  size_t value_end;
  size_t end;
};

// Position just past the '>' that ends the tag whose name holds `at`, read
// as the tokenizer reads attributes: a quoted value may hold '>'. The end of
// `html` when no '>' does. With `attributes`, also lists there, in order,
// every attribute of the tag (any before stay).
size_t skip_tag(std::string_view html, size_t at, std::vector<AttributeSpan>* attributes = nullptr);

// Where the comment that opens at `at` ends: past "-->" or "--!>", or npos.
size_t comment_end(std::string_view html, size_t at);

// Where the end tag "</`name`" that closes raw text begins at or after
// `from`, or npos: the name must be followed by white space, '/' or '>'.
// REQUIRES: `name` is in lower case.
size_t raw_text_end(std::string_view html, std::string_view name, size_t from);

// The page without the text inside the script elements of its head: text
// nobody sees, which would cost the parser a good part of its time on a
// typical chapter page, one character at a time. The parse of what is left
// gives the same tree, save those texts. Only the head that opens the page
// is looked at, where such elements always hold raw text, and only as far as
// its markup is plain (a script holding "<!--" ends the look). Style sheets
// stay: the renderer reads them. False, with `out` left alone, when there is
// nothing to drop.
bool drop_head_scripts(std::string_view html, std::string& out);

// Whether parsing `html` could nest elements some thousands deep or walk the
// parser's open elements tens of millions of times, either of which takes
// the parser seconds or more. A quick tokenizer follows the tree builder's
// main rules and errs towards more.
bool too_costly_to_parse(std::string_view html);

#endif  // NOVEL_RENDER_HTML_RENDERER_SCAN_H_
