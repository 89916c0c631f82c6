#include "rules/pattern_check.h"

#include "platform/regex_engine.h"
#include "text/conversions.h"

bool check_rule_pattern(std::string_view pattern, std::string* problem) {
  RegexEngine engine;
  if (engine.compile(ansi_to_utf8(pattern), false, true)) return true;
  *problem = "invalid pattern: " + engine.error_message() + " at character " +
             std::to_string(engine.error_character());
  return false;
}
