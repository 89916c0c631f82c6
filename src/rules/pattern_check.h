// Checks a pattern before it is used: a site rule's patterns when the rule is
// loaded, so that a rule with a pattern the engine refuses is never applied
// half, and (through pattern_compile_error) the window's patterns before
// Match and Collect fetch anything.
// Pure; safe from any thread.
#ifndef NOVEL_RULES_PATTERN_CHECK_H_
#define NOVEL_RULES_PATTERN_CHECK_H_

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// Why the engine refused a pattern.
struct PatternError {
  std::string message;   // the engine's reason (ASCII)
  int64_t position = 0;  // the character of the pattern (from 1) where it gave up
};

// Empty when GBK `pattern` compiles as RegexObject::execute compiles it with
// `case_sensitive` (and multi-line anchors); otherwise why not.
std::optional<PatternError> pattern_compile_error(std::string_view pattern, bool case_sensitive);

// True when `pattern` (GBK) compiles, letter case kept; otherwise `problem`
// says why, counting the character from 0.
bool check_rule_pattern(std::string_view pattern, std::string* problem);

#endif  // NOVEL_RULES_PATTERN_CHECK_H_
