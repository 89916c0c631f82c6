/*
 * Checks read_book_meta, which fills a BookMeta from a page's og: meta tags and falls back to the
 * CSS selectors it is handed, and which cleans, shortens or drops values it cannot use, leaving
 * one note per change. Each case compares the fields one at a time, so a failure names the field
 * that differs. Notes are compared as whole vectors, so an unexpected extra note fails the case.
 */
#include "scrape/book_meta.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "export/book_fields.h"

namespace {

// A catalogue page's head with the book's og: tags, as such sites write it.
constexpr char kTaggedHead[] = R"(<!DOCTYPE html><html><head><meta charset="utf-8">
<title>墨舟记_墨舟记最新章节_墨舟记无弹窗_某某书屋</title>
<meta property="og:type" content="novel"/>
<meta property="og:title" content="墨舟记全文阅读"/>
<meta property="og:description" content="&nbsp;&nbsp;&nbsp;&nbsp;少年持舟渡墨海。<br/>&nbsp;&nbsp;&nbsp;&nbsp;一念起，万卷生。"/>
<meta property="og:image" content="https://book.mozhou.example/cover/7.jpg"/>
<meta property="og:novel:category" content="玄幻小说"/>
<meta property="og:novel:author" content="青衫客"/>
<meta property="og:novel:book_name" content="墨舟记"/>
<meta property="og:novel:read_url" content="https://book.mozhou.example/7/"/>
<meta property="og:novel:status" content="连载中"/>
<meta property="og:novel:latest_chapter_name" content="第九百章 归舟"/>
</head><body><div id="info"><h1>别的名字</h1><p>作者：别人</p></div></body></html>)";

// A page with no og: tags: the details are plain elements.
constexpr char kPlainPage[] = R"(<html><head><title>青灯录_某某书屋</title></head><body>
<div id="fmimg"><img alt="青灯录" src="/cover/8.jpg"/></div>
<div id="info"><h1>青灯录</h1><p>作&nbsp;&nbsp;者：白石</p><p>最后更新：2026-12-01</p></div>
<div id="intro"><p>　　灯下读书，<b>书中</b>有灯。</p><p>　　灯尽书成。</p><script>ad()</script></div>
</body></html>)";

// The cases read these as title, author, description and cover, in that order. On the plain page
// the title comes from the h1 and the cover from the image's src. The author comes from the #info
// p that carries it, with the label before the colon dropped.
const BookMetaSelectors kSelectors = {"#info h1", "#info p", "#intro", "#fmimg"};

// In the tagged head the book name beats og:title, and the h1 and #info author are ignored.
// Entities and <br/> in the description become trimmed lines, and the status is cut down to 连载 or
// 完结. On the plain page the script inside #intro is dropped and inline <b> text is kept. Empty or
// invalid selectors give an empty BookMeta with no notes.
TEST(ReadBookMeta, TagsFirstThenSelectors) {
  struct Case {
    const char* name;
    std::string html;
    BookMetaSelectors selectors;
    BookMeta expected;
  };
  const std::vector<Case> cases = {
      {"og tags, which win over the selectors",
       kTaggedHead,
       kSelectors,
       {"墨舟记",
        "青衫客",
        "少年持舟渡墨海。\n一念起，万卷生。",
        "玄幻小说",
        "连载",
        "https://book.mozhou.example/cover/7.jpg",
        {}}},
      {"selectors alone",
       kPlainPage,
       kSelectors,
       {"青灯录", "白石", "灯下读书，书中有灯。\n灯尽书成。", "", "", "/cover/8.jpg", {}}},
      {"neither tags nor selectors", kPlainPage, {}, {}},
      {"invalid selectors pick nothing", kPlainPage, {"h1[", "", "", ":nope"}, {}},
      {"og:title without a book name, a finished book",
       R"(<meta property="og:title" content=" 白夜 "><meta property="og:novel:status" content="已完结">)",
       {},
       {"白夜", "", "", "", "完结", "", {}}},
  };
  for (const Case& c : cases) {
    const BookMeta meta = read_book_meta(c.html, c.selectors);
    EXPECT_EQ(meta.title, c.expected.title) << c.name;
    EXPECT_EQ(meta.author, c.expected.author) << c.name;
    EXPECT_EQ(meta.description, c.expected.description) << c.name;
    EXPECT_EQ(meta.category, c.expected.category) << c.name;
    EXPECT_EQ(meta.status, c.expected.status) << c.name;
    EXPECT_EQ(meta.cover_address, c.expected.cover_address) << c.name;
    EXPECT_EQ(meta.notes, c.expected.notes) << c.name;
  }
}

// Each case expects exactly one note along with what survives of the value. The author is
// entity-decoded and stripped of its tags and of the &#7; control character. An author made only
// of markup is left empty, and so is a data: cover.
TEST(ReadBookMeta, HostileDetailsAreCleanedOrLeftOutWithANote) {
  const std::string megabyte(1 << 20, 'x');
  struct Case {
    const char* name;
    std::string head;
    std::string author;
    std::string cover_address;
    std::string note;
  };
  const std::vector<Case> cases = {
      {"author in markup with a control character",
       R"(<meta property="og:novel:author" content="&lt;a href=&quot;/u&quot;&gt;坏人&lt;/a&gt;&#7;">)",
       "坏人", "", "作者含有网页标记或控制字符，已去掉"},
      {"author of nothing but markup",
       R"(<meta property="og:novel:author" content="<script></script>">)", "", "",
       "作者没有可读的文字，未采用"},
      {"a cover that is a data address",
       R"(<meta property="og:image" content="data:image/png;base64,AAAA">)", "", "",
       "封面地址不是网址，未采用"},
      {"a megabyte of description",
       R"(<meta property="og:description" content=")" + megabyte + R"(">)", "", "",
       "简介过长，只保留了前" + std::to_string(kMaxDescriptionCharacters) + "字"},
  };
  for (const Case& c : cases) {
    // Only the head varies; it is wrapped in a minimal document and read with no selectors.
    const BookMeta meta = read_book_meta("<html><head>" + c.head + "</head></html>");
    EXPECT_EQ(meta.author, c.author) << c.name;
    EXPECT_EQ(meta.cover_address, c.cover_address) << c.name;
    EXPECT_EQ(meta.notes, std::vector<std::string>{c.note}) << c.name;
    // The bound is in bytes: a UTF-8 character takes at most 4, so kMaxDescriptionCharacters
    // characters fit in four times as many bytes.
    EXPECT_LE(meta.description.size(), kMaxDescriptionCharacters * 4) << c.name;
  }
}

}  // namespace
