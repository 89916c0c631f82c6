/*
 * Tests find_chapter_list on catalogue markup built from strings, with navigation, ranking,
 * latest-chapter and paging links around the chapters. It must return the main list's links in
 * order, with its container, a selector and a description, keep link texts as shown, and mark a
 * result doubtful with a reason when the links may not be a chapter list. Hostile pages must end
 * with an answer and a description, whether or not links are found.
 */
#include "render/chapter_list_finder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// `count` chapter items from `first`, each wrapped as `open`/`close` around
// <a href="<prefix>N.html">第N章 ...</a>.
std::string chapters(int first, int count, const std::string& prefix, const std::string& open,
                     const std::string& close) {
  // For example, chapters(10, 3, "", "<dd>", "</dd>") gives three items linking 1010.html to
  // 1012.html, titled 第10章 标题70 to 第12章 标题84.
  std::string items;
  for (int n = first; n < first + count; ++n) {
    items += open + "<a href=\"" + prefix + std::to_string(1000 + n) + ".html\">第" +
             std::to_string(n) + "章 标题" + std::to_string(n * 7) + "</a>" + close + "\n";
  }
  return items;
}

std::string latest_first(int count) {
  std::string items;
  // The three newest chapters, newest first, as a latest-chapter block shows them: for 12 these
  // are chapters 12, 11 and 10 under /b/7/.
  for (int n = count; n > count - 3; --n) {
    items += "<li><a href=\"/b/7/" + std::to_string(1000 + n) + ".html\">第" + std::to_string(n) +
             "章 标题" + std::to_string(n * 7) + "</a></li>";
  }
  return items;
}

// Site navigation and a ranking of other books, added around the lists as links that are not
// chapters.
const std::string kNav =
    "<div class=\"nav\"><a href=\"/\">首页</a><a href=\"/sort/1/\">玄幻小说</a>"
    "<a href=\"/sort/2/\">都市小说</a><a href=\"/sort/3/\">历史小说</a></div>";
const std::string kRanking =
    "<div class=\"rank\"><ul><li><a href=\"/book/8/\">另一本书</a></li>"
    "<li><a href=\"/book/9/\">又一本书</a></li><li><a "
    "href=\"/book/10/\">第三本书</a></li></ul></div>";

struct ListCase {
  const char* name;
  std::string html;
  size_t count;
  const char* first;
  const char* last;
  const char* container;
  const char* selector;
};

TEST(FindChapterList, FindsTheMainListAndLeavesTheRestOut) {
  const std::vector<ListCase> cases = {
      {"desktop list with a latest block in the same dl",
       "<html><body>" + kNav + "<div id=\"list\"><dl><dt>最新章节</dt>" +
           chapters(10, 3, "", "<dd>", "</dd>") + "<dt>正文</dt>" +
           chapters(1, 12, "", "<dd>", "</dd>") + "</dl></div>" + kRanking + "</body></html>",
       12, "1001.html", "1012.html", "div#list dl", "#list a"},
      {"mobile list with the latest block above, paged",
       "<body>" + kNav + "<ul class=\"chapter\">" + latest_first(12) + "</ul><h3>目录</h3>" +
           "<ul class=\"chapter\">" + chapters(1, 12, "/b/7/", "<li>", "</li>") + "</ul>" +
           "<div class=\"page\"><a href=\"/b/7/index_2.html\">下一页</a></div></body>",
       12, "/b/7/1001.html", "/b/7/1012.html", "ul.chapter", ".chapter a"},
      {"latest block below the main list",
       "<body><div class=\"box\"><ul>" + chapters(1, 12, "/b/7/", "<li>", "</li>") +
           "</ul></div><div class=\"box\"><ul>" + latest_first(12) + "</ul></div>" + kRanking +
           "</body>",
       12, "/b/7/1001.html", "/b/7/1012.html", "div.box ul", ".box a"},
      {"volumes under their own headings",
       "<body><div id=\"dir\"><dl><dt>第一卷</dt>" + chapters(1, 5, "", "<dd>", "</dd>") +
           "<dt>第二卷</dt>" + chapters(6, 5, "", "<dd>", "</dd>") + "</dl></div></body>",
       10, "1001.html", "1010.html", "div#dir dl", "#dir a"},
      {"a new book whose latest block lists all its chapters",
       "<body><div id=\"list\"><dl><dt>最新章节</dt><dd><a href=\"1004.html\">第4章 归</a></dd>"
       "<dd><a href=\"1003.html\">第3章 行</a></dd><dd><a href=\"1002.html\">第2章 来</a></dd>"
       "<dd><a href=\"1001.html\">第1章 起</a></dd><dt>正文</dt>" +
           chapters(1, 4, "", "<dd>", "</dd>") + "</dl></div></body>",
       4, "1001.html", "1004.html", "div#list dl", "#list a"},
      {"links straight in a div, split by br",
       "<body>" + kNav + "<div class=\"mulu\">" + chapters(1, 8, "", "", "<br>") + "</div></body>",
       8, "1001.html", "1008.html", "div.mulu", ".mulu a"},
  };
  for (const ListCase& test : cases) {
    SCOPED_TRACE(test.name);
    const FoundChapterList found = find_chapter_list(test.html);
    ASSERT_EQ(found.chapters.size(), test.count) << found.description;
    EXPECT_EQ(found.chapters.front().target, test.first);
    EXPECT_EQ(found.chapters.back().target, test.last);
    EXPECT_EQ(found.container, test.container);
    EXPECT_EQ(found.selector, test.selector);
    EXPECT_FALSE(found.doubtful) << found.doubt;
    // For the first case the description reads "found 12 chapter links under div#list dl".
    EXPECT_EQ(found.description,
              "found " + std::to_string(test.count) + " chapter links under " + test.container);
  }
}

TEST(FindChapterList, KeepsTitlesAsTheLinksShowThem) {
  // Spaces around the text are trimmed, &nbsp; stays a no-break space, inner tags are dropped with
  // their text kept, and 第三回 counts as a chapter like 第一章.
  const FoundChapterList found = find_chapter_list(
      "<ul class=\"l\"><li><a href=\"1.html\"> 第一章&nbsp;<b>开始</b> </a></li>"
      "<li><a href=\"2.html\">第二章 归来</a></li><li><a href=\"3.html\">第三回 "
      "远行</a></li></ul>");
  ASSERT_EQ(found.chapters.size(), 3u);
  EXPECT_EQ(found.chapters[0].text, "第一章\u00a0开始");
  EXPECT_EQ(found.chapters[2].text, "第三回 远行");
}

TEST(FindChapterList, DoubtsAListThatAnotherOfLikeSizeCompetesWith) {
  // A second list of nine chapter-like links under another path competes with the ten, so the ten
  // are returned but marked doubtful with a reason.
  const FoundChapterList found =
      find_chapter_list("<body><div id=\"a\"><ul>" + chapters(1, 10, "/b/7/", "<li>", "</li>") +
                        "</ul></div><div id=\"b\"><p>" +
                        chapters(1, 9, "/b/8/c", "<span>", "</span>") + "</p></div></body>");
  EXPECT_EQ(found.chapters.size(), 10u);
  EXPECT_TRUE(found.doubtful);
  EXPECT_FALSE(found.doubt.empty());
}

std::string repeated(const std::string& piece, int times) {
  std::string text;
  for (int k = 0; k < times; ++k) text += piece;
  return text;
}

std::string numbered_tags(int count) {
  std::string tags;
  for (int k = 0; k < count; ++k) {
    tags += "<a href=\"/tag/" + std::to_string(k) + ".html\">标签</a> ";
  }
  return tags;
}

TEST(FindChapterList, GivesAClearAnswerOnHostilePages) {
  struct HostileCase {
    const char* name;
    std::string html;
    bool found;
    bool doubtful;
  };
  // The same link thousands of times, a link inside three thousand nested tables and links to
  // other hosts give nothing; a tag cloud of distinct addresses with one text and a category menu
  // are returned but marked doubtful.
  const std::vector<HostileCase> cases = {
      {"empty body", "<html><body></body></html>", false, false},
      {"no html at all", "", false, false},
      {"thousands of one link",
       "<div>" + repeated("<a href=\"/tag/x.html\">标签</a>", 5000) + "</div>", false, false},
      {"a tag cloud of one text", "<div class=\"tags\">" + numbered_tags(3000) + "</div>", true,
       true},
      {"a menu of categories",
       "<ul class=\"nav\"><li><a href=\"/sort/1/\">玄幻小说</a></li><li><a "
       "href=\"/sort/2/\">都市言情</a></li>"
       "<li><a href=\"/sort/3/\">历史军事</a></li><li><a href=\"/sort/4/\">科幻灵异</a></li></ul>",
       true, true},
      {"tables nested deep",
       repeated("<table><tr><td>", 3000) + "<a href=\"1.html\">第1章</a>" +
           repeated("</td></tr></table>", 3000),
       false, false},
      {"a link farm of other hosts",
       repeated("<p><a href=\"http://a1.example/x\">链接</a><a "
                "href=\"http://b22.example/y\">站点</a></p>",
                1000),
       false, false},
  };
  for (const HostileCase& test : cases) {
    SCOPED_TRACE(test.name);
    const FoundChapterList found = find_chapter_list(test.html);
    EXPECT_EQ(!found.chapters.empty(), test.found) << found.description;
    EXPECT_EQ(found.doubtful, test.doubtful) << found.doubt;
    // Every page, even an empty one, must get a description.
    EXPECT_FALSE(found.description.empty());
  }
}

}  // namespace
