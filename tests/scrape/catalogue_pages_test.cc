/*
 * Tests the helpers that look for further catalogue pages. page_may_link_further decides from raw
 * HTML whether a page is worth outlining. full_catalogue_link and next_page_link pick a link by
 * its text and resolve it against the page address. select_catalogue_pages accepts a <select> only
 * when its options are pages of this same catalogue.
 */
#include "scrape/catalogue_pages.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

constexpr char kPage[] = "http://book.mozhou.example/7/";

// A plain chapter list has no such word, select or base, so it is not outlined. Tag names match in
// any letter case.
TEST(CataloguePages, OnlyAPageWithALinkWordSelectOrBaseIsOutlined) {
  struct Case {
    const char* html;
    bool outlined;
  };
  const Case cases[] = {
      {"<ul><li><a href=\"//read.mozhou.example/chapter/1/2\">第1章</a></li></ul>", false},
      {"<a href=\"list.html\">查看完整目录</a>", true},
      {"<a href=\"/7/\">全部章节</a>", true},
      {"<a href=\"/7_2/\">下一页</a>", true},
      {"<SELECT name=\"page\"><option value=\"/7/\">1</option></SELECT>", true},
      {"<head><Base href=\"/7/\"></head>", true},
  };
  for (const Case& c : cases) EXPECT_EQ(page_may_link_further(c.html), c.outlined) << c.html;
}

TEST(CataloguePages, FindsTheFullCatalogueAndTheNextPageByLinkText) {
  PageOutline outline;
  outline.links = {{"/7/1.html", "第1章"},
                   {"javascript:void(0)", "点击阅读"},
                   {"list/", " 查看完整目录 >> "},
                   {"/7_2/", "下一页 »"},
                   {"/7_3/", "下一页目录"}};
  // The link text may carry spaces and arrows around the word. The relative "list/" resolves
  // inside the page's folder. The first 下一页 link wins over the later 下一页目录.
  EXPECT_EQ(full_catalogue_link(outline, kPage), "http://book.mozhou.example/7/list/");
  EXPECT_EQ(next_page_link(outline.links, kPage), "http://book.mozhou.example/7_2/");
  // A next-chapter link is not a next page, and an empty outline gives an empty address.
  EXPECT_EQ(next_page_link({{"/7/2.html", "下一章"}}, kPage), "");
  EXPECT_EQ(full_catalogue_link(PageOutline{}, kPage), "");
}

TEST(CataloguePages, ASelectCountsOnlyWhenItListsPagesOfThisCatalogue) {
  struct Case {
    const char* name;
    std::vector<PageLink> options;
    std::vector<std::string> pages;
  };
  const Case cases[] = {
      {"pages by folder",
       {{"/7/", "1"}, {"/7_2/", "2"}, {"/7_3/", "3"}},
       {"http://book.mozhou.example/7/", "http://book.mozhou.example/7_2/",
        "http://book.mozhou.example/7_3/"}},
      {"pages by file, relative",
       {{"./", "1"}, {"index_2.html", "2"}},
       {"http://book.mozhou.example/7/", "http://book.mozhou.example/7/index_2.html"}},
      {"this page not among them", {{"/7_2/", "2"}, {"/7_3/", "3"}}, {}},
      {"another host", {{"/7/", "1"}, {"http://other.mozhou.example/7_2/", "2"}}, {}},
      {"another folder", {{"/7/", "1"}, {"/sort/2/", "2"}}, {}},
      {"a choice of themes", {{"/7/", "1"}, {"day", "2"}, {"night", "3"}}, {}},
  };
  for (const Case& c : cases) {
    PageOutline outline;
    // The first select, with values 1 and 2, is not a page list; each case decides through the
    // second. It counts only if its options include this page, stay on its host and its folder or
    // the sibling pages beside it. Relative values such as "./" resolve against the page.
    outline.selects = {{{"1", "小"}, {"2", "大"}}, c.options};
    EXPECT_EQ(select_catalogue_pages(outline, kPage, kPage), c.pages) << c.name;
  }
}

}  // namespace
