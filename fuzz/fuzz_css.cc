// The CSS tokenizer, selector parser and condition evaluators must take any
// bytes as a style sheet without reading out of bounds or looping, and
// matching what they parse must stay within its steps.
#include <gumbo.h>

#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "render/css_conditions.h"
#include "render/css_matcher.h"
#include "render/css_selector.h"
#include "render/css_tokenizer.h"

namespace {

// A small page to match selectors against, parsed once.
const GumboNode* sample_page() {
  static constexpr std::string_view kPage =
      "<div id=a class='b c'><p>x</p><p lang=en-GB title='t "
      "u'>y<span>z</span></p></div><ul><li>1<li>2</ul>";
  static GumboOutput* output =
      gumbo_parse_with_options(&kGumboDefaultOptions, kPage.data(), kPage.size());
  return output->document;
}

void read_rules(std::string_view sheet, int depth) {
  CssRuleReader reader(sheet);
  CssRule rule;
  while (reader.next(rule)) {
    if (rule.prelude.size() > sheet.size() || rule.block.size() > sheet.size()) std::abort();
    if (!rule.at_name.empty()) {
      css_media_matches(rule.prelude);
      css_supports(rule.prelude);
      if (depth < 4 && rule.has_block) read_rules(rule.block, depth + 1);
      continue;
    }
    CssDeclarationReader declarations(rule.block);
    CssDeclaration declaration;
    while (declarations.next(declaration)) {
      if (declaration.name.empty()) std::abort();
    }
    if (const auto selectors = parse_css_selectors(rule.prelude)) {
      first_css_match(sample_page(), *selectors, 10000);
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  read_rules(std::string_view(reinterpret_cast<const char*>(data), size), 0);
  return 0;
}
