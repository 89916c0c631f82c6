#include "rules/content_selector.h"

#include <optional>
#include <utility>

bool parse_content_selector(std::string_view text, ContentSelector* selector, std::string* error,
                            size_t* error_position) {
  selector->selectors.clear();
  if (text.empty()) return true;
  size_t stopped_at = 0;
  std::optional<std::vector<CssComplexSelector>> parsed = parse_css_selectors(text, &stopped_at);
  if (!parsed) {
    // Positions count a comment as one space; the byte is named only where
    // the text has none.
    *error = "unsupported selector syntax";
    if (stopped_at < text.size() && text.find("/*") == std::string_view::npos) {
      *error += " near '" + std::string(1, text[stopped_at]) + "'";
    }
    *error_position = stopped_at;
    return false;
  }
  selector->selectors = std::move(*parsed);
  return true;
}
