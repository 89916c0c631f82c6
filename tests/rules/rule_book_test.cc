/*
 * Checks how SiteRuleBook picks a rule for an address: a forced rule wins, then a rule whose hosts
 * serve the address's host, and otherwise the built-in rule; put_rule replaces the rule loaded
 * from the same source file.
 */
#include "rules/rule_book.h"

#include <gtest/gtest.h>

namespace {

SiteRule rule_named(const char* source, const char* host) {
  SiteRule rule;
  rule.source = source;
  rule.hosts = {host};
  return rule;
}

TEST(SiteRuleBook, ChoosesForcedThenByHostThenBuiltIn) {
  SiteRuleBook book;
  book.set_rules({rule_named("a.json", "example.com"), rule_named("b.json", "other.example")});
  struct Case {
    const char* address;
    const char* source;
  };
  // With leading spaces, the address matches no host and falls to the built-in rule.
  const Case cases[] = {
      {"https://www.example.com/book/1/", "a.json"},
      {"http://user@other.example:8080/x", "b.json"},
      {"  other.example/x", "built-in"},
      {"http://unknown.example/", "built-in"},
      {"", "built-in"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(book.rule_for_address(c.address)->source, c.source) << c.address;
  }

  book.put_rule(rule_named("a.json", "unknown.example"));
  EXPECT_EQ(book.rule_for_address("http://unknown.example/")->source, "a.json");
  // The new a.json rule replaced the old one, so example.com now has no host rule.
  EXPECT_EQ(book.host_rule("http://www.example.com/"), nullptr);

  auto forced = std::make_shared<const SiteRule>(rule_named("forced.json", "nowhere"));
  book.set_forced_rule(forced);
  EXPECT_EQ(book.rule_for_address("http://other.example/"), forced);
  book.set_forced_rule(nullptr);
  EXPECT_EQ(book.rule_for_address("http://other.example/")->source, "b.json");
}

}  // namespace
