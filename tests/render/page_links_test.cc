/*
 * Checks outline_page, which lists a page's base href, its links and the options of each select,
 * and select_links, which gives one attribute and the text of each element a selector list picks.
 * Both read the page as a browser's parser would: entities are decoded, hrefs trimmed and script
 * text left out.
 */
#include "render/page_links.h"

#include <gtest/gtest.h>

#include "render/css_selector.h"
#include "render/html_renderer.h"

namespace {

// A catalogue in the shape real sites use: a base, a nav bar, a page select,
// a latest block and the main list, with entities and white space in hrefs
// and texts.
constexpr const char* kCatalogue = R"(<html><head><title>书</title>
<base href="/book/7/"><base href="/ignored/"></head><body>
<div class="nav"><a href="/">首页</a> <a>no href</a></div>
<select name="page"><option value="index.html">第1页</option>
<option value="index_2.html" selected>第2页</option><option>第3页</option></select>
<dl><dt>最新章节</dt><dd><a href="1002.html?a=1&amp;b=2">第二章
   归来</a></dd>
<dt>正文</dt><dd><a href=" 1001.html "><b>第一章</b>&nbsp;开始<script>x()</script></a></dd>
<dd><a href="1002.html?a=1&amp;b=2">第二章 归来</a></dd></dl>
<a href="index_2.html">下一页</a></body></html>)";

TEST(OutlinePage, ReadsBaseLinksAndSelectsAsABrowserWould) {
  const PageOutline outline = outline_page(kCatalogue);
  EXPECT_EQ(outline.base_href, "/book/7/");
  // Five links, since the anchor without href is left out while the latest chapter link appears
  // again in the main list.
  ASSERT_EQ(outline.links.size(), 5u);
  EXPECT_EQ(outline.links[0].target, "/");
  EXPECT_EQ(outline.links[1].target, "1002.html?a=1&b=2");
  // The line break and indent inside the link text collapse to one space, while &nbsp; below stays
  // U+00A0.
  EXPECT_EQ(outline.links[1].text, "第二章 归来");
  EXPECT_EQ(outline.links[2].target, "1001.html");
  EXPECT_EQ(outline.links[2].text, "第一章\u00a0开始");
  EXPECT_EQ(outline.links[4].text, "下一页");
  ASSERT_EQ(outline.selects.size(), 1u);
  ASSERT_EQ(outline.selects[0].size(), 3u);
  EXPECT_EQ(outline.selects[0][1].target, "index_2.html");
  EXPECT_EQ(outline.selects[0][1].text, "第2页");
  EXPECT_EQ(outline.selects[0][2].target, "第3页");  // no value: its text
}

TEST(SelectLinks, GivesTheNamedAttributeAndTheTextOfEachPickedElement) {
  const auto selectors = parse_css_selectors("dl dd a");
  ASSERT_TRUE(selectors.has_value());
  const std::vector<PageLink> chapters = select_links(kCatalogue, *selectors, "href");
  ASSERT_EQ(chapters.size(), 3u);
  EXPECT_EQ(chapters[1].target, "1001.html");
  EXPECT_EQ(chapters[2].text, "第二章 归来");

  const auto options = parse_css_selectors("select option");
  ASSERT_TRUE(options.has_value());
  // Unlike outline_page, select_links leaves target empty for the option with no value rather than
  // using its text.
  const std::vector<PageLink> pages = select_links(kCatalogue, *options, "value");
  ASSERT_EQ(pages.size(), 3u);
  EXPECT_EQ(pages[2].target, "");  // the attribute is missing
  EXPECT_TRUE(select_links(kCatalogue, *parse_css_selectors("#none"), "href").empty());
}

TEST(OutlinePage, EmptyAndOversizedPagesHaveNoLinks) {
  EXPECT_TRUE(outline_page("").links.empty());
  // One byte over kMaxHtmlBytes drops all links, even the anchor at the very start of the page.
  const std::string huge(kMaxHtmlBytes + 1, 'a');
  EXPECT_TRUE(outline_page("<a href=x>y</a>" + huge).links.empty());
}

}  // namespace
