/*
 * Decides whether gumbo elements match parsed selectors by walking each complex selector from its
 * rightmost compound leftward, moving to parents or earlier siblings as the combinators require.
 * Every compound tried costs one step and every structural pseudo-class costs one per sibling, all
 * drawn from the matcher's single steps_left_ counter. Once that counter hits zero every further
 * test answers false, and callers check exhausted() to tell a cut-off from a real miss. matches
 * enters, matches_from recurses over compounds, matches_simple dispatches on the simple selector's
 * kind, and :not, :is and nth-child of S re-enter matches through matches_any.
 */
#include "render/css_matcher.h"

#include <cstring>

#include "render/html_renderer_scan.h"

namespace {

using Kind = CssSimpleSelector::Kind;
using Match = CssSimpleSelector::Match;
using Pseudo = CssSimpleSelector::Pseudo;

// Only element or template parents count; the document node above html gives null, which ends
// child and descendant walks.
const GumboNode* parent_element(const GumboNode* node) {
  const GumboNode* parent = node->parent;
  return parent != nullptr && is_css_element(parent) ? parent : nullptr;
}

// The children vector holding `node`, taken from the document node when that is the parent;
// index_within_parent indexes into it.
const GumboVector* siblings_of(const GumboNode* node) {
  const GumboNode* parent = node->parent;
  if (parent == nullptr) return nullptr;
  if (parent->type == GUMBO_NODE_DOCUMENT) return &parent->v.document.children;
  return &parent->v.element.children;
}

const GumboNode* sibling_at(const GumboVector& siblings, size_t k) {
  return static_cast<const GumboNode*>(siblings.data[k]);
}

// Scans leftward from the node's own index, passing over text, comments and other non-element
// nodes.
const GumboNode* previous_element(const GumboNode* node) {
  const GumboVector* siblings = siblings_of(node);
  if (siblings == nullptr) return nullptr;
  for (size_t k = node->index_within_parent; k > 0; --k) {
    const GumboNode* sibling = sibling_at(*siblings, k - 1);
    if (is_css_element(sibling)) return sibling;
  }
  return nullptr;
}

// Elements gumbo knows compare by tag; two unknown ones compare by written name, ignoring ASCII
// case, so <my-a> and <MY-A> are one type.
bool same_type(const GumboNode* a, const GumboNode* b) {
  if (a->v.element.tag != b->v.element.tag) return false;
  if (a->v.element.tag != GUMBO_TAG_UNKNOWN) return true;
  return equals_ignoring_ascii_case(unknown_tag_name(a->v.element), unknown_tag_name(b->v.element));
}

// Whether an+b = position for some n >= 0.
bool nth_matches(int a, int b, long position) {
  if (a == 0) return position == b;
  const long steps = position - b;
  return steps % a == 0 && steps / a >= 0;
}

// Whether the white-space separated list `list` holds `word`.
bool holds_word(std::string_view list, std::string_view word, bool ignore_case) {
  // The callback answers false on a match and the result is negated, so a match anywhere in the
  // list gives true.
  return !for_each_word(list, [&](std::string_view item) {
    return !(ignore_case ? equals_ignoring_ascii_case(item, word) : item == word);
  });
}

bool attribute_matches(const CssSimpleSelector& simple, std::string_view value) {
  const std::string_view wanted = simple.value;
  const bool fold = simple.ignore_case;
  const auto same = [fold](std::string_view a, std::string_view b) {
    return fold ? equals_ignoring_ascii_case(a, b) : a == b;
  };
  switch (simple.match) {
    case Match::kExists:
      return true;
    case Match::kEquals:
      return same(value, wanted);
    case Match::kWord:
      // An empty word or one containing white space can never be a single list item, so such a
      // value matches nothing.
      return !wanted.empty() && wanted.find_first_of(" \t\n\r\f") == std::string_view::npos &&
             holds_word(value, wanted, fold);
    case Match::kDashPrefix:
      // Either the whole value equals the wanted one or it continues with a hyphen right after it:
      // with "en", both "en" and "en-US" match but "english" does not.
      return same(value, wanted) || (value.size() > wanted.size() && value[wanted.size()] == '-' &&
                                     same(value.substr(0, wanted.size()), wanted));
    case Match::kPrefix:
      // An empty wanted value matches nothing for ^=, $= and *=, unlike = and |=.
      return !wanted.empty() && value.size() >= wanted.size() &&
             same(value.substr(0, wanted.size()), wanted);
    case Match::kSuffix:
      return !wanted.empty() && value.size() >= wanted.size() &&
             same(value.substr(value.size() - wanted.size()), wanted);
    case Match::kContains:
      if (wanted.empty() || value.size() < wanted.size()) return false;
      // Tries every start position, comparing through `same` so the i flag folds case; the cost is
      // the product of both lengths.
      for (size_t at = 0; at + wanted.size() <= value.size(); ++at) {
        if (same(value.substr(at, wanted.size()), wanted)) return true;
      }
      return false;
  }
  return false;
}

}  // namespace

bool is_css_element(const GumboNode* node) {
  return node->type == GUMBO_NODE_ELEMENT || node->type == GUMBO_NODE_TEMPLATE;
}

// gumbo_tag_from_original_text trims the original tag text down to its name, keeping the page's
// case; known tags return empty without reading it.
std::string_view unknown_tag_name(const GumboElement& element) {
  if (element.tag != GUMBO_TAG_UNKNOWN) return {};
  GumboStringPiece name = element.original_tag;
  gumbo_tag_from_original_text(&name);
  return {name.data, name.length};
}

const char* CssMatcher::attribute(const GumboNode* element, std::string_view name) const {
  // A bare html or body element reports no attribute at all, so id, class and attribute selectors
  // fail on it.
  if (bare(element)) return nullptr;
  // gumbo gives attribute names in lower case.
  const GumboVector& attributes = element->v.element.attributes;
  // Exact comparison suffices because the parser lowers the attribute names in selectors as well.
  for (size_t k = 0; k < attributes.length; ++k) {
    const auto* attribute = static_cast<const GumboAttribute*>(attributes.data[k]);
    if (name == attribute->name) return attribute->value;
  }
  return nullptr;
}

// Takes `steps` off the budget. Spending as much as is left, or more, empties it and fails: with 3
// left, spend(3) leaves 0 and returns false, and exhausted() is true from then on.
bool CssMatcher::spend(size_t steps) {
  if (steps_left_ <= steps) {
    steps_left_ = 0;
    return false;
  }
  steps_left_ -= steps;
  return true;
}

bool CssMatcher::matches(const CssComplexSelector& selector, const GumboNode* element) {
  // A selector ending in a pseudo-element names no element, and an empty one has nothing to test.
  if (selector.pseudo_element || selector.compounds.empty()) return false;
  return matches_from(selector, selector.compounds.size() - 1, element);
}

bool CssMatcher::matches_from(const CssComplexSelector& selector, size_t compound,
                              const GumboNode* element) {
  // Right to left: the compound at index `compound` must hold on `element` before its combinator,
  // which links it to compound - 1, is followed.
  if (!matches_compound(selector.compounds[compound], element)) return false;
  if (compound == 0) return true;
  const size_t before = compound - 1;
  // The combinator stored on a compound joins it to the one before it; compound 0's combinator is
  // never read.
  switch (selector.compounds[compound].combinator) {
    case CssCombinator::kChild: {
      const GumboNode* parent = parent_element(element);
      return parent != nullptr && matches_from(selector, before, parent);
    }
    case CssCombinator::kDescendant:
      // Backtracks over every ancestor, since one higher up may satisfy the rest where a nearer
      // one did not; the exhausted check stops the climb once the budget is gone.
      for (const GumboNode* up = parent_element(element); up != nullptr; up = parent_element(up)) {
        if (matches_from(selector, before, up)) return true;
        if (exhausted()) return false;
      }
      return false;
    case CssCombinator::kNextSibling: {
      const GumboNode* previous = previous_element(element);
      return previous != nullptr && matches_from(selector, before, previous);
    }
    case CssCombinator::kLaterSibling:
      for (const GumboNode* previous = previous_element(element); previous != nullptr;
           previous = previous_element(previous)) {
        if (matches_from(selector, before, previous)) return true;
        if (exhausted()) return false;
      }
      return false;
  }
  return false;
}

bool CssMatcher::matches_compound(const CssCompound& compound, const GumboNode* element) {
  // Each compound attempt costs one step, which bounds the backtracking of descendant and
  // later-sibling walks.
  if (!spend()) return false;
  for (const CssSimpleSelector& simple : compound.simples) {
    if (!matches_simple(simple, element)) return false;
  }
  return true;
}

bool CssMatcher::matches_any(const std::vector<CssComplexSelector>& list,
                             const GumboNode* element) {
  for (const CssComplexSelector& selector : list) {
    if (matches(selector, element)) return true;
  }
  return false;
}

bool CssMatcher::matches_simple(const CssSimpleSelector& simple, const GumboNode* element) {
  const GumboElement& e = element->v.element;
  switch (simple.kind) {
    case Kind::kType:
      // Unknown tags all share GUMBO_TAG_UNKNOWN, so they are told apart by the written name,
      // which the parser kept only for them.
      if (e.tag != simple.tag) return false;
      return simple.tag != GUMBO_TAG_UNKNOWN ||
             equals_ignoring_ascii_case(unknown_tag_name(e), simple.name);
    case Kind::kId: {
      const char* id = attribute(element, "id");
      // IDs, like classes below, compare ignoring ASCII case against the lowered selector name.
      return id != nullptr && equals_ignoring_ascii_case(id, simple.name);
    }
    case Kind::kClass: {
      const char* classes = attribute(element, "class");
      return classes != nullptr && holds_word(classes, simple.name, true);
    }
    case Kind::kAttribute: {
      const char* value = attribute(element, simple.name);
      return value != nullptr && attribute_matches(simple, value);
    }
    case Kind::kPseudo:
      return matches_pseudo(simple, element);
    case Kind::kNot:
      // A cut-off inner match must not turn into a true :not(), so an exhausted budget makes :not
      // fail.
      return !matches_any(simple.arguments, element) && !exhausted();
    case Kind::kIs:
      return matches_any(simple.arguments, element);
    case Kind::kNever:
      return false;
  }
  return false;
}

bool CssMatcher::matches_pseudo(const CssSimpleSelector& simple, const GumboNode* element) {
  const GumboElement& e = element->v.element;
  switch (simple.pseudo) {
    case Pseudo::kRoot:
      // Only the element whose parent is the document node is the root.
      return element->parent != nullptr && element->parent->type == GUMBO_NODE_DOCUMENT;
    case Pseudo::kEmpty:
      // Only comment children are allowed; any text child, white space included, makes the element
      // non-empty.
      for (size_t k = 0; k < e.children.length; ++k) {
        const GumboNodeType type = sibling_at(e.children, k)->type;
        if (type != GUMBO_NODE_COMMENT) return false;
      }
      return true;
    case Pseudo::kLink:
      return (e.tag == GUMBO_TAG_A || e.tag == GUMBO_TAG_AREA) &&
             attribute(element, "href") != nullptr;
    case Pseudo::kDefined:
      // An unknown tag containing a hyphen counts as undefined; other unknown tags still count as
      // defined.
      return e.tag != GUMBO_TAG_UNKNOWN || unknown_tag_name(e).find('-') == std::string_view::npos;
    default:
      break;
  }
  // The remaining pseudo-classes count siblings; an element with no parent has none to count and
  // fails.
  const GumboVector* siblings = siblings_of(element);
  if (siblings == nullptr) return false;
  const bool of_type =
      simple.pseudo == Pseudo::kFirstOfType || simple.pseudo == Pseudo::kLastOfType ||
      simple.pseudo == Pseudo::kOnlyOfType || simple.pseudo == Pseudo::kNthOfType ||
      simple.pseudo == Pseudo::kNthLastOfType;
  // Counts the siblings before and after that take part.
  long before = 0;
  long after = 0;
  bool seen = false;
  // The whole row of siblings is paid for up front, so a long sibling list drains the budget in
  // one go.
  if (!spend(siblings->length)) return false;
  for (size_t k = 0; k < siblings->length; ++k) {
    const GumboNode* sibling = sibling_at(*siblings, k);
    // The element itself only marks the split between siblings before and after it.
    if (sibling == element) {
      seen = true;
      continue;
    }
    if (!is_css_element(sibling)) continue;
    if (of_type && !same_type(sibling, element)) continue;
    // For nth-child(... of S), siblings not matching S are not counted, and the element itself
    // must match S, as checked just below.
    if (!simple.arguments.empty() && !matches_any(simple.arguments, sibling)) continue;
    (seen ? after : before) += 1;
  }
  if (!simple.arguments.empty() && !matches_any(simple.arguments, element)) return false;
  switch (simple.pseudo) {
    case Pseudo::kFirstChild:
    case Pseudo::kFirstOfType:
      return before == 0;
    case Pseudo::kLastChild:
    case Pseudo::kLastOfType:
      return after == 0;
    case Pseudo::kOnlyChild:
    case Pseudo::kOnlyOfType:
      return before == 0 && after == 0;
    case Pseudo::kNthChild:
    case Pseudo::kNthOfType:
      // Positions are 1-based: an element with two counted siblings before it is at position 3,
      // which matches nth-child(2n+1).
      return nth_matches(simple.a, simple.b, before + 1);
    case Pseudo::kNthLastChild:
    case Pseudo::kNthLastOfType:
      return nth_matches(simple.a, simple.b, after + 1);
    default:
      return false;
  }
}

const GumboNode* first_css_match(const GumboNode* root,
                                 const std::vector<CssComplexSelector>& selectors, size_t steps) {
  // Attributes are read as they are here, and the steps are shared by every element and selector
  // of the walk.
  CssMatcher matcher(steps, false);
  // Depth first in document order, with an explicit stack.
  std::vector<const GumboNode*> pending = {root};
  while (!pending.empty()) {
    const GumboNode* node = pending.back();
    pending.pop_back();
    if (node->type == GUMBO_NODE_DOCUMENT) {
      const GumboVector& children = node->v.document.children;
      // Children are pushed last to first so the first child is popped next, giving document
      // order.
      for (size_t k = children.length; k > 0; --k) pending.push_back(sibling_at(children, k - 1));
      continue;
    }
    if (!is_css_element(node)) continue;
    for (const CssComplexSelector& selector : selectors) {
      if (matcher.matches(selector, node)) return node;
    }
    // Once the budget is spent no later element can match, so the walk gives up with null rather
    // than a wrong hit.
    if (matcher.exhausted()) return nullptr;
    const GumboVector& children = node->v.element.children;
    for (size_t k = children.length; k > 0; --k) pending.push_back(sibling_at(children, k - 1));
  }
  return nullptr;
}
