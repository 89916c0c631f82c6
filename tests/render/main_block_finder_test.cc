/*
 * Checks find_main_block, which picks the block holding a chapter's text out of a page padded with
 * navigation, ads, sidebar and footer, and names it with a selector. Each pick is fed back to
 * render_html_text as the content selector, so the selector must really name the block and the
 * text must hold the chapter without the padding. Pages without chapter text give an empty
 * selector, and a winner barely ahead is marked doubtful.
 */
#include "render/main_block_finder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "render/html_renderer.h"

namespace {

// Paragraphs of sentence text, each about 60 characters of it.
std::string paragraphs(int count, const std::string& open, const std::string& close) {
  std::string text;
  for (int k = 0; k < count; ++k) {
    text += open +
            "　　林舟推开门，看见院子里的老槐树又开了花，风一吹，白色的花瓣落了满地。他站了一会儿，"
            "才慢慢走进去。" +
            close;
  }
  return text;
}

// Page padding shared by the cases: a chapter nav bar, an ad line, a footer with site links, and a
// sidebar of links to other books.
const std::string kNav =
    "<div class=\"bottem\"><a href=\"1.html\">上一章</a><a href=\"./\">目录</a>"
    "<a href=\"3.html\">下一章</a><a href=\"#\">加入书签</a></div>";
const std::string kAds =
    "<div "
    "class=\"ad\">请记住本书首发域名：book.mozhou.example。手机版阅读网址：read.mozhou.example</"
    "div>";
const std::string kFooter =
    "<div "
    "class=\"footer\"><p>本站所有小说为转载作品，所有章节均由网友上传，转载至本站只是为了宣传。</p>"
    "<p><a href=\"/\">首页</a> | <a href=\"/top/\">排行榜</a> | <a "
    "href=\"/full/\">完本小说</a></p></div>";
const std::string kSidebar =
    "<div class=\"side\"><ul><li><a href=\"/b/8/\">另一本很好看的小说</a></li>"
    "<li><a href=\"/b/9/\">又一本很好看的小说</a></li></ul></div>";

TEST(FindMainBlock, PicksTheChapterTextOverNavAdsAndFooter) {
  struct BlockCase {
    const char* name;
    std::string html;
    const char* selector;
  };
  // Expected selectors name the block by id, by its classes in lower case as in j_readcontent, or
  // by an nth-of-type path from body when it has neither.
  const std::vector<BlockCase> cases = {
      {"desktop: text and br in div#content",
       "<body><div class=\"bookname\"><h1>第二章 归来</h1>" + kNav + "</div>" + kAds +
           "<div id=\"content\">" + paragraphs(12, "", "<br><br>") + "</div>" + kNav + kSidebar +
           kFooter + "</body>",
       "#content"},
      {"mobile: paragraphs in a classed div",
       "<body><header><a href=\"/\">首页</a></header>" + kNav +
           "<div class=\"read-content j_readContent\">" + paragraphs(12, "<p>", "</p>") + "</div>" +
           kAds + kFooter + "</body>",
       "div.read-content.j_readcontent"},
      {"no id or class: named by its place",
       "<body><div>" + kNav + "</div><div><div>" + kAds + "</div><div>" +
           paragraphs(12, "<p>", "</p>") + "</div></div>" + kFooter + "</body>",
       "body > div:nth-of-type(2) > div:nth-of-type(2)"},
      {"text straight in the body", "<body>" + paragraphs(5, "", "<br>") + "</body>", "body"},
  };
  for (const BlockCase& test : cases) {
    SCOPED_TRACE(test.name);
    const FoundMainBlock found = find_main_block(test.html);
    EXPECT_EQ(found.selector, test.selector) << found.description;
    EXPECT_FALSE(found.doubtful);
    bool named = false;
    const std::string text =
        render_html_text(test.html, TextRunFolding::kOn, {found.selector, &named});
    // named tells whether the selector matched during the render; the three searches then check
    // that the first sentence is there and the nav and ad text are not.
    EXPECT_TRUE(named);
    EXPECT_NE(text.find("林舟推开门"), std::string::npos);
    EXPECT_EQ(text.find("下一章"), std::string::npos);
    EXPECT_EQ(text.find("首发域名"), std::string::npos);
  }
}

TEST(FindMainBlock, FindsNoChapterTextWhereThereIsNone) {
  // Pages whose only prose is a short notice, a script's string or link text; each must give an
  // empty selector and the fixed description.
  const std::vector<std::pair<const char*, std::string>> cases = {
      {"error page", "<body><h1>404</h1><p>抱歉，您访问的页面不存在或已被删除，请返回首页。</p>" +
                         kFooter + "</body>"},
      {"login wall",
       "<body>" + kNav +
           "<div id=\"content\">本章为VIP章节，请登录后阅读。<a href=\"/login\">登录</a></div>" +
           kFooter + "</body>"},
      {"text drawn by scripts",
       "<body><div id=\"content\"></div><script>document.getElementById('content').innerHTML='" +
           paragraphs(10, "", "<br>") + "';</script>" + kNav + "</body>"},
      {"a catalogue", "<body><ul>" + kSidebar + kSidebar + kSidebar + kSidebar + "</ul></body>"},
      {"empty", ""},
  };
  for (const auto& [name, html] : cases) {
    SCOPED_TRACE(name);
    const FoundMainBlock found = find_main_block(html);
    EXPECT_TRUE(found.selector.empty()) << found.selector;
    EXPECT_EQ(found.description, "no chapter text found on the page");
  }
}

TEST(FindMainBlock, DoubtsABlockBarelyLargerThanTheNext) {
  // Six paragraphs against five: #a still wins, with weight above the runner-up, but by too little
  // to be sure of.
  const FoundMainBlock found =
      find_main_block("<body><div id=\"a\">" + paragraphs(6, "<p>", "</p>") +
                      "</div><div id=\"b\">" + paragraphs(5, "<p>", "</p>") + "</div></body>");
  EXPECT_EQ(found.selector, "#a");
  EXPECT_TRUE(found.doubtful);
  EXPECT_GT(found.weight, found.runner_up_weight);
}

}  // namespace
