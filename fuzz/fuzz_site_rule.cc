// Rule files come from users and from other users' shares: any text must
// either load as a whole rule or be refused with a message, never crash; a
// selector either parses or names a position inside the text.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "rules/content_selector.h"
#include "rules/rule_loader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  SiteRule rule;
  std::string error;
  if (!parse_site_rule(text, "fuzz.json", &rule, &error) && error.empty()) std::abort();

  ContentSelector selector;
  size_t position = 0;
  if (!parse_content_selector(text, &selector, &error, &position) &&
      (position > text.size() || !selector.empty())) {
    std::abort();
  }
  return 0;
}
