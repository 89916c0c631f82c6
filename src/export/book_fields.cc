/*
 * Cleans a book field in one pass over its UTF-8 bytes. Tags are skipped, and those that break
 * lines end the current line. Each decoded code point is sorted into line break, white space,
 * carriage return, control or kept character. Kept characters go into the current line with at
 * most one space before them. The lines are then joined, by "\n" for a description or by a space
 * otherwise, and the joined text is capped by code points.
 */
#include "export/book_fields.h"

#include <vector>

#include "text/conversions.h"

namespace {

// Spaces as Unicode has them, besides the line breaks and controls handled
// on their own.
bool is_white_space(uint32_t code) {
  return code == ' ' || code == '\t' || code == 0xA0 || code == 0x1680 ||
         (code >= 0x2000 && code <= 0x200A) || code == 0x2028 || code == 0x2029 || code == 0x202F ||
         code == 0x205F || code == 0x3000;
}

bool is_control(uint32_t code) { return code < 0x20 || (code >= 0x7F && code <= 0x9F); }

bool is_noncharacter(uint32_t code) {
  // The mask catches the last two code points of every plane, for example U+FFFE, U+FFFF and
  // U+1FFFE.
  return (code >= 0xFDD0 && code <= 0xFDEF) || (code & 0xFFFE) == 0xFFFE;
}

void append_utf8(uint32_t code, std::string& out) {
  if (code < 0x80) {
    out += static_cast<char>(code);
  } else if (code < 0x800) {
    out += static_cast<char>(0xC0 | (code >> 6));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else if (code < 0x10000) {
    out += static_cast<char>(0xE0 | (code >> 12));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (code >> 18));
    out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  }
}

bool is_ascii_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// The length of the tag that starts `text` ("<b>", "</p>", "<!-- -->"), or 0
// when its "<" starts none ("a < b").
size_t tag_length(std::string_view text) {
  // Fewer than three bytes cannot hold "<x>". A "<" with no later ">" stays ordinary text.
  if (text.size() < 3) return 0;
  const char next = text[1];
  if (!is_ascii_letter(next) && next != '/' && next != '!' && next != '?') return 0;
  const size_t close = text.find('>');
  return close == std::string_view::npos ? 0 : close + 1;
}

// Whether `tag` ends a line where a browser would: <br>, <p>, </p>, <div>, </div>.
bool tag_breaks_line(std::string_view tag) {
  // Drops "<" and an optional "/", then lowercases the run of letters by setting bit 0x20. For
  // example, "<BR/>" gives "br".
  tag.remove_prefix(1);
  if (tag.starts_with('/')) tag.remove_prefix(1);
  size_t name = 0;
  while (name < tag.size() && is_ascii_letter(tag[name])) ++name;
  std::string lower(tag.substr(0, name));
  for (char& c : lower) c = static_cast<char>(c | 0x20);
  return lower == "br" || lower == "p" || lower == "div";
}

// Cuts `text` to `max_characters` code points, with "…" after the cut.
bool cap_characters(std::string& text, size_t max_characters) {
  size_t characters = 0;
  for (size_t at = 0; at < text.size(); ++characters) {
    if (characters == max_characters) {
      // Cuts at the byte offset where the character after the cap begins. Trailing spaces and
      // newlines go so that "…" follows a word.
      text.resize(at);
      while (text.ends_with(' ') || text.ends_with('\n')) text.pop_back();
      text += "…";
      return true;
    }
    uint32_t code = 0;
    const size_t width = utf8_character_at(std::string_view(text).substr(at), &code);
    // A malformed byte counts as one character, so the loop always advances.
    at += width == 0 ? 1 : width;
  }
  return false;
}

CleanedField clean(std::string_view text, bool multiline, size_t max_characters) {
  CleanedField field;
  std::vector<std::string> lines(1);
  bool space_pending = false;
  // In multiline mode a new line opens only when the current one holds text, so runs of breaks
  // leave no empty lines. In one-line mode a break becomes a pending space.
  const auto end_line = [&] {
    space_pending = false;
    if (multiline) {
      if (!lines.back().empty()) lines.emplace_back();
    } else {
      space_pending = true;
    }
  };
  for (size_t at = 0; at < text.size();) {
    if (text[at] == '<') {
      if (const size_t tag = tag_length(text.substr(at))) {
        field.had_markup = true;
        if (tag_breaks_line(text.substr(at, tag))) end_line();
        at += tag;
        continue;
      }
    }
    uint32_t code = 0;
    size_t width = utf8_character_at(text.substr(at), &code);
    // A malformed byte, such as a lone 0xFF, becomes U+FFFD and consumes exactly one byte.
    if (width == 0) {
      code = 0xFFFD;
      width = 1;
    }
    at += width;
    if (code == '\n') {
      end_line();
    } else if (is_white_space(code)) {
      space_pending = true;
    } else if (code == '\r') {
      continue;
    } else if (is_control(code) || is_noncharacter(code)) {
      field.had_control_characters = true;
    } else {
      std::string& line = lines.back();
      // A pending space is written only between kept characters of the same line, which trims both
      // ends of every line.
      if (space_pending && !line.empty()) line += ' ';
      space_pending = false;
      append_utf8(code, line);
    }
  }
  for (const std::string& line : lines) {
    if (line.empty()) continue;
    if (!field.text.empty()) field.text += multiline ? '\n' : ' ';
    field.text += line;
  }
  // The cap applies after joining, so the "\n" or space separators count toward the limit.
  field.capped = cap_characters(field.text, max_characters);
  return field;
}

}  // namespace

CleanedField clean_book_line(std::string_view text, size_t max_characters) {
  return clean(text, false, max_characters);
}

CleanedField clean_book_description(std::string_view text, size_t max_characters) {
  return clean(text, true, max_characters);
}
