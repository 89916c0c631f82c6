/*
 * Tests add_title_line, which puts a chapter title on its own first line unless the text already
 * opens with it, and title_on_page, which reads a title from the element a site rule's selector
 * names. Titles are trimmed and kept to one line. Both the GBK text and the UTF-8 text beside it,
 * when present, get the title.
 */
#include "scrape/title_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "rules/content_selector.h"
#include "text/conversions.h"

namespace {

std::string gbk(std::string_view utf8) { return utf8_to_ansi(utf8); }

TEST(AddTitleLine, PutsTheTitleInFrontOnceOnALineOfItsOwn) {
  struct Case {
    const char* name;
    std::string text;      // UTF-8 here; the row's text is its GBK
    std::string title;     // GBK form given, UTF-8 here
    std::string expected;  // UTF-8
  };
  // A title already on the first non-blank line is left as it is, even with other spaces or more
  // after it; one found only further down is still added at the front. Leading blank lines give
  // way to the title, and its line break turns into spaces.
  const std::vector<Case> cases = {
      {"added", "　　甲乙\r\n\r\n", "第1章 雾", "第1章 雾\r\n　　甲乙\r\n\r\n"},
      {"already the first line", "第1章 雾\r\n　　甲\r\n\r\n", "第1章 雾",
       "第1章 雾\r\n　　甲\r\n\r\n"},
      {"there after blank lines", "\r\n\r\n第1章 雾\r\n甲\r\n", "第1章 雾",
       "\r\n\r\n第1章 雾\r\n甲\r\n"},
      {"there with other spaces", "　第1章　雾 \r\n甲\r\n", " 第1章 雾", "　第1章　雾 \r\n甲\r\n"},
      {"there with more after it", "第1章 雾（求收藏）\r\n甲\r\n", "第1章 雾",
       "第1章 雾（求收藏）\r\n甲\r\n"},
      {"only further down", "甲\r\n第1章 雾\r\n", "第1章 雾", "第1章 雾\r\n甲\r\n第1章 雾\r\n"},
      {"in place of leading line breaks", "\r\n\r\n　　甲\r\n", "第1章 雾",
       "第1章 雾\r\n　　甲\r\n"},
      {"trimmed, on one line", "甲\r\n", "\u3000第1章\r\n雾 ", "第1章  雾\r\n甲\r\n"},
      {"no title", "甲\r\n", "", "甲\r\n"},
      {"spaces alone", "甲\r\n", "\u3000 ", "甲\r\n"},
      {"an empty chapter stays empty", "\r\n", "第1章 雾", "\r\n"},
  };
  for (const Case& c : cases) {
    CleanedChapter chapter{gbk(c.text), ""};
    add_title_line(chapter, gbk(c.title));
    EXPECT_EQ(chapter.text, gbk(c.expected)) << c.name;
    // With no UTF-8 text beside it, unicode stays empty.
    EXPECT_EQ(chapter.unicode, "") << c.name;
  }
}

TEST(AddTitleLine, TheUtf8TextBesideGetsTheSameTitle) {
  // A chapter whose text GBK cannot hold whole, and a title GBK cannot hold.
  CleanedChapter emoji_text{"?\r\n", "😀\r\n"};
  // The GBK text keeps '?' where the emoji could not be held; the title goes in front of both
  // forms.
  add_title_line(emoji_text, gbk("第2章 风"));
  EXPECT_EQ(emoji_text.text, gbk("第2章 风\r\n?\r\n"));
  EXPECT_EQ(emoji_text.unicode, "第2章 风\r\n😀\r\n");

  CleanedChapter plain_text{gbk("甲\r\n"), ""};
  // Here the title is given only in UTF-8: the GBK text gets it with '?' for the emoji, and the
  // UTF-8 text gets it whole.
  add_title_line(plain_text, "", "第3章 😀");
  EXPECT_EQ(plain_text.text, gbk("第3章 ?\r\n甲\r\n"));
  EXPECT_EQ(plain_text.unicode, "第3章 😀\r\n甲\r\n");
}

TEST(TitleOnPage, TheRulesTitleElement) {
  SiteRule rule;
  const std::string page =
      "<h1 class='t'> 第1章\n  雾 </h1><div id='content'>甲</div><h1>第2章</h1>";
  // A rule without a title selector gives an empty title.
  EXPECT_EQ(title_on_page(page, rule), "");
  rule.title.text = "h1.t";
  std::string error;
  size_t position = 0;
  // title_on_page uses the parsed selector, so it must be parsed after the text is set.
  ASSERT_TRUE(parse_content_selector(rule.title.text, &rule.title.parsed, &error, &position));
  // Only the first h1 with class t counts; its text is trimmed and the inner line break becomes
  // one space.
  EXPECT_EQ(title_on_page(page, rule), "第1章 雾");
  // A page without a matching element gives an empty title.
  EXPECT_EQ(title_on_page("<h1>x</h1>", rule), "");
}

}  // namespace
