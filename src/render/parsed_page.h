// A page parsed by gumbo into an arena, for the modules that read a page's
// tree rather than its text (the chapter list and main block finders). As
// the renderer does, the page's plain text runs are folded ahead of the
// parse (html_renderer_fold.h), which spares gumbo most of its work; ids,
// classes, hrefs and the hidden attribute are kept as written, and text is
// read back through text_of and text_under. The same guards as the
// renderer's apply: a page over kMaxHtmlBytes, nested too
// deep to parse in good time, or failing one of gumbo's assertions gives no
// tree. The tree lives as long as the ParsedPage.
//
// Not thread-safe; one ParsedPage per parse on the parsing thread.
#ifndef NOVEL_RENDER_PARSED_PAGE_H_
#define NOVEL_RENDER_PARSED_PAGE_H_

#include <gumbo.h>

#include <string>
#include <string_view>

#include "render/html_renderer_arena.h"
#include "render/html_renderer_fold.h"

class ParsedPage {
 public:
  explicit ParsedPage(std::string_view html);
  ParsedPage(const ParsedPage&) = delete;
  ParsedPage& operator=(const ParsedPage&) = delete;

  // The <html> element, or null when the page was refused.
  const GumboNode* root() const { return root_; }
  // The <body> element, or null when there is none.
  const GumboNode* body() const;

  // The text of text node `node` as the page wrote it; valid until the next
  // call.
  std::string_view text_of(const GumboNode* node);
  // The text under `node` as a link shows it: its text nodes in order,
  // scripts, styles and templates left out, each run of white space one
  // space, trimmed.
  std::string text_under(const GumboNode* node);

 private:
  FoldedPage folded_;
  std::string unfolded_;
  ParseArena arena_;
  const GumboNode* root_ = nullptr;
};

// The value of attribute `name` of `element`, or null.
const char* element_attribute(const GumboNode* element, const char* name);

// An attribute's value as the page outline reads it: each run of white
// space one space, trimmed.
std::string squeezed_value(std::string_view value);

// The element as a selector names it: its tag (as written, for one gumbo
// does not know), "#id" when it has one, then ".class" for each class, all
// in lower case. An id or class that a selector cannot carry as written is
// left out.
std::string element_compound(const GumboNode* element);

#endif  // NOVEL_RENDER_PARSED_PAGE_H_
