// Selectors as style sheets write them, parsed for matching against a page's
// elements (css_matcher.h): type, universal, class, id and attribute
// selectors, the four combinators, :not(), :is(), :where(), the structural
// pseudo-classes and the few others a page without a user can settle.
// Classes, ids and type names are kept in lower case: the pages are matched
// as a document without a doctype, where class and id compare ignoring case.
// A list holding a selector this parser does not know is invalid as a whole,
// as a browser drops the rule; inside :is() and :where() such a selector is
// dropped alone.
//
// Used by the cascade (css_cascade.h), and fit for picking the first element
// that a simple selector such as "div#content" or ".text p" names.
// Immutable once parsed; safe to share between threads.
#ifndef NOVEL_RENDER_CSS_SELECTOR_H_
#define NOVEL_RENDER_CSS_SELECTOR_H_

#include <gumbo.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct CssComplexSelector;

struct CssSimpleSelector {
  enum class Kind : uint8_t {
    kType,       // `tag`, or `name` for an element gumbo does not know
    kId,         // `name`
    kClass,      // `name`
    kAttribute,  // `name`, `match` and `value`
    kPseudo,     // `pseudo`, with `a` and `b` for the nth- ones
    kNot,        // none of `arguments`
    kIs,         // any of `arguments` (:is, :where and their old names)
    kNever,      // matches nothing: a state no static page is in
  };
  enum class Match : uint8_t { kExists, kEquals, kWord, kDashPrefix, kPrefix, kSuffix, kContains };
  enum class Pseudo : uint8_t {
    kRoot,
    kEmpty,
    kLink,
    kFirstChild,
    kLastChild,
    kOnlyChild,
    kNthChild,
    kNthLastChild,
    kFirstOfType,
    kLastOfType,
    kOnlyOfType,
    kNthOfType,
    kNthLastOfType,
    kDefined,  // any element but a custom one, which no script defines here
  };
  Kind kind = Kind::kType;
  GumboTag tag = GUMBO_TAG_UNKNOWN;
  Match match = Match::kExists;
  Pseudo pseudo = Pseudo::kRoot;
  bool ignore_case = false;  // of an attribute value
  int a = 0;                 // an+b
  int b = 0;
  std::string name;
  std::string value;
  std::vector<CssComplexSelector> arguments;
};

enum class CssCombinator : uint8_t { kDescendant, kChild, kNextSibling, kLaterSibling };

// Simple selectors that one element must all match; `combinator` ties it to
// the compound before it in its complex selector.
struct CssCompound {
  std::vector<CssSimpleSelector> simples;
  CssCombinator combinator = CssCombinator::kDescendant;
};

// Compounds from left to right.
struct CssComplexSelector {
  std::vector<CssCompound> compounds;
  uint32_t specificity = 0;     // ids << 16 | classes << 8 | types, each at most 255
  bool pseudo_element = false;  // names a ::before or such, never an element
};

// The selectors of `text` (a rule's prelude), or nothing when the list is
// invalid; then `stopped_at`, when given, is the byte where the parse
// stopped, counted with each comment of `text` made one space.
std::optional<std::vector<CssComplexSelector>> parse_css_selectors(std::string_view text,
                                                                   size_t* stopped_at = nullptr);

// Adds to `reads` the names of the attributes that matching `list` reads,
// each once: "id" and "class" for those selectors, an attribute test's
// name, and "href" for :link.
void css_selector_reads(const std::vector<CssComplexSelector>& list,
                        std::vector<std::string>& reads);

#endif  // NOVEL_RENDER_CSS_SELECTOR_H_
