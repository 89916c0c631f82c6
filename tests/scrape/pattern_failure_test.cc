#include "scrape/pattern_failure.h"

#include <gtest/gtest.h>

#include <string>

#include "rules/pattern_check.h"

namespace {

// The window and a site rule report the same engine message for a pattern;
// the window counts its character from 1, a rule's message from 0.
TEST(PatternFailure, WindowAndRuleReportTheEnginesMessageAndCharacter) {
  struct Case {
    std::string pattern;
    std::string message;
    int64_t position;  // from 1
  };
  const Case cases[] = {
      {"(unclosed", "missing closing parenthesis", 10},
      {"a[b", "missing terminating ] for character class", 4},
      {"\xD5\xC2(?<", "subpattern name expected", 5},  // a two-byte character counts once
      {"*a", "quantifier does not follow a repeatable item", 1},
  };
  for (const Case& c : cases) {
    const std::optional<PatternFailure> failure = check_pattern(EditBox::kFilterPattern, c.pattern);
    ASSERT_TRUE(failure.has_value()) << c.pattern;
    EXPECT_EQ(failure->box, EditBox::kFilterPattern) << c.pattern;
    EXPECT_EQ(failure->engine_message, c.message) << c.pattern;
    EXPECT_EQ(failure->position, c.position) << c.pattern;
    std::string problem;
    EXPECT_FALSE(check_rule_pattern(c.pattern, &problem)) << c.pattern;
    EXPECT_EQ(problem,
              "invalid pattern: " + c.message + " at character " + std::to_string(c.position - 1));
  }
  std::string problem = "untouched";
  EXPECT_FALSE(check_pattern(EditBox::kMatchPattern, "<a href=\"(\\d+)\">").has_value());
  EXPECT_TRUE(check_rule_pattern("<a href=\"(\\d+)\">", &problem));
  EXPECT_EQ(problem, "untouched");
}

}  // namespace
