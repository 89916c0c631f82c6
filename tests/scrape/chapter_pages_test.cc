#include "scrape/chapter_pages.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "rules/content_selector.h"
#include "text/conversions.h"

namespace {

constexpr const char* kPage = "http://book.mozhou.example/b/7/1001.html";

RuleSelector selector_of(const std::string& text) {
  RuleSelector selector;
  selector.text = text;
  std::string error;
  size_t position = 0;
  EXPECT_TRUE(parse_content_selector(text, &selector.parsed, &error, &position)) << error;
  return selector;
}

TEST(NextPageText, NamesTheNextPageAloneOrDecorated) {
  struct Case {
    const char* text;
    bool next_page;
    bool next_chapter;
  };
  const std::vector<Case> cases = {
      {"下一页", true, false},
      {" 下一页→", true, false},
      {"下一页>>", true, false},
      {"[下一页]", true, false},
      {"【下一页】", true, false},
      {"下一页 »", true, false},
      {"\u3000下一頁\u3000", true, false},
      {"下一页目录", false, false},
      {"点击下一页继续阅读", false, false},
      {"下一章", false, true},
      {"下一章→", false, true},
      {"上一页", false, false},
      {"", false, false},
      {">>", false, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(is_next_page_text(c.text), c.next_page) << c.text;
    EXPECT_EQ(is_next_chapter_text(c.text), c.next_chapter) << c.text;
  }
}

TEST(JudgeNextPage, FollowsOnlyAFurtherPageOfTheSameChapter) {
  const std::vector<std::string> chapters = {"http://book.mozhou.example/b/7/1001.html",
                                             "http://book.mozhou.example/b/7/1002.html"};
  const std::string catalogue = "http://book.mozhou.example/b/7/";
  PartialChapter partial;
  partial.pages = 2;
  partial.visited = {chapters[0], "http://book.mozhou.example/b/7/1001_2.html"};
  PartialChapter full = partial;
  full.pages = kMaxChapterPages;
  struct Case {
    const char* name;
    NextPageLink link;
    const PartialChapter& partial;
    NextPage expected;
  };
  const std::vector<Case> cases = {
      {"a further page",
       {"http://book.mozhou.example/b/7/1001_3.html", "下一页"},
       partial,
       NextPage::kFollow},
      {"the next chapter", {chapters[1], "下一页"}, partial, NextPage::kEnd},
      {"a chapter further on",
       {"http://book.mozhou.example/b/7/1002.html", ""},
       partial,
       NextPage::kEnd},
      {"back to its first page", {chapters[0], "下一页"}, partial, NextPage::kEnd},
      {"back to an earlier page", {partial.visited[1], "下一页"}, partial, NextPage::kEnd},
      {"the catalogue", {catalogue, "下一页"}, partial, NextPage::kEnd},
      {"a next-chapter link",
       {"http://book.mozhou.example/b/7/1001_3.html", "下一章"},
       partial,
       NextPage::kEnd},
      {"no address", {"", "下一页"}, partial, NextPage::kEnd},
      {"past the most pages",
       {"http://book.mozhou.example/b/7/1001_51.html", "下一页"},
       full,
       NextPage::kTooMany},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(judge_next_page(c.link, c.partial, chapters, catalogue), c.expected) << c.name;
  }
}

TEST(FindNextPageLink, ResolvesTheLinkAsABrowserWould) {
  SiteRule by_text;
  SiteRule by_selector;
  by_selector.next_page = selector_of("#pager a.next");
  struct Case {
    const char* name;
    std::string html;
    const SiteRule& rule;
    std::optional<std::string> address;  // nullopt: no link found
  };
  const std::vector<Case> cases = {
      {"relative", "<a href='1001_2.html'>下一页</a>", by_text,
       "http://book.mozhou.example/b/7/1001_2.html"},
      {"first of several",
       "<a href='/x'>上一页</a><a href='?p=2'>下一页→</a><a href='y'>下一页</a>", by_text,
       "http://book.mozhou.example/b/7/1001.html?p=2"},
      {"entity and fragment", "<a href='1001_2.html?a=1&amp;b=2#top'>下一页</a>", by_text,
       "http://book.mozhou.example/b/7/1001_2.html?a=1&b=2"},
      {"against the base", "<base href='//read.mozhou.example/r/'><a href='2.html'>下一页</a>",
       by_text, "http://read.mozhou.example/r/2.html"},
      {"base that does not parse", "<base href='http://[bad'><a href='2.html'>下一页</a>", by_text,
       "http://book.mozhou.example/b/7/2.html"},
      {"another scheme", "<a href='javascript:void(0)'>下一页</a>", by_text, ""},
      {"no such link", "<a href='1002.html'>下一章</a>", by_text, std::nullopt},
      {"the rule's selector",
       "<div id='pager'><a href='p1'>1</a><a class='next' href='1001_2.html'>继续</a></div>",
       by_selector, "http://book.mozhou.example/b/7/1001_2.html"},
      {"text when the selector picks nothing", "<a href='1001_2.html'>下一页</a>", by_selector,
       "http://book.mozhou.example/b/7/1001_2.html"},
  };
  for (const Case& c : cases) {
    const std::optional<NextPageLink> link = find_next_page_link(c.html, kPage, c.rule);
    ASSERT_EQ(link.has_value(), c.address.has_value()) << c.name;
    if (link) {
      EXPECT_EQ(link->address, *c.address) << c.name;
    }
  }
}

TEST(MayLinkNextPage, OnlyPagesThatSayItOrARuleThatNamesIt) {
  SiteRule rule;
  EXPECT_FALSE(may_link_next_page("<a href='2'>上一章</a><a>下一章</a>", rule));
  EXPECT_TRUE(may_link_next_page("<a href='2'>下一页</a>", rule));
  rule.next_page = selector_of("a.next");
  EXPECT_TRUE(may_link_next_page("<p>正文</p>", rule));
}

TEST(AppendPage, JoinsThePagesAsOneText) {
  struct Case {
    const char* name;
    CleanedChapter chapter;
    CleanedChapter page;
    CleanedChapter expected;
  };
  const std::string a = utf8_to_ansi("　　甲\r\n");
  const std::string b = utf8_to_ansi("　　乙\r\n");
  const std::vector<Case> cases = {
      {"closing line breaks", {a + "\r\n", ""}, {b + "\r\n", ""}, {a + b + "\r\n", ""}},
      {"leading line breaks of the page",
       {a + "\r\n", ""},
       {"\r\n" + b + "\r\n", ""},
       {a + b + "\r\n", ""}},
      {"a last line without its own break",
       {utf8_to_ansi("甲") + "\r\n", ""},
       {utf8_to_ansi("乙") + "\r\n", ""},
       {utf8_to_ansi("甲\r\n乙\r\n"), ""}},
      {"UTF-8 text of the page",
       {a + "\r\n", ""},
       {"?\r\n", "😀\r\n"},
       {a + "?\r\n", "　　甲\r\n😀\r\n"}},
      {"UTF-8 text of the chapter",
       {"?\r\n", "😀\r\n"},
       {b + "\r\n", ""},
       {"?\r\n" + b + "\r\n", "😀\r\n　　乙\r\n\r\n"}},
  };
  for (Case c : cases) {
    append_page(c.chapter, c.page);
    EXPECT_EQ(c.chapter.text, c.expected.text) << c.name;
    EXPECT_EQ(c.chapter.unicode, c.expected.unicode) << c.name;
  }
}

}  // namespace
