/*
 * Serves a 40-chapter demo book in each catalogue page shape, runs a Match with a chapter-link
 * pattern, then lists the chapters from the page. It expects every chapter address exactly once in
 * reading order, a first title that matches the book, and a count label without a full-width
 * semicolon.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "scrape/catalogue_match.h"
#include "scrape/chapter_list.h"
#include "scrape/scrape_fixture.h"

namespace {

using DemoCatalogue = ScrapeFixture;

// Chapter links by their 第N章 text, whatever form their address takes.
constexpr char kLinkPattern[] = "<a href=\"[^\"]*\"[^>]*>第[0-9]+章[^<]*</a>";
// An address is taken either as host:port/chapter/N/N or as a lowercase .html path.
constexpr char kAddressPattern[] = "[0-9.:]+/chapter/[0-9]+/[0-9]+|[0-9a-z_/]+\\.html";

TEST_F(DemoCatalogue, EveryCatalogueShapeListsTheBookOnceInOrder) {
  struct Case {
    const char* name;
    PageShape shape;
  };
  const Case cases[] = {
      {"relative links", {.links = LinkForm::kRelative}},
      {"rooted links under a latest block",
       {.links = LinkForm::kRooted, .latest_block = LatestBlock::kAbove}},
      {"<base> links over a latest block",
       {.links = LinkForm::kBase, .latest_block = LatestBlock::kBelow}},
      {"pages in a select", {.toc_pages = 4, .toc_paging = TocPaging::kSelect}},
      {"pages by 下一页",
       {.links = LinkForm::kRelative, .toc_pages = 4, .toc_paging = TocPaging::kNext}},
      {"a book page", {.links = LinkForm::kRelative, .book_page = true}},
      {"everything at once",
       {.links = LinkForm::kBase,
        .latest_block = LatestBlock::kAbove,
        .toc_pages = 3,
        .toc_paging = TocPaging::kBoth,
        .book_page = true}},
  };
  for (const Case& c : cases) {
    SiteOptions site = book_of(40, 3);
    site.shape = c.shape;
    serve(site);
    // The pattern is entered as GBK, the encoding these controls hold, just as the label is read
    // back through ansi_to_utf8.
    controls_.set_edit(EditBox::kMatchPattern, gbk(kLinkPattern));
    run_match();
    const ChapterListing listing =
        list_chapters(state_, kAddressPattern, controls_.edit_text(EditBox::kCatalogueAddress));
    std::vector<std::string> expected;
    for (int chapter = 1; chapter <= 40; ++chapter) {
      // Expected addresses are absolute, built from the served host and each chapter's path.
      expected.push_back("http://" + host_ + site_->addresses().chapter_path(chapter));
    }
    std::vector<std::string> got;
    for (const ListedChapter& chapter : listing.chapters) got.push_back(chapter.address);
    EXPECT_EQ(got, expected) << c.name;
    // The guard keeps a failed listing from indexing an empty vector.
    if (!listing.chapters.empty()) {
      EXPECT_EQ(ansi_to_utf8(listing.chapters[0].title), book().chapter_title(1)) << c.name;
    }
    EXPECT_EQ(controls_.count_label().find(gbk("；")), std::string::npos)
        << c.name << ": " << ansi_to_utf8(controls_.count_label());
  }
}

}  // namespace
