// Checks a pattern of a site rule before the rule is used, so that a rule
// with a pattern the engine refuses is never applied half.
// Pure; safe from any thread.
#ifndef NOVEL_RULES_PATTERN_CHECK_H_
#define NOVEL_RULES_PATTERN_CHECK_H_

#include <string>
#include <string_view>

// True when `pattern` (GBK) compiles; otherwise `problem` says why.
bool check_rule_pattern(std::string_view pattern, std::string* problem);

#endif  // NOVEL_RULES_PATTERN_CHECK_H_
