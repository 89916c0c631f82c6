/*
 * Evaluates a SourceRule against a parsed page. Each path of the rule, written as CSS-like steps
 * or XPath steps, turns a context into a list of elements, each step running over every element
 * the step before it gave, with repeats dropped; take then draws a text from each element and the
 * rule's regex rewrites the results. SourcePage holds the parsed tree that every returned node
 * points into, so nodes are only valid while their page lives. A visit budget per path and a step
 * bound for the CSS matcher limit the work.
 */
#include "rules/source_rule.h"

#include <algorithm>
#include <unordered_set>

#include "render/css_matcher.h"
#include "render/html_parse_guard.h"
#include "render/html_renderer.h"
#include "render/html_renderer_scan.h"
#include "text/regex_engine.h"

namespace {

// Matching selectors over a whole page: enough for any real page, a bound
// for a hostile one.
constexpr size_t kMatchSteps = 1 << 22;
// Steps from nested contexts walk the same elements again (each div of a
// page nested a thousand deep walks all below it): one rule's walks visit at
// most this many elements, and give what they found by then.
constexpr size_t kVisitBudget = 1 << 22;

using Nodes = std::vector<const GumboNode*>;

// The five HTML white-space bytes; every other byte, UTF-8 included, counts as text.
bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }

// Runs of white space become one space, and white space at the start of an empty text is dropped:
// "  a , LF, b" appends "a b". A trailing space may stay, for trimmed to remove.
void append_squeezed(std::string& text, std::string_view piece) {
  for (const char c : piece) {
    if (!is_space(c)) {
      text += c;
    } else if (!text.empty() && text.back() != ' ') {
      text += ' ';
    }
  }
}

// Squeezed text has at most one space at each end, so removing one is enough.
std::string trimmed(std::string text) {
  if (!text.empty() && text.back() == ' ') text.pop_back();
  if (!text.empty() && text.front() == ' ') text.erase(0, 1);
  return text;
}

// Only document and element nodes have children in these unions, and only those are passed here.
const GumboVector& children_of(const GumboNode* node) {
  return node->type == GUMBO_NODE_DOCUMENT ? node->v.document.children : node->v.element.children;
}

bool is_text(const GumboNode* node) {
  return node->type == GUMBO_NODE_TEXT || node->type == GUMBO_NODE_CDATA ||
         node->type == GUMBO_NODE_WHITESPACE;
}

// Every element under `root`, itself included when it is one, in document
// order, while `budget` lasts.
void collect_elements(const GumboNode* root, Nodes& out, size_t& budget) {
  // An explicit stack, so deep nesting does not deepen the call stack; children are pushed last
  // first so they pop in document order.
  Nodes pending = {root};
  while (!pending.empty() && budget > 0) {
    // Every node popped costs one unit, text nodes too; at zero the walk stops with what it has,
    // and the budget stays spent for the walks that follow.
    --budget;
    const GumboNode* node = pending.back();
    pending.pop_back();
    if (node->type != GUMBO_NODE_DOCUMENT && !is_css_element(node)) continue;
    if (node->type != GUMBO_NODE_DOCUMENT) out.push_back(node);
    const GumboVector& children = children_of(node);
    for (size_t k = children.length; k > 0; --k) {
      pending.push_back(static_cast<const GumboNode*>(children.data[k - 1]));
    }
  }
}

std::string tag_name(const GumboNode* element) {
  const std::string_view unknown = unknown_tag_name(element->v.element);
  // unknown_tag_name's name when it gives one, else gumbo's; lower-cased either way, so names
  // compare without regard to ASCII case.
  std::string name(unknown.empty() ? gumbo_normalized_tagname(element->v.element.tag) : unknown);
  for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return name;
}

const char* attribute(const GumboNode* element, const std::string& name) {
  const GumboAttribute* found = gumbo_get_attribute(&element->v.element.attributes, name.c_str());
  return found == nullptr ? nullptr : found->value;
}

bool has_class(const GumboNode* element, std::string_view name) {
  const char* classes = attribute(element, "class");
  if (classes == nullptr) return false;
  std::string_view rest(classes);
  while (!rest.empty()) {
    // Words are split on white space and lower-cased: class=" Book  text" yields "book" and
    // "text". name is compared as given, so it matches only in lower case.
    const size_t start = std::find_if_not(rest.begin(), rest.end(), is_space) - rest.begin();
    rest.remove_prefix(start);
    const size_t end = std::find_if(rest.begin(), rest.end(), is_space) - rest.begin();
    std::string word(rest.substr(0, end));
    for (char& c : word) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (!word.empty() && word == name) return true;
    rest.remove_prefix(end);
  }
  return false;
}

// The element's own text: its text children, squeezed.
std::string own_text(const GumboNode* element) {
  // Direct text children only: <p>a<b>b</b> c</p> gives "a c".
  std::string text;
  const GumboVector& children = element->v.element.children;
  for (size_t k = 0; k < children.length; ++k) {
    const auto* child = static_cast<const GumboNode*>(children.data[k]);
    if (is_text(child)) append_squeezed(text, child->v.text.text);
  }
  return trimmed(std::move(text));
}

// Each text child trimmed, the empty ones left out, one a line.
std::string text_nodes(const GumboNode* element) {
  // <div> a <br> b </div> gives "a", a line feed, "b"; nested elements' text is left out.
  std::string text;
  const GumboVector& children = element->v.element.children;
  for (size_t k = 0; k < children.length; ++k) {
    const auto* child = static_cast<const GumboNode*>(children.data[k]);
    if (!is_text(child)) continue;
    std::string line;
    append_squeezed(line, child->v.text.text);
    line = trimmed(std::move(line));
    if (line.empty()) continue;
    if (!text.empty()) text += '\n';
    text += line;
  }
  return text;
}

bool parts_words(GumboTag tag) {
  switch (tag) {
    case GUMBO_TAG_BR:
    case GUMBO_TAG_P:
    case GUMBO_TAG_DIV:
    case GUMBO_TAG_LI:
    case GUMBO_TAG_DD:
    case GUMBO_TAG_DT:
    case GUMBO_TAG_TR:
    case GUMBO_TAG_TD:
    case GUMBO_TAG_H1:
    case GUMBO_TAG_H2:
    case GUMBO_TAG_H3:
    case GUMBO_TAG_H4:
    case GUMBO_TAG_H5:
    case GUMBO_TAG_H6:
      return true;
    default:
      return false;
  }
}

// All text under the element as a reader sees it in one line: scripts and
// styles left out, white space squeezed, blocks and line breaks parted by a
// space.
std::string element_text(const GumboNode* root) {
  std::string text;
  // A null entry stands for the space after a block.
  Nodes pending = {root};
  while (!pending.empty()) {
    const GumboNode* node = pending.back();
    pending.pop_back();
    if (node == nullptr) {
      append_squeezed(text, " ");
    } else if (is_text(node)) {
      append_squeezed(text, node->v.text.text);
    } else if (node->type == GUMBO_NODE_ELEMENT || node->type == GUMBO_NODE_DOCUMENT) {
      if (node->type == GUMBO_NODE_ELEMENT) {
        const GumboTag tag = node->v.element.tag;
        // Script and style are skipped with everything under them.
        if (tag == GUMBO_TAG_SCRIPT || tag == GUMBO_TAG_STYLE) continue;
        if (parts_words(tag)) {
          append_squeezed(text, " ");
          // The null is pushed before the children, so it pops after all of them:
          // <div>a<p>b</p>c</div> builds "a b c " and trims to "a b c", where without these spaces
          // it would read "abc". Comments and other node kinds add nothing.
          pending.push_back(nullptr);
        }
      }
      const GumboVector& children = children_of(node);
      for (size_t k = children.length; k > 0; --k) {
        pending.push_back(static_cast<const GumboNode*>(children.data[k - 1]));
      }
    }
  }
  return trimmed(std::move(text));
}

// The element's markup as the page wrote it, from its start tag to the end
// of its end tag.
std::string outer_html(const GumboNode* element, std::string_view html) {
  if (element->type == GUMBO_NODE_DOCUMENT) return std::string(html);
  const GumboElement& e = element->v.element;
  // Offsets are bytes into the parsed HTML. With no end tag in the source, the span runs at least
  // to the end of the start tag; an empty span or one past the text gives an empty string.
  const size_t start = e.start_pos.offset;
  size_t end = e.end_pos.offset + e.original_end_tag.length;
  if (e.original_end_tag.length == 0) end = std::max(end, start + e.original_tag.length);
  if (start >= html.size() || end <= start) return {};
  return std::string(html.substr(start, std::min(end, html.size()) - start));
}

// The items of `positions` kept from a list of `size`, in their order.
std::vector<size_t> kept_indices(const SourcePositions& positions, size_t size) {
  const auto count = static_cast<long long>(size);
  std::vector<size_t> chosen;
  for (const SourcePositions::Item& item : positions.items) {
    // A negative start counts from the end, -1 being the last item; a single position out of range
    // is dropped.
    long long start = item.start < 0 ? count + item.start : item.start;
    if (!item.range) {
      if (start >= 0 && start < count) chosen.push_back(static_cast<size_t>(start));
      continue;
    }
    // Ranges clamp both ends into the list and walk forward or back by step: size 5, start 1, end
    // -1, step 2 gives 1 and 3; start -1, end 0, step 1 gives 4 down to 0.
    if (count == 0) continue;
    long long end = item.end < 0 ? count + item.end : item.end;
    start = std::clamp(start, 0LL, count - 1);
    end = std::clamp(end, 0LL, count - 1);
    if (start <= end) {
      for (long long k = start; k <= end; k += item.step) chosen.push_back(static_cast<size_t>(k));
    } else {
      for (long long k = start; k >= end; k -= item.step) chosen.push_back(static_cast<size_t>(k));
    }
  }
  // Exclusion drops the chosen indices and returns the rest in list order, each once; without it,
  // an index chosen twice is listed twice, and apply_step keeps its element once.
  if (!positions.exclude) return chosen;
  std::vector<bool> dropped(size, false);
  for (size_t k : chosen) dropped[k] = true;
  std::vector<size_t> kept;
  for (size_t k = 0; k < size; ++k) {
    if (!dropped[k]) kept.push_back(k);
  }
  return kept;
}

bool step_matches(const SourceStep& step, const GumboNode* element, CssMatcher& matcher) {
  switch (step.kind) {
    // Class steps need every listed class, ids compare exactly, a tag gumbo knows compares by enum
    // and any other by name, text steps look only in the element's own text, and CSS steps pass on
    // any of their selectors.
    case SourceStep::Kind::kClass:
      return std::all_of(step.names.begin(), step.names.end(),
                         [&](const std::string& name) { return has_class(element, name); });
    case SourceStep::Kind::kId: {
      const char* id = attribute(element, "id");
      return id != nullptr && step.names[0] == id;
    }
    case SourceStep::Kind::kTag:
      return step.tag != GUMBO_TAG_UNKNOWN ? element->v.element.tag == step.tag
                                           : tag_name(element) == step.names[0];
    case SourceStep::Kind::kText:
      return own_text(element).find(step.names[0]) != std::string::npos;
    case SourceStep::Kind::kCss:
      return std::any_of(step.css.begin(), step.css.end(), [&](const CssComplexSelector& css) {
        return matcher.matches(css, element);
      });
    case SourceStep::Kind::kChildren:
      return true;
  }
  return false;
}

Nodes apply_step(const SourceStep& step, const Nodes& contexts, CssMatcher& matcher,
                 size_t& budget) {
  // Nested contexts find the same elements again; each is kept once.
  Nodes out;
  std::unordered_set<const GumboNode*> seen;
  for (const GumboNode* context : contexts) {
    Nodes candidates;
    // A children step takes each context's element children untested; every other step tests each
    // element under the context, the context itself included.
    if (step.kind == SourceStep::Kind::kChildren) {
      const GumboVector& children = children_of(context);
      for (size_t k = 0; k < children.length; ++k) {
        const auto* child = static_cast<const GumboNode*>(children.data[k]);
        if (is_css_element(child)) candidates.push_back(child);
      }
    } else {
      Nodes below;
      collect_elements(context, below, budget);
      for (const GumboNode* element : below) {
        if (step_matches(step, element, matcher)) candidates.push_back(element);
      }
    }
    if (step.positions.empty()) {
      for (const GumboNode* element : candidates) {
        if (seen.insert(element).second) out.push_back(element);
      }
    } else {
      // Positions count among one context's candidates: with two contexts, position 0 keeps the
      // first match of each.
      for (size_t k : kept_indices(step.positions, candidates.size())) {
        if (seen.insert(candidates[k]).second) out.push_back(candidates[k]);
      }
    }
  }
  return out;
}

bool xpath_test_passes(const XPathStep& step, const GumboNode* element) {
  // "*" takes any tag; tag_name is lower case, so step.tag matches only in lower case. Each test
  // needs its attribute present; an equals test compares whole values, a contains test looks for a
  // substring.
  if (step.tag != "*" && tag_name(element) != step.tag) return false;
  for (const XPathStep::Test& test : step.tests) {
    const char* value = attribute(element, test.attribute);
    if (value == nullptr) return false;
    if (test.kind == XPathStep::Test::Kind::kEquals && test.value != value) return false;
    if (test.kind == XPathStep::Test::Kind::kContains &&
        std::string_view(value).find(test.value) == std::string_view::npos) {
      return false;
    }
  }
  return true;
}

// The step's elements: children of each context (of each element below it
// for "//") that pass its tests, a position counting among one parent's.
Nodes apply_xpath_step(const XPathStep& step, const Nodes& contexts, size_t& budget) {
  Nodes out;
  std::unordered_set<const GumboNode*> seen;
  for (const GumboNode* context : contexts) {
    Nodes parents = {context};
    // For "//" the parents are every element under the context, plus the document when it is the
    // context, so the step reaches all descendants.
    if (step.descendant) {
      parents.clear();
      if (context->type == GUMBO_NODE_DOCUMENT) parents.push_back(context);
      collect_elements(context, parents, budget);
    }
    for (const GumboNode* parent : parents) {
      Nodes passed;
      const GumboVector& children = children_of(parent);
      for (size_t k = 0; k < children.length; ++k) {
        const auto* child = static_cast<const GumboNode*>(children.data[k]);
        if (is_css_element(child) && xpath_test_passes(step, child)) passed.push_back(child);
      }
      // A positive position counts from 1 among one parent's passing children, giving none past
      // their count; any negative position picks the last; 0 keeps all.
      if (step.position > 0) {
        passed = static_cast<size_t>(step.position) <= passed.size()
                     ? Nodes{passed[static_cast<size_t>(step.position) - 1]}
                     : Nodes{};
      } else if (step.position < 0 && !passed.empty()) {
        passed = Nodes{passed.back()};
      }
      for (const GumboNode* node : passed) {
        if (seen.insert(node).second) out.push_back(node);
      }
    }
  }
  return out;
}

Nodes path_elements(const SourcePath& path, const GumboNode* context) {
  Nodes current = {context};
  // Each path gets a fresh budget and matcher, so one path's long walk does not starve the next.
  size_t budget = kVisitBudget;
  if (path.syntax == SourcePath::Syntax::kXPath) {
    for (const XPathStep& step : path.xpath) current = apply_xpath_step(step, current, budget);
    return current;
  }
  CssMatcher matcher(kMatchSteps, false);
  for (const SourceStep& step : path.steps) current = apply_step(step, current, matcher, budget);
  return current;
}

std::string take(const std::string& what, const GumboNode* element, std::string_view html) {
  // "text" is the reader's text, "html" or "all" the markup; "textNodes" and "ownText" use only
  // the element's own text children. Any other word names an attribute, lower-cased, whose value
  // is squeezed, and empty when it is absent.
  if (what == "text") return element_text(element);
  if (what == "html" || what == "all") return outer_html(element, html);
  // The document is no element: ownText falls back to its whole text, and attributes give nothing.
  if (element->type != GUMBO_NODE_ELEMENT) return what == "ownText" ? element_text(element) : "";
  if (what == "textNodes") return text_nodes(element);
  if (what == "ownText") return own_text(element);
  std::string name = what;
  for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  const char* value = attribute(element, name);
  return value == nullptr ? std::string() : trimmed([&] {
    std::string squeezed;
    append_squeezed(squeezed, value);
    return squeezed;
  }());
}

std::string replaced(const SourceRule& rule, std::string_view text) {
  if (!rule.regex) return std::string(text);
  const std::vector<RegexMatch> matches = rule.regex->find(text, !rule.first_match_only);
  if (!rule.first_match_only) return rule.regex->replace(text, matches, rule.replacement);
  // A text with no match gives an empty string, which source_texts then leaves out.
  if (matches.empty()) return {};
  // The match alone, replaced: the whole text replaced, less what stood
  // around the match.
  const RegexMatch& match = matches.front();
  // One replaced match leaves the text around it in place, so cutting those lengths off leaves the
  // replacement alone: "abcXYZdef" with match 3 to 6 and replacement "Q" gives "abcQdef", after is
  // 3, and the substring from 3 of length 1 is "Q".
  const std::string whole = rule.regex->replace(text, matches, rule.replacement);
  const size_t after = text.size() - match.whole.end;
  return whole.substr(match.whole.start, whole.size() - after - match.whole.start);
}

// The texts of the rule before its ## part.
std::vector<std::string> raw_texts(const SourceRule& rule, const SourcePage& page,
                                   const GumboNode* context) {
  std::vector<std::string> texts;
  // No context means the document; a page that did not parse has none and gives no text.
  if (context == nullptr) context = page.document();
  if (context == nullptr) return texts;
  for (const SourcePath& path : rule.paths) {
    std::vector<std::string> found;
    if (path.syntax == SourcePath::Syntax::kWholePage) {
      // The context's markup, the whole HTML when the context is the document.
      found.push_back(outer_html(context, page.html()));
    } else {
      for (const GumboNode* element : path_elements(path, context)) {
        std::string text = take(path.take, element, page.html());
        if (!text.empty()) found.push_back(std::move(text));
      }
    }
    texts.insert(texts.end(), found.begin(), found.end());
    // kFirst stops at the first path that gave a text; otherwise all paths add their texts in
    // order.
    if (rule.join == SourceRule::Join::kFirst && !texts.empty()) break;
  }
  return texts;
}

}  // namespace

SourcePage::SourcePage(std::string_view html) : html_(html) {
  // Nodes are allocated in arena_; document() allows for output_ being null.
  output_ = parse_page_in_arena(html_, arena_);
}

// The tree lives in the arena and goes with it.
SourcePage::~SourcePage() = default;

const GumboNode* SourcePage::document() const {
  return output_ == nullptr ? nullptr : output_->document;
}

std::vector<const GumboNode*> select_source_elements(const SourceRule& rule, const SourcePage& page,
                                                     const GumboNode* context) {
  Nodes elements;
  if (context == nullptr) context = page.document();
  if (context == nullptr) return elements;
  for (const SourcePath& path : rule.paths) {
    // Whole-page paths select no element, so they are passed over here, while raw_texts turns them
    // into text.
    if (path.syntax == SourcePath::Syntax::kWholePage) continue;
    const Nodes found = path_elements(path, context);
    elements.insert(elements.end(), found.begin(), found.end());
    if (rule.join == SourceRule::Join::kFirst && !elements.empty()) break;
  }
  // Reversal applies to the joined list, after every path has run.
  if (rule.reverse) std::reverse(elements.begin(), elements.end());
  return elements;
}

std::vector<std::string> source_texts(const SourceRule& rule, const SourcePage& page,
                                      const GumboNode* context) {
  std::vector<std::string> texts;
  for (const std::string& text : raw_texts(rule, page, context)) {
    // Each text is rewritten on its own, and an empty result is left out.
    std::string result = replaced(rule, text);
    if (!result.empty()) texts.push_back(std::move(result));
  }
  return texts;
}

std::string source_text(const SourceRule& rule, const SourcePage& page, const GumboNode* context) {
  std::string joined;
  // Texts are joined by line feeds and rewritten once, so a pattern can match across them, unlike
  // source_texts: "a" and "b" become "a", a line feed, "b" before the regex runs.
  for (const std::string& text : raw_texts(rule, page, context)) {
    if (!joined.empty()) joined += '\n';
    joined += text;
  }
  return replaced(rule, joined);
}

std::string apply_source_replacement(const SourceRule& rule, std::string_view text) {
  // Only the rule's regex step, for text found some other way.
  return replaced(rule, text);
}
