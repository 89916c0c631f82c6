// SourceRule: one rule expression of a shared book source, parsed, and its
// evaluation on a page. The language is the subset that needs no script:
//   - the default step syntax, steps joined by '@': class.x, id.x, tag.x,
//     text.x (elements whose own text holds x), children, or a CSS selector;
//     each may end in a position (.n, .-n, .0:2), an exclusion (!0:1) or a
//     bracket list ([0,2], [1:5:2], [!0], [-1:0] for the list reversed);
//   - "@css:" and a CSS selector; "@@" before default steps;
//   - simple XPath: "//" or "/" steps of a tag (or *) with [@a], [@a="v"],
//     [contains(@a,"v")], [n] and [last()], ending in /text() or /@attr;
//   - for a text, a last step naming what to take: text, textNodes, ownText,
//     html, all, or an attribute (href, src, ...);
//   - "##regex##replacement" applied to every match, or with a closing "###"
//     to the first match only, giving that match alone;
//   - "&&" (all results) or "||" (the first that gives any) between rules;
//   - a leading '-' on a list reads it the other way round.
// Anything else (scripts, JSONPath, whole-page regex lists, rule variables)
// is refused with the kind of need, so an importer can say why.
//
// Parsing is pure; a parsed rule is immutable and may be shared between
// threads. A SourcePage is one parsed page, read by one thread at a time.
#ifndef NOVEL_RULES_SOURCE_RULE_H_
#define NOVEL_RULES_SOURCE_RULE_H_

#include <gumbo.h>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "render/css_selector.h"
#include "render/html_renderer_arena.h"

class RegexEngine;

// Which elements of a list a position keeps: items are single indices
// (negative from the end) or inclusive ranges with a step.
struct SourcePositions {
  struct Item {
    int start = 0;
    int end = -1;
    int step = 1;
    bool range = false;
  };
  bool exclude = false;
  std::vector<Item> items;
  bool empty() const { return items.empty(); }
};

struct SourceStep {
  enum class Kind { kClass, kId, kTag, kText, kChildren, kCss };
  Kind kind = Kind::kCss;
  std::vector<std::string> names;    // class names (all needed), or one id, tag or text
  GumboTag tag = GUMBO_TAG_UNKNOWN;  // of a tag step, when gumbo knows the name
  std::vector<CssComplexSelector> css;
  SourcePositions positions;
};

struct XPathStep {
  struct Test {
    std::string attribute;
    std::string value;
    enum class Kind { kExists, kEquals, kContains } kind = Kind::kExists;
  };
  bool descendant = false;  // "//": at any depth below the context
  std::string tag;          // lower case; "*" for any
  std::vector<Test> tests;
  int position = 0;  // from 1; -1 for last(); 0 for none
};

// One operand of && or ||: a way to pick elements and what to take of them.
struct SourcePath {
  enum class Syntax { kSteps, kXPath, kWholePage };
  Syntax syntax = Syntax::kSteps;
  std::vector<SourceStep> steps;
  std::vector<XPathStep> xpath;
  // For texts: "text", "textNodes", "ownText", "html", "all" or an attribute.
  std::string take;
};

struct SourceRule {
  enum class Join { kAll, kFirst };
  std::string expression;
  std::vector<SourcePath> paths;
  Join join = Join::kAll;
  bool reverse = false;
  // The ## part: applied to each text, or to the first match only.
  std::shared_ptr<const RegexEngine> regex;
  std::string replacement;
  bool first_match_only = false;
  bool empty() const { return paths.empty() && !regex; }
};

// Why an expression cannot be used, grouped as an import report groups it.
struct SourceRuleError {
  enum class Kind { kScript, kJsonPath, kPattern, kUnsupported };
  Kind kind = Kind::kUnsupported;
  std::string message;
};

// Whether an expression names elements (a chapter list) or a text (a name,
// an address, the content): for a text, the last step says what to take.
enum class SourceRuleUse { kList, kText };

// Parses `expression`; an empty one gives the empty rule. False, with
// `error` set and `rule` left alone, for anything outside the subset.
bool parse_source_rule(std::string_view expression, SourceRuleUse use, SourceRule* rule,
                       SourceRuleError* error);

// A UTF-8 HTML page parsed once for any number of rules. A page too large or
// too costly to parse has no elements, and rules give nothing on it.
class SourcePage {
 public:
  explicit SourcePage(std::string_view html);
  ~SourcePage();
  SourcePage(const SourcePage&) = delete;
  SourcePage& operator=(const SourcePage&) = delete;

  // The document node, or null when the page was refused.
  const GumboNode* document() const;
  std::string_view html() const { return html_; }

 private:
  std::string html_;
  ParseArena arena_;
  GumboOutput* output_ = nullptr;
};

// The elements `rule` picks on `page` below `context` (the document when
// null), in the rule's order.
std::vector<const GumboNode*> select_source_elements(const SourceRule& rule, const SourcePage& page,
                                                     const GumboNode* context = nullptr);

// The texts `rule` takes on `page` below `context`, empty ones left out.
std::vector<std::string> source_texts(const SourceRule& rule, const SourcePage& page,
                                      const GumboNode* context = nullptr);

// The texts joined by line feeds, the ## part applied to the whole.
std::string source_text(const SourceRule& rule, const SourcePage& page,
                        const GumboNode* context = nullptr);

// `text` with the rule's ## part applied (a content's replaceRegex).
std::string apply_source_replacement(const SourceRule& rule, std::string_view text);

#endif  // NOVEL_RULES_SOURCE_RULE_H_
