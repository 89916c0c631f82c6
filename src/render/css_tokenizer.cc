/*
 * Splits a style sheet into rules, and a block into declarations, without full tokenizing. Both
 * readers scan byte by byte and use css_skip_component to jump over whole strings, comments,
 * escapes, bracketed blocks and unquoted url() arguments, so a ';', '{' or ':' inside them is
 * never taken as structure. A table of special bytes lets ordinary bytes advance one at a time
 * with no further checks. Unclosed strings end at a line feed, and unclosed comments and blocks
 * end at the end of the text, so every scan terminates. Each reader keeps its position in at_, and
 * each next() call resumes where the last one stopped.
 */
#include "render/css_tokenizer.h"

#include <strings.h>

#include <algorithm>
#include <cctype>
#include <cstring>

#include "render/html_renderer_scan.h"

namespace {

// Past the string whose quote is at `at`: it ends at its quote or, unclosed,
// at a line feed.
size_t skip_string(std::string_view text, size_t at) {
  const char quote = text[at];
  for (++at; at < text.size(); ++at) {
    // A backslash skips the byte after it, so an escaped quote does not end the string.
    if (text[at] == '\\') {
      ++at;
    } else if (text[at] == quote) {
      return at + 1;
    } else if (text[at] == '\n') {
      return at;
    }
  }
  return text.size();
}

size_t skip_comment(std::string_view text, size_t at) {
  const size_t end = text.find("*/", at + 2);
  return end == std::string_view::npos ? text.size() : end + 2;
}

// Bytes that start something the block scan must look at: brackets,
// quotes, comments, escapes and url( arguments.
struct SpecialBytes {
  bool special[256] = {};
  constexpr SpecialBytes() {
    // 'u' and 'U' are included so that url( can be caught; '/' is included for comments.
    for (const char c : std::string_view("{}[]()\"'/\\uU"))
      special[static_cast<unsigned char>(c)] = true;
  }
};
constexpr SpecialBytes kSpecial;

bool is_special(char c) { return kSpecial.special[static_cast<unsigned char>(c)]; }

char closing_of(char open) { return open == '{' ? '}' : open == '[' ? ']' : ')'; }

// Whether "url(" with an unquoted argument starts at `at`: that argument is
// one token up to ')', whatever brackets it holds.
bool unquoted_url_at(std::string_view text, size_t at) {
  if (text.size() - at < 4) return false;
  if ((text[at] | 0x20) != 'u' || (text[at + 1] | 0x20) != 'r' || (text[at + 2] | 0x20) != 'l' ||
      text[at + 3] != '(') {
    return false;
  }
  // A preceding name character means a longer identifier, so "myurl(" is not a url.
  if (at > 0 && (std::isalnum(static_cast<unsigned char>(text[at - 1])) || text[at - 1] == '-' ||
                 text[at - 1] == '_')) {
    return false;
  }
  size_t next = at + 4;
  while (next < text.size() && is_collapsible_space(text[next])) ++next;
  // A quoted argument is left to the ordinary string handling.
  return next < text.size() && text[next] != '"' && text[next] != '\'';
}

// Past the block whose opening bracket is at `at`, nested blocks, strings
// and comments included; the end of `text` when it is never closed.
size_t skip_block(std::string_view text, size_t at) {
  // An explicit stack of closers: pages may nest brackets deeply.
  std::string closers(1, closing_of(text[at]));
  for (++at; at < text.size();) {
    const char c = text[at];
    if (!is_special(c)) {
      ++at;
    } else if (c == closers.back()) {
      closers.pop_back();
      ++at;
      if (closers.empty()) return at;
    } else if (c == '{' || c == '[' || c == '(') {
      closers.push_back(closing_of(c));
      ++at;
    } else if (c == '"' || c == '\'') {
      at = skip_string(text, at);
    } else if (c == '/' && at + 1 < text.size() && text[at + 1] == '*') {
      at = skip_comment(text, at);
    } else if (c == '\\') {
      // An escape at the very end can step past the text; the loop condition then ends the scan at
      // text.size().
      at += 2;
    } else if (unquoted_url_at(text, at)) {
      const size_t close = text.find(')', at);
      at = close == std::string_view::npos ? text.size() : close + 1;
    } else {
      ++at;
    }
  }
  return text.size();
}

}  // namespace

// Returns the end of one component starting at `at`: a single ordinary byte, or a whole string,
// comment, block, escape or url() argument.
size_t css_skip_component(std::string_view text, size_t at) {
  const char c = text[at];
  if (!is_special(c)) return at + 1;
  if (c == '"' || c == '\'') return skip_string(text, at);
  if (c == '/' && at + 1 < text.size() && text[at + 1] == '*') return skip_comment(text, at);
  if (c == '{' || c == '[' || c == '(') return skip_block(text, at);
  if (c == '\\') return std::min(text.size(), at + 2);
  if (unquoted_url_at(text, at)) {
    const size_t close = text.find(')', at);
    return close == std::string_view::npos ? text.size() : close + 1;
  }
  return at + 1;
}

std::string css_without_comments(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t at = 0; at < text.size();) {
    const char c = text[at];
    if (c == '/' && at + 1 < text.size() && text[at + 1] == '*') {
      at = skip_comment(text, at);
      out.push_back(' ');
    } else if (c == '"' || c == '\'') {
      const size_t end = skip_string(text, at);
      out.append(text, at, end - at);
      at = end;
    } else if (c == '\\' && at + 1 < text.size()) {
      out.append(text, at, 2);
      at += 2;
    } else {
      out.push_back(c);
      ++at;
    }
  }
  return out;
}

std::string_view css_trim(std::string_view text) {
  size_t begin = 0;
  size_t end = text.size();
  while (begin < end && is_collapsible_space(text[begin])) ++begin;
  while (end > begin && is_collapsible_space(text[end - 1])) --end;
  return text.substr(begin, end - begin);
}

bool CssRuleReader::next(CssRule& rule) {
  while (at_ < text_.size()) {
    const char c = text_[at_];
    if (is_collapsible_space(c)) {
      ++at_;
      continue;
    }
    // HTML comment markers around a style sheet are skipped at the top level, like whitespace.
    if (text_.compare(at_, 4, "<!--") == 0) {
      at_ += 4;
      continue;
    }
    if (text_.compare(at_, 3, "-->") == 0) {
      at_ += 3;
      continue;
    }
    if (c == '/' && at_ + 1 < text_.size() && text_[at_ + 1] == '*') {
      at_ = skip_comment(text_, at_);
      continue;
    }
    // Resets the rule so that no field from the previous rule carries over.
    rule = CssRule{};
    size_t begin = at_;
    if (c == '@') {
      size_t name_end = at_ + 1;
      while (name_end < text_.size() &&
             (std::isalnum(static_cast<unsigned char>(text_[name_end])) || text_[name_end] == '-' ||
              text_[name_end] == '_')) {
        ++name_end;
      }
      rule.at_name = text_.substr(at_ + 1, name_end - at_ - 1);
      begin = name_end;
    }
    // The prelude runs to the block or, for an at-rule, to a ';'.
    size_t at = begin;
    while (at < text_.size()) {
      const char p = text_[at];
      if (p == '{') break;
      // A ';' ends only an at-rule's prelude; for "a;b{}" the prelude of the qualified rule is
      // "a;b".
      if (p == ';' && c == '@') break;
      at = is_special(p) ? css_skip_component(text_, at) : at + 1;
    }
    rule.prelude = text_.substr(begin, std::min(at, text_.size()) - begin);
    // Running out of text also leaves the reader at its end, so later calls return false as well.
    if (at >= text_.size()) {
      at_ = text_.size();
      // A qualified rule without a block is dropped; so is an at-rule.
      return false;
    }
    // For "@import x;", at_name is "import", the prelude is the untrimmed " x", and has_block
    // stays false.
    if (text_[at] == ';') {
      at_ = at + 1;
      return true;
    }
    const size_t block_end = skip_block(text_, at);
    // Only a closed block loses its final '}'; for "a{b" the block is "b".
    const bool closed = block_end <= text_.size() && text_[block_end - 1] == '}';
    rule.block = text_.substr(at + 1, block_end - at - 1 - (closed ? 1 : 0));
    rule.has_block = true;
    at_ = block_end;
    return true;
  }
  return false;
}

// A declaration runs to the next ';' outside components. The first ':' outside components splits
// the name from the value, and a trailing "!important" is recognised after the last '!'.
bool CssDeclarationReader::next(CssDeclaration& declaration) {
  while (at_ < text_.size()) {
    const size_t begin = at_;
    size_t colon = std::string_view::npos;
    size_t at = begin;
    while (at < text_.size() && text_[at] != ';') {
      const char c = text_[at];
      if (c == ':' && colon == std::string_view::npos) colon = at;
      at = is_special(c) ? css_skip_component(text_, at) : at + 1;
    }
    at_ = std::min(at + 1, text_.size());
    // A piece with no colon, such as "color red;", is dropped and the scan moves on.
    if (colon == std::string_view::npos) continue;
    declaration.name = css_trim(text_.substr(begin, colon - begin));
    std::string_view value =
        css_trim(text_.substr(colon + 1, std::min(at, text_.size()) - colon - 1));
    declaration.important = false;
    const size_t bang = value.rfind('!');
    if (bang != std::string_view::npos) {
      const std::string_view word = css_trim(value.substr(bang + 1));
      // The check ignores case and spaces, so "red ! IMPORTANT" gives the value "red" with
      // important set.
      if (word.size() == 9 && strncasecmp(word.data(), "important", 9) == 0) {
        declaration.important = true;
        value = css_trim(value.substr(0, bang));
      }
    }
    declaration.value = value;
    // An empty name, as in ":red", is skipped.
    if (!declaration.name.empty()) return true;
  }
  return false;
}
