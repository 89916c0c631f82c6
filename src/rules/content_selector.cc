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
