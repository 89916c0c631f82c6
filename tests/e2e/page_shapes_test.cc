// The headless collector on catalogues and chapters shaped as real sites
// shape them: whatever the shape, the exported book is byte for byte the one
// the plain demo site gives.
#include <gtest/gtest.h>

#include <string>

#include "demo_site/demo_site.h"
#include "e2e/headless_collection.h"
#include "test_util.h"

namespace {

TEST(PageShapes, EveryShapeExportsThePlainSitesBook) {
  const TempDir base("novel-e2e-shapes");
  SiteOptions site;
  site.chapter_count = 40;
  site.seed = 5;
  const Collection reference = collect(site, base.file("reference"));
  ASSERT_EQ(reference.exit_status, 0) << reference.log;
  // Chapter links by their 第N章 text, chapter addresses in any of the forms
  // the shapes use; README shows the same run.
  const std::string rule = NOVEL_SHAPES_RULE;

  struct Case {
    const char* name;
    PageShape shape;
    GzipMode gzip = GzipMode::kNever;
    int soft_block_rate = 0;
  };
  const Case cases[] = {
      {"relative links over a latest block",
       {.links = LinkForm::kRelative, .latest_block = LatestBlock::kAbove}},
      {"chapters over three pages, titles outside the text",
       {.links = LinkForm::kRooted, .chapter_pages = 3, .title_outside = true}},
      {"a book page and a catalogue over pages, gzipped unasked",
       {.links = LinkForm::kBase,
        .toc_pages = 3,
        .toc_paging = TocPaging::kNext,
        .book_page = true},
       GzipMode::kAlways},
      {"everything at once, with soft blocks",
       {.links = LinkForm::kBase,
        .latest_block = LatestBlock::kBelow,
        .chapter_pages = 2,
        .toc_pages = 3,
        .toc_paging = TocPaging::kBoth,
        .book_page = true,
        .title_outside = true},
       GzipMode::kAsked,
       60},
  };
  int run = 0;
  for (const Case& c : cases) {
    SiteOptions shaped = site;
    shaped.shape = c.shape;
    shaped.gzip = c.gzip;
    shaped.soft_block_rate = c.soft_block_rate;
    const Collection collected = collect(shaped, base.file("shaped" + std::to_string(++run)), rule);
    EXPECT_EQ(collected.exit_status, 0) << c.name << "\n" << collected.log;
    EXPECT_TRUE(collected.export_bytes == reference.export_bytes) << c.name;
  }
}

}  // namespace
