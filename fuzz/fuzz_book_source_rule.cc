// Book sources come from strangers' shares: any rule text must either parse
// or be refused with a reason, and a parsed rule must evaluate on any page
// without crashing or hanging. The input is a rule, a line feed and a page;
// the whole input is also tried as a file of sources.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "rules/book_source.h"
#include "rules/source_rule.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const size_t line_end = input.find('\n');
  const std::string_view expression = input.substr(0, line_end);
  const std::string_view html =
      line_end == std::string_view::npos ? std::string_view() : input.substr(line_end + 1);
  const SourcePage page(html);
  for (const SourceRuleUse use : {SourceRuleUse::kList, SourceRuleUse::kText}) {
    SourceRule rule;
    SourceRuleError error;
    if (!parse_source_rule(expression, use, &rule, &error)) {
      if (error.message.empty()) std::abort();
      continue;
    }
    if (use == SourceRuleUse::kList) {
      for (const GumboNode* element : select_source_elements(rule, page)) {
        if (element == nullptr) std::abort();
      }
    } else {
      source_text(rule, page);
    }
  }
  import_book_sources(input, "fuzz.json", ".").report();
  return 0;
}
