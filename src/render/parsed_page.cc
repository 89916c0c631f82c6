/*
 * Parses a page once, after folding its plain text runs, and offers lookups over the gumbo tree:
 * the body, attributes, an element's selector-style name and the visible text under a node. Folded
 * text is read back through text_of, which expands runs into one reused buffer, so text_under
 * copies each piece into its own string at once. squeezed_value and text_under squeeze white space
 * the same way, so link texts and attribute values compare alike.
 */
#include "render/parsed_page.h"

#include <algorithm>
#include <vector>

#include "platform/ascii.h"
#include "render/css_matcher.h"
#include "render/html_parse_guard.h"
#include "render/html_renderer.h"
#include "render/html_renderer_scan.h"

namespace {

// Whether `name` can stand in a selector as it is: letters, digits, '-' and
// '_', not starting with a digit or "--" or "-digit".
bool plain_identifier(std::string_view name) {
  // Examples: "a1" and "-a" pass; "1a", "-1a", "--a" and "-" fail, as does any name with another
  // byte, so non-ASCII ids and classes are left out.
  if (name.empty() || (name[0] >= '0' && name[0] <= '9')) return false;
  if (name[0] == '-' && (name.size() == 1 || name[1] == '-' || (name[1] >= '0' && name[1] <= '9')))
    return false;
  for (const char c : name) {
    if (!is_ascii_letter(c) && !(c >= '0' && c <= '9') && c != '-' && c != '_') return false;
  }
  return true;
}

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }

// Turns each run of white space into one space and never adds one at the very start; since it
// looks at the end of `text`, a run split over two calls still gives one space.
void append_squeezed(std::string& text, std::string_view piece) {
  for (const char c : piece) {
    if (!is_space(c)) {
      text += c;
    } else if (!text.empty() && text.back() != ' ') {
      text += ' ';
    }
  }
}

// The attributes the finders read, which the fold must keep as written.
class FinderReads : public StyleSheetReads {
 public:
  void add_style_sheet(std::string_view) override {}
  bool reads_attribute(std::string_view name) const override {
    // Only these four names are reported as read, so the fold keeps them as written.
    for (const std::string_view kept : {"id", "class", "href", "hidden"}) {
      if (equals_ignoring_ascii_case(name, kept)) return true;
    }
    return false;
  }
};

}  // namespace

ParsedPage::ParsedPage(std::string_view html) {
  // An oversized page is never parsed; root_ stays null and every reader sees no tree.
  if (html.size() > kMaxHtmlBytes) return;
  FinderReads reads;
  // When folding succeeds gumbo parses the folded markup, held in folded_ for the life of this
  // object.
  if (fold_text_runs(html, folded_, &reads)) html = folded_.markup;
  const GumboOutput* output = parse_page_in_arena(html, arena_);
  if (output != nullptr) root_ = output->root;
}

const GumboNode* ParsedPage::body() const {
  if (root_ == nullptr || root_->type != GUMBO_NODE_ELEMENT) return nullptr;
  const GumboVector& children = root_->v.element.children;
  // Only the root's direct children are looked at.
  for (size_t k = 0; k < children.length; ++k) {
    const auto* child = static_cast<const GumboNode*>(children.data[k]);
    if (child->type == GUMBO_NODE_ELEMENT && child->v.element.tag == GUMBO_TAG_BODY) return child;
  }
  return nullptr;
}

const char* element_attribute(const GumboNode* element, const char* name) {
  const GumboAttribute* attribute = gumbo_get_attribute(&element->v.element.attributes, name);
  return attribute == nullptr ? nullptr : attribute->value;
}

std::string element_compound(const GumboNode* element) {
  const GumboElement& parts = element->v.element;
  // Example: <div id="Main" class=" box Red 2x"> gives "div#main.box.red"; "2x" is dropped as it
  // starts with a digit.
  std::string compound = parts.tag == GUMBO_TAG_UNKNOWN ? lowered_ascii(unknown_tag_name(parts))
                                                        : gumbo_normalized_tagname(parts.tag);
  if (const char* id = element_attribute(element, "id"); id != nullptr && plain_identifier(id)) {
    compound += '#';
    compound += lowered_ascii(id);
  }
  if (const char* classes = element_attribute(element, "class"); classes != nullptr) {
    std::string_view rest = classes;
    while (!rest.empty()) {
      const size_t start = rest.find_first_not_of(" \t\n\r\f");
      if (start == std::string_view::npos) break;
      rest.remove_prefix(start);
      // When no white space follows the last class, end is the size of rest.
      const size_t end = std::min(rest.find_first_of(" \t\n\r\f"), rest.size());
      if (plain_identifier(rest.substr(0, end))) {
        compound += '.';
        compound += lowered_ascii(rest.substr(0, end));
      }
      rest.remove_prefix(end);
    }
  }
  return compound;
}

std::string_view ParsedPage::text_of(const GumboNode* node) {
  const std::string_view text = node->v.text.text;
  // Text with no folded run comes straight from the tree; otherwise the shared buffer is
  // overwritten.
  if (!has_folded_run(text)) return text;
  unfolded_.clear();
  unfold_text_runs(text, folded_.runs, unfolded_);
  return unfolded_;
}

std::string ParsedPage::text_under(const GumboNode* node) {
  std::string text;
  // An explicit stack instead of recursion; children are pushed last first so they pop in document
  // order.
  std::vector<const GumboNode*> pending = {node};
  while (!pending.empty()) {
    const GumboNode* current = pending.back();
    pending.pop_back();
    if (current->type == GUMBO_NODE_TEXT || current->type == GUMBO_NODE_CDATA ||
        current->type == GUMBO_NODE_WHITESPACE) {
      append_squeezed(text, text_of(current));
      continue;
    }
    if (current->type != GUMBO_NODE_ELEMENT) continue;
    const GumboTag tag = current->v.element.tag;
    if (tag == GUMBO_TAG_SCRIPT || tag == GUMBO_TAG_STYLE || tag == GUMBO_TAG_TEMPLATE) continue;
    // A <br> counts as white space between the words on either side of it.
    if (tag == GUMBO_TAG_BR) append_squeezed(text, " ");
    const GumboVector& children = current->v.element.children;
    for (size_t k = children.length; k > 0; --k) {
      pending.push_back(static_cast<const GumboNode*>(children.data[k - 1]));
    }
  }
  // Drops the space a trailing run of white space left.
  if (!text.empty() && text.back() == ' ') text.pop_back();
  if (!text.empty() && text.front() == ' ') text.erase(0, 1);
  return text;
}

// Example: "  a \n b " gives "a b".
std::string squeezed_value(std::string_view value) {
  std::string squeezed;
  append_squeezed(squeezed, value);
  if (!squeezed.empty() && squeezed.back() == ' ') squeezed.pop_back();
  if (!squeezed.empty() && squeezed.front() == ' ') squeezed.erase(0, 1);
  return squeezed;
}
