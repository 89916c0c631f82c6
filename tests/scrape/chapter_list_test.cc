#include "scrape/chapter_list.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "rules/rule_loader.h"
#include "scrape/link_text.h"
#include "text/conversions.h"

namespace {

// Chapters named by one letter each, so a case reads as the page lists them.
std::vector<ListedChapter> listed_as(std::string_view letters) {
  std::vector<ListedChapter> listed;
  for (const char letter : letters) {
    listed.push_back(
        {"http://book.mozhou.example/" + std::string(1, letter), std::string(1, letter)});
  }
  return listed;
}

std::string letters_of(const std::vector<ListedChapter>& chapters) {
  std::string letters;
  for (const ListedChapter& chapter : chapters) {
    EXPECT_EQ("http://book.mozhou.example/" + chapter.title, chapter.address)
        << "a title left its chapter";
    letters += chapter.title;
  }
  return letters;
}

TEST(ChaptersInReadingOrder, OneRowPerChapterWhereverTheLatestBlockStands) {
  struct Case {
    const char* name;
    const char* listed;
    bool newest_first;
    const char* expected;
  };
  const Case cases[] = {
      {"plain list", "abcdef", false, "abcdef"},
      {"latest block above, newest first", "fedabcdef", false, "abcdef"},
      {"latest block above, oldest first", "defabcdef", false, "abcdef"},
      {"latest block below", "abcdeffed", false, "abcdef"},
      {"blocks above and below", "efabcdefef", false, "abcdef"},
      {"a start link to chapter 1 above the list", "aabcdef", false, "abcdef"},
      {"one chapter listed twice inside the list", "abcbdef", false, "abcdef"},
      {"whole list given twice", "abcabc", false, "abc"},
      {"whole book newest first above the list", "cbaabc", false, "abc"},
      {"a repeat found only above the list stays there", "xxabc", false, "xabc"},
      {"newest first", "fedcba", true, "abcdef"},
      {"newest first under its latest block", "fedfedcba", true, "abcdef"},
      {"empty", "", false, ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(letters_of(chapters_in_reading_order(listed_as(c.listed), c.newest_first)),
              c.expected)
        << c.name;
  }
}

// Where addresses carry the chapters' numbers, as most sites' do, the
// numbers tell a block from the main list that it interrupts.
TEST(ChaptersInReadingOrder, NumberedAddressesPlaceABlockThatInterruptsTheList) {
  struct Case {
    const char* name;
    std::vector<int> listed;
    std::vector<int> expected;
  };
  const Case cases[] = {
      {"block below the first of three pages",
       {1, 2, 3, 9, 8, 7, 4, 5, 6, 7, 8, 9},
       {1, 2, 3, 4, 5, 6, 7, 8, 9}},
      {"the same block oldest first",
       {1, 2, 3, 7, 8, 9, 4, 5, 6, 7, 8, 9},
       {1, 2, 3, 4, 5, 6, 7, 8, 9}},
      {"block below a one-page list", {1, 2, 3, 4, 5, 6, 6, 5, 4}, {1, 2, 3, 4, 5, 6}},
      {"block above a list over pages",
       {9, 8, 7, 1, 2, 3, 4, 5, 6, 7, 8, 9},
       {1, 2, 3, 4, 5, 6, 7, 8, 9}},
  };
  for (const Case& c : cases) {
    std::vector<ListedChapter> listed;
    for (const int number : c.listed) {
      listed.push_back({"http://book.mozhou.example/7/" + std::to_string(1000 + number) + ".html",
                        std::to_string(number)});
    }
    std::vector<int> got;
    for (const ListedChapter& chapter : chapters_in_reading_order(listed, false)) {
      got.push_back(std::stoi(chapter.title));
    }
    EXPECT_EQ(got, c.expected) << c.name;
  }
}

TEST(LinkText, DecodesReferencesAndDropsMarkup) {
  struct Case {
    const char* name;
    std::string (*function)(std::string_view);
    const char* text;
    const char* expected;
  };
  const Case cases[] = {
      {"ampersand in a query", decode_character_references, "1.html?a=1&amp;b=2", "1.html?a=1&b=2"},
      {"numeric and hex", decode_character_references, "&#49;&#x32;", "12"},
      {"unknown name and bare ampersand kept", decode_character_references, "a&b;c & d&",
       "a&b;c & d&"},
      {"a Chinese character", decode_character_references, "&#x7B2C;1&#31456;", "第1章"},
      {"tags and spaces", markup_visible_text, "<a href=\"1.html\">\n  第1章&nbsp; 开始 </a>",
       "第1章 开始"},
      {"unclosed tag", markup_visible_text, "<a href=\"//h/c/1\" data-cid=\"//", ""},
      {"entity that is a tag", markup_visible_text, "<b>&lt;序&gt;</b>", "<序>"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ansi_to_utf8(c.function(utf8_to_ansi(c.text))), c.expected) << c.name;
  }
}

// The links of a catalogue over two pages, the second with its own base.
struct TwoPages {
  AppState state;
  TwoPages() {
    const std::string base1 = "http://book.mozhou.example/book/7/";
    const std::string base2 = "http://book.mozhou.example/book/7/more/";
    const char* matches[] = {
        "<a href=\"1001.html\">第1章 开始</a>",
        "<a href=\"1002.html?a=1&amp;b=2\">第2章 &lt;雨&gt;</a>",
        "<a href=\"javascript:void(0)\">广告</a>",
        "<a href=\"1001.html\">第1章 开始</a>",
    };
    for (size_t i = 0; i < 4; ++i) {
      const std::string match = utf8_to_ansi(matches[i]);
      state.MatchedLinks.push_back(
          {match, state.MatchedLinkText.size(), i < 2 ? base1 : base2, markup_visible_text(match)});
      state.MatchedLinkText += match;
    }
  }
};

TEST(ListChapters, PatternMatchesTakeTheBaseAndTitleOfTheirLink) {
  TwoPages pages;
  const ChapterListing listing = list_chapters(pages.state, "[0-9]+\\.html[^\"]*|javascript:[^\"]*",
                                               "http://book.mozhou.example/info/7");
  ASSERT_EQ(listing.chapters.size(), 3u);
  EXPECT_EQ(listing.chapters[0].address, "http://book.mozhou.example/book/7/1001.html");
  EXPECT_EQ(ansi_to_utf8(listing.chapters[0].title), "第1章 开始");
  EXPECT_EQ(listing.chapters[1].address, "http://book.mozhou.example/book/7/1002.html?a=1&b=2");
  EXPECT_EQ(ansi_to_utf8(listing.chapters[1].title), "第2章 <雨>");
  EXPECT_EQ(listing.chapters[2].address, "http://book.mozhou.example/book/7/more/1001.html");
  ASSERT_EQ(listing.skipped.size(), 1u);
  EXPECT_TRUE(listing.skipped[0].starts_with("javascript:void(0) (")) << listing.skipped[0];
}

TEST(ListChapters, SelectorLinksAndTheRuleOrder) {
  AppState state;
  SiteRule rule;
  std::string error;
  ASSERT_TRUE(parse_site_rule(R"({"toc": "#list a", "toc_reverse": true})", "r", &rule, &error))
      << error;
  state.ChapterRule = std::make_shared<const SiteRule>(rule);
  state.MatchedBySelector = true;
  const std::string base = "https://m.mozhou.example/7/";
  state.MatchedLinks = {{"3.html", 0, base, "c"},
                        {"mailto:a@mozhou.example", 0, base, "m"},
                        {"2.html", 0, base, "b"},
                        {"//read.mozhou.example/1.html#top", 0, base, "a"}};
  const ChapterListing listing = list_chapters(state, "never used", "");
  ASSERT_EQ(listing.chapters.size(), 3u);
  EXPECT_EQ(listing.chapters[0].address, "https://read.mozhou.example/1.html");
  EXPECT_EQ(listing.chapters[0].title, "a");
  EXPECT_EQ(listing.chapters[2].address, "https://m.mozhou.example/7/3.html");
  ASSERT_EQ(listing.skipped.size(), 1u);
  EXPECT_TRUE(listing.skipped[0].starts_with("mailto:a@mozhou.example")) << listing.skipped[0];
}

TEST(ChapterAddresses, TheBuiltInFormKeepsItsMeaning) {
  struct Case {
    const char* catalogue;
    const char* matched;
    std::vector<std::string> addresses;
  };
  const std::string filter = "read.mozhou.example/chapter/[0-9]+/[0-9]+";
  const Case cases[] = {
      {"https://book.mozhou.example/info/1#Catalog",
       "<a href=\"//read.mozhou.example/chapter/1/2\" data-cid=\"//",
       {"https://read.mozhou.example/chapter/1/2"}},
      {"book.mozhou.example/info/1",
       "<a href=\"//read.mozhou.example/chapter/1/2\"><a "
       "href=\"//read.mozhou.example/chapter/1/3\">",
       {"http://read.mozhou.example/chapter/1/2", "http://read.mozhou.example/chapter/1/3"}},
      {"http://book.mozhou.example/",
       "https://read.mozhou.example/chapter/1/4",
       {"http://read.mozhou.example/chapter/1/4"}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(chapter_addresses(filter, c.matched, c.catalogue), c.addresses) << c.matched;
  }
}

}  // namespace
