// The rule shipped for the demo site's other layout, read as a user's rule is.
#include <gtest/gtest.h>

#include "demo_site/other_layout.h"
#include "rules/rule_loader.h"
#include "text/conversions.h"
#include "text/regex_object.h"

namespace {

// The shipped rule's link pattern runs over the ANSI catalogue page; the 30 link matches are
// joined, and the address pattern must pull out each chapter's host and path in order.
TEST(DemoRule, ItsPatternsFindEveryChapterOfTheOtherLayout) {
  SiteRule rule;
  std::string error;
  ASSERT_TRUE(load_site_rule_file(NOVEL_DEMO_RULE, &rule, &error)) << error;
  ASSERT_TRUE(rule.link_pattern && rule.address_pattern);

  const GeneratedBook book(30, 5);
  RegexObject links;
  ASSERT_TRUE(links.execute(*rule.link_pattern,
                            utf8_to_ansi(other_layout_catalogue_page(book, "127.0.0.1:8080"))));
  ASSERT_EQ(links.match_count(), 30);
  std::string joined;
  // Match numbers start at 1, so the loop runs from 1 through match_count.
  for (int64_t i = 1; i <= links.match_count(); ++i) joined += links.match_text(i);

  RegexObject addresses;
  ASSERT_TRUE(addresses.execute(*rule.address_pattern, joined));
  ASSERT_EQ(addresses.match_count(), 30);
  for (int chapter = 1; chapter <= 30; ++chapter) {
    EXPECT_EQ(addresses.match_text(chapter), "127.0.0.1:8080" + book.chapter_path(chapter));
  }
}

}  // namespace
