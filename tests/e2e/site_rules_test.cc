// The headless collector on a site laid out otherwise than the built-in one:
// its rule gives exactly the chapters' texts.
#include <gtest/gtest.h>

#include <string>

#include "demo_site/book_pages.h"
#include "demo_site/demo_site.h"
#include "e2e/headless_collection.h"
#include "test_util.h"

namespace {

TEST(SiteRules, TheOtherLayoutExportsTheSameBookWithItsRule) {
  const TempDir base("novel-e2e-rules");
  SiteOptions site;
  site.chapter_count = 40;
  site.seed = 9;
  const Collection reference = collect(site, base.file("reference"));
  ASSERT_EQ(reference.exit_status, 0) << reference.log;

  site.layout = SiteLayout::kOther;
  const Collection with_rule = collect(site, base.file("rule"), NOVEL_DEMO_RULE);
  EXPECT_EQ(with_rule.exit_status, 0) << with_rule.log;
  EXPECT_TRUE(with_rule.export_bytes == reference.export_bytes);

  // Without the rule the catalogue's links are not found by the demo's
  // patterns at all: the run says so instead of writing an empty book.
  const Collection without = collect(site, base.file("none"));
  EXPECT_EQ(without.exit_status, 2) << without.log;
}

}  // namespace
