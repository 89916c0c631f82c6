// ContentSelector: the small selector language a site rule uses to say which
// element of a chapter page holds the chapter, checked when the rule is
// loaded (the renderer picks the element; platform/html_renderer.h). A selector is one or more
// compound parts separated by white space (descendant combinators); a part is
// a tag name, "#id", ".class" or a tag followed by any of those, such as
// "div#content", "div.book .text" or "#main p.body". Tag names and classes
// compare without regard to ASCII letter case, as pages without a doctype
// are read by browsers; ids as well.
//
// Parsing is pure; a ContentSelector is a plain value, safe to share for
// reading between threads.
#ifndef NOVEL_RULES_CONTENT_SELECTOR_H_
#define NOVEL_RULES_CONTENT_SELECTOR_H_

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

struct SelectorPart {
  std::string tag;                   // lower case; empty: any element
  std::string id;                    // lower case; empty: any
  std::vector<std::string> classes;  // lower case; each must be present
};

struct ContentSelector {
  // Outermost first; the last part selects the element itself.
  std::vector<SelectorPart> parts;
  bool empty() const { return parts.empty(); }
};

// Parses `text` into `selector`. False, with `error` saying what is wrong and
// `error_position` the byte (from 0) where, for anything outside the
// language; an empty text is the empty selector.
bool parse_content_selector(std::string_view text, ContentSelector* selector, std::string* error,
                            size_t* error_position);

#endif  // NOVEL_RULES_CONTENT_SELECTOR_H_
