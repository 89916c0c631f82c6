/*
 * Pulls links out of a raw page. walk_elements parses it into an arena and hands each element to a
 * visitor in document order, and outline_page and select_links each fill their result from inside
 * that visitor. outline_page gathers the first <base> href, every <a> with an href and the options
 * of every <select>; select_links gathers the elements any of the given selectors match. Texts and
 * attribute values are squeezed to single spaces, and a page the parse refuses yields empty
 * results.
 */
#include "render/page_links.h"

#include <functional>

#include "render/css_matcher.h"
#include "render/html_parse_guard.h"
#include "render/html_renderer.h"
#include "render/html_renderer_arena.h"
#include "render/html_renderer_scan.h"

namespace {

// Matching a rule's selector against every element of a page: enough for
// any real page, and a bound for a hostile one.
constexpr size_t kSelectSteps = 1 << 22;

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }

// Appends `piece` to `text`, each run of white space one space.
void append_squeezed(std::string& text, std::string_view piece) {
  // A space is dropped while `text` is empty or already ends in one: "a" plus " \n b" gives "a b".
  for (const char c : piece) {
    if (!is_space(c)) {
      text += c;
    } else if (!text.empty() && text.back() != ' ') {
      text += ' ';
    }
  }
}

// The visible text under `node`: its text nodes in order, scripts, styles
// and templates left out, white space squeezed and trimmed.
std::string visible_text(const GumboNode* node) {
  std::string text;
  std::vector<const GumboNode*> pending = {node};
  while (!pending.empty()) {
    const GumboNode* current = pending.back();
    pending.pop_back();
    switch (current->type) {
      case GUMBO_NODE_TEXT:
      case GUMBO_NODE_CDATA:
      case GUMBO_NODE_WHITESPACE:
        append_squeezed(text, current->v.text.text);
        break;
      case GUMBO_NODE_ELEMENT: {
        const GumboTag tag = current->v.element.tag;
        // Script, style and template are skipped with their subtrees. A <br> adds one space so the
        // words on either side of it do not run together.
        if (tag == GUMBO_TAG_SCRIPT || tag == GUMBO_TAG_STYLE || tag == GUMBO_TAG_TEMPLATE) break;
        if (tag == GUMBO_TAG_BR) append_squeezed(text, " ");
        const GumboVector& children = current->v.element.children;
        for (size_t k = children.length; k > 0; --k) {
          pending.push_back(static_cast<const GumboNode*>(children.data[k - 1]));
        }
        break;
      }
      default:
        break;
    }
  }
  if (!text.empty() && text.back() == ' ') text.pop_back();
  if (!text.empty() && text.front() == ' ') text.erase(0, 1);
  return text;
}

std::string attribute_of(const GumboNode* element, std::string_view name) {
  const GumboVector& attributes = element->v.element.attributes;
  for (size_t k = 0; k < attributes.length; ++k) {
    const auto* attribute = static_cast<const GumboAttribute*>(attributes.data[k]);
    // The first attribute with exactly this name wins. A missing attribute and an empty one both
    // give "", which is why callers ask has_attribute first.
    if (name == attribute->name) {
      std::string value;
      append_squeezed(value, attribute->value);
      if (!value.empty() && value.back() == ' ') value.pop_back();
      if (!value.empty() && value.front() == ' ') value.erase(0, 1);
      return value;
    }
  }
  return {};
}

bool has_attribute(const GumboNode* element, std::string_view name) {
  return gumbo_get_attribute(&element->v.element.attributes, std::string(name).c_str()) != nullptr;
}

// Parses `html` and calls `visit` for each element in document order; false
// when the page is too large or too costly to parse. The tree lives in an
// arena and goes with it.
bool walk_elements(std::string_view html, const std::function<void(const GumboNode*)>& visit) {
  ParseArena arena;
  const GumboOutput* output = parse_page_in_arena(html, arena);
  // On refusal nothing is visited. `visit` gets pointers into the arena, which is destroyed on
  // return, so it must copy out whatever it keeps.
  if (output == nullptr || output->root == nullptr) return false;
  std::vector<const GumboNode*> pending = {output->root};
  while (!pending.empty()) {
    const GumboNode* node = pending.back();
    pending.pop_back();
    // A node that is_css_element rejects is skipped together with everything under it.
    if (!is_css_element(node)) continue;
    visit(node);
    const GumboVector& children = node->v.element.children;
    for (size_t k = children.length; k > 0; --k) {
      pending.push_back(static_cast<const GumboNode*>(children.data[k - 1]));
    }
  }
  return true;
}

// The options of a <select>, each with its value (its text when it has none).
std::vector<PageLink> options_of(const GumboNode* select) {
  std::vector<PageLink> options;
  std::vector<const GumboNode*> pending = {select};
  while (!pending.empty()) {
    const GumboNode* node = pending.back();
    pending.pop_back();
    if (node->type != GUMBO_NODE_ELEMENT) continue;
    // Options are found at any depth, inside optgroups as well, and the walk does not go into an
    // option.
    if (node->v.element.tag == GUMBO_TAG_OPTION) {
      PageLink option{attribute_of(node, "value"), visible_text(node)};
      // <option>Chapter 2</option> gives target and text both "Chapter 2"; value="" keeps the
      // empty target.
      if (!has_attribute(node, "value")) option.target = option.text;
      options.push_back(std::move(option));
      continue;
    }
    const GumboVector& children = node->v.element.children;
    for (size_t k = children.length; k > 0; --k) {
      pending.push_back(static_cast<const GumboNode*>(children.data[k - 1]));
    }
  }
  return options;
}

}  // namespace

PageOutline outline_page(std::string_view html) {
  PageOutline outline;
  bool base_seen = false;
  walk_elements(html, [&](const GumboNode* element) {
    switch (element->v.element.tag) {
      case GUMBO_TAG_BASE:
        // Only the first <base> with an href counts; later ones are ignored.
        if (!base_seen && has_attribute(element, "href")) {
          outline.base_href = attribute_of(element, "href");
          base_seen = true;
        }
        break;
      case GUMBO_TAG_A:
        if (has_attribute(element, "href")) {
          outline.links.push_back({attribute_of(element, "href"), visible_text(element)});
        }
        break;
      case GUMBO_TAG_SELECT:
        outline.selects.push_back(options_of(element));
        break;
      default:
        break;
    }
  });
  return outline;
}

std::vector<PageLink> select_links(std::string_view html,
                                   const std::vector<CssComplexSelector>& selectors,
                                   std::string_view attribute) {
  std::vector<PageLink> selected;
  // With no selectors the page is not parsed at all.
  if (selectors.empty()) return selected;
  CssMatcher matcher(kSelectSteps, false);
  walk_elements(html, [&](const GumboNode* element) {
    // Once the step budget is spent, later elements are passed over; what was selected so far is
    // kept.
    if (matcher.exhausted()) return;
    for (const CssComplexSelector& selector : selectors) {
      // The first matching selector adds the element and ends the loop, so an element that several
      // selectors match appears once, in document order.
      if (matcher.matches(selector, element)) {
        // An empty `attribute` leaves every target empty.
        selected.push_back({attribute.empty() ? std::string() : attribute_of(element, attribute),
                            visible_text(element)});
        break;
      }
    }
  });
  return selected;
}
