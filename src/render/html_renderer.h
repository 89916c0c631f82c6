// Renders an HTML page to the text a reader sees in a browser, over gumbo.
//
// The stand-in must provide what reading the inner text of a page's body gives
// in a browser, for the markup novel pages use: block elements (div, p, h1-h6,
// li, tr, section, ...) on lines of their own, paragraphs set apart by an
// empty line, <br> as a line break, white space collapsed as in normal flow
// while <pre> keeps its own, character references decoded, table cells
// separated by tabs, the spaces beside images, form fields and other inline
// boxes kept, the options of a select listed, and nothing shown of head,
// title, script, style, template, noscript, embedded documents, elements
// carrying the hidden attribute or hidden by a style. The page's own style
// sheets and style attributes count as far as they change the text (display,
// visibility, text-transform, floats and positioning; css_cascade.h), with the
// page read as a document without a doctype on a 1280 by 1024 screen. Lines
// are joined with CR LF.
//
// Pages are untrusted: anything over kMaxHtmlBytes, nesting elements some
// thousands deep (which would take the parser seconds to minutes), or
// tripping one of gumbo's own assertions renders as the empty text; style
// sheets too large or too costly to match are left out; and no page can
// exhaust the stack or memory. Used by html_to_text and utf8_html_to_text.
// Safe to call from any thread.
#ifndef NOVEL_RENDER_HTML_RENDERER_H_
#define NOVEL_RENDER_HTML_RENDERER_H_

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

struct CssComplexSelector;  // css_selector.h

// Far above any chapter page; larger input is refused.
constexpr size_t kMaxHtmlBytes = 4 * 1024 * 1024;

// Whether plain runs of text are folded out of the page while it is parsed
// (html_renderer_fold.h). Both ways give the same text; kOff is slower.
enum class TextRunFolding { kOn, kOff };

// The part of a page whose text is wanted: the first element a selector
// names ("div#content", ".book .text"; see css_selector.h), or the whole
// body when the selector is empty, invalid or names no element.
struct ContentChoice {
  std::string_view selector;
  // Set to whether the selector named an element.
  bool* found = nullptr;
  // The selector already parsed (parse_css_selectors), used in place of
  // `selector` when given.
  const std::vector<CssComplexSelector>* parsed = nullptr;
};

// The visible text of UTF-8 `html` (or of the element `content` chooses), in
// UTF-8.
std::string render_html_text(std::string_view html, TextRunFolding folding = TextRunFolding::kOn,
                             const ContentChoice& content = {});

#endif  // NOVEL_RENDER_HTML_RENDERER_H_
