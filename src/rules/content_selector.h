// ContentSelector: the selector a site rule uses to say which element of a
// chapter page holds the chapter ("div#content", "div.book .text", "#main
// p.body"; render/css_selector.h). It is parsed when the rule is loaded, by
// the parser the renderer matches with (render/html_renderer.h), so a rule
// loads only with a selector the renderer can use, and the renderer is handed
// the parsed form. Tag names, classes and ids compare without regard to ASCII
// letter case, as pages without a doctype are read by browsers.
//
// Parsing is pure; a ContentSelector is a plain value, safe to share for
// reading between threads.
#ifndef NOVEL_RULES_CONTENT_SELECTOR_H_
#define NOVEL_RULES_CONTENT_SELECTOR_H_

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "render/css_selector.h"

struct ContentSelector {
  // As the renderer matches them; empty: the whole page.
  std::vector<CssComplexSelector> selectors;
  bool empty() const { return selectors.empty(); }
};

// Parses `text` into `selector`. False, with `error` saying what is wrong and
// `error_position` the byte (from 0) where, for a selector the renderer
// cannot use; an empty text is the empty selector.
bool parse_content_selector(std::string_view text, ContentSelector* selector, std::string* error,
                            size_t* error_position);

#endif  // NOVEL_RULES_CONTENT_SELECTOR_H_
