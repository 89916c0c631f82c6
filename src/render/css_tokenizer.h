// Splits a style sheet into its rules and a rule's block into declarations,
// as browsers tokenize CSS: comments, strings, escapes and nested brackets
// are followed, "<!--" and "-->" between rules are skipped, and a rule that
// runs to the end of the sheet without its block is dropped whole. Used by
// the cascade (css_cascade.h); the selector parser reads the preludes.
//
// Views only, no state of its own beyond the reader; safe to use from any
// thread.
#ifndef NOVEL_RENDER_CSS_TOKENIZER_H_
#define NOVEL_RENDER_CSS_TOKENIZER_H_

#include <cstddef>
#include <string>
#include <string_view>

// One rule: a qualified rule (prelude, block) or an at-rule (name, prelude
// and, unless it ended with ';', block). Views into the sheet; the block
// without its braces.
struct CssRule {
  std::string_view at_name;  // without '@', empty for a qualified rule
  std::string_view prelude;
  std::string_view block;
  bool has_block = false;
};

// Reads the rules of a sheet, or of the block of a grouping rule, in order.
class CssRuleReader {
 public:
  explicit CssRuleReader(std::string_view text) : text_(text) {}
  // The next rule; false at the end.
  bool next(CssRule& rule);

 private:
  std::string_view text_;
  size_t at_ = 0;
};

// One declaration of a block: its name and its value, white space trimmed,
// "!important" taken off the value.
struct CssDeclaration {
  std::string_view name;
  std::string_view value;
  bool important = false;
};

// Reads the declarations of a block (or of a style attribute) in order,
// skipping those without a name and a colon.
class CssDeclarationReader {
 public:
  explicit CssDeclarationReader(std::string_view block) : text_(block) {}
  bool next(CssDeclaration& declaration);

 private:
  std::string_view text_;
  size_t at_ = 0;
};

// Past the comment, string or bracketed block that starts at `at`, or
// `at` + 1 for anything else. Never beyond the end.
size_t css_skip_component(std::string_view text, size_t at);

// `text` without its comments, strings left alone.
std::string css_without_comments(std::string_view text);

std::string_view css_trim(std::string_view text);

#endif  // NOVEL_RENDER_CSS_TOKENIZER_H_
