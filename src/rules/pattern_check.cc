/*
 * Asks the engine to compile a pattern against an empty subject and passes on its refusal,
 * counting the failing character from 0 for rule messages.
 */
#include "rules/pattern_check.h"

#include <algorithm>

#include "text/regex_object.h"

std::optional<PatternError> pattern_compile_error(std::string_view pattern, bool case_sensitive) {
  RegexObject regex;
  if (regex.execute(pattern, "", case_sensitive)) return std::nullopt;
  PatternError error;
  error.message = regex.pattern_error(&error.position);
  return error;
}

bool check_rule_pattern(std::string_view pattern, std::string* problem) {
  // The engine counts from 1, so position 5 prints as character 4, and 0 stays 0.
  const std::optional<PatternError> error = pattern_compile_error(pattern, true);
  if (!error) return true;
  *problem = "invalid pattern: " + error->message + " at character " +
             std::to_string(std::max<int64_t>(0, error->position - 1));
  return false;
}
