#include "rules/content_selector.h"

namespace {

bool is_name_byte(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '_' || static_cast<unsigned char>(c) >= 0x80;
}

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }

char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

std::string lower_text(std::string_view text) {
  std::string lowered(text);
  for (char& c : lowered) c = lower(c);
  return lowered;
}

bool equal_ignoring_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

bool has_class(std::string_view class_list, std::string_view wanted) {
  size_t i = 0;
  while (i < class_list.size()) {
    while (i < class_list.size() && is_space(class_list[i])) ++i;
    const size_t start = i;
    while (i < class_list.size() && !is_space(class_list[i])) ++i;
    if (i > start && equal_ignoring_case(class_list.substr(start, i - start), wanted)) return true;
  }
  return false;
}

// Reads the name at `*at`; empty when none starts there.
std::string_view read_name(std::string_view text, size_t* at) {
  const size_t start = *at;
  while (*at < text.size() && is_name_byte(text[*at])) ++*at;
  return text.substr(start, *at - start);
}

}  // namespace

bool parse_content_selector(std::string_view text, ContentSelector* selector, std::string* error,
                            size_t* error_position) {
  selector->parts.clear();
  auto fail = [&](std::string message, size_t at) {
    selector->parts.clear();
    *error = std::move(message);
    *error_position = at;
    return false;
  };
  size_t at = 0;
  while (at < text.size()) {
    while (at < text.size() && is_space(text[at])) ++at;
    if (at == text.size()) break;
    SelectorPart part;
    const size_t part_start = at;
    part.tag = lower_text(read_name(text, &at));
    while (at < text.size() && !is_space(text[at])) {
      const char mark = text[at];
      if (mark != '#' && mark != '.') {
        return fail("unsupported selector syntax '" + std::string(1, mark) +
                        "' (use tag, #id, .class and spaces)",
                    at);
      }
      ++at;
      const std::string_view name = read_name(text, &at);
      if (name.empty()) return fail(std::string("a name must follow '") + mark + "'", at);
      if (mark == '#') {
        if (!part.id.empty()) return fail("two ids in one part", at - name.size() - 1);
        part.id = lower_text(name);
      } else {
        part.classes.push_back(lower_text(name));
      }
    }
    if (part.tag.empty() && part.id.empty() && part.classes.empty()) {
      return fail("unsupported selector syntax", part_start);
    }
    selector->parts.push_back(std::move(part));
  }
  return true;
}

bool selector_part_matches(const SelectorPart& part, const SelectorElement& element) {
  if (!part.tag.empty() && !equal_ignoring_case(part.tag, element.tag)) return false;
  if (!part.id.empty() && !equal_ignoring_case(part.id, element.id)) return false;
  for (const std::string& wanted : part.classes) {
    if (!has_class(element.class_list, wanted)) return false;
  }
  return true;
}

bool selector_matches(const ContentSelector& selector, const std::vector<SelectorElement>& path) {
  if (selector.parts.empty() || path.empty()) return false;
  if (!selector_part_matches(selector.parts.back(), path.back())) return false;
  // Descendant parts only: matching each remaining part at the innermost
  // ancestor that fits never misses a match a later ancestor would give.
  size_t next_ancestor = path.size() - 1;
  for (size_t part = selector.parts.size() - 1; part-- > 0;) {
    bool found = false;
    while (next_ancestor > 0) {
      --next_ancestor;
      if (selector_part_matches(selector.parts[part], path[next_ancestor])) {
        found = true;
        break;
      }
    }
    if (!found) return false;
  }
  return true;
}
