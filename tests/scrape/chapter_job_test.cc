#include "scrape/chapter_job.h"

#include <gtest/gtest.h>

#include "demo_site/other_layout.h"
#include "rules/rule_loader.h"
#include "scrape/scrape_fixture.h"

namespace {

struct PageCase {
  const char* name;
  std::string body;   // UTF-8
  std::string clean;  // UTF-8
};

TEST(CleanChapterPage, KeepsOnlyTheChapterBetweenTheSiteSpans) {
  const std::string page =
      "<html><head><title>t_墨舟女生网</title><script>var a;</script></head><body>"
      "<div>墨舟女生网 <a>首页</a></div><div>加入书架后可以在个人中心书架里查看</div>"
      "<h1>第1章 雾</h1><p>　　甲乙</p><p></p><p>　　丙丁</p><div><a>举报</a>有误</div>"
      "<div>上一章 下一章</div><div>阅读指南</div></body></html>";
  const std::vector<PageCase> cases = {
      {"whole page", page, "第1章 雾\r\n　　甲乙\r\n　　丙丁\r\n\r\n"},
      {"text before the header stays", "<p>前言</p>" + page.substr(page.find("<div>")),
       "前言\r\n第1章 雾\r\n　　甲乙\r\n　　丙丁\r\n\r\n"},
      {"no header marker", "<p>正文</p><div>举报</div><div>指南</div>", "\r\n"},
      {"header but no report marker",
       "<div>墨舟女生网</div><div>可以在个人中心书架里查看</div><p>正文</p>", "\r\n"},
      {"empty body", "", "\r\n"},
      {"text after a zero byte is not read", std::string("<p>甲</p>") + '\0' + page, "\r\n"},
  };
  for (const PageCase& c : cases) {
    EXPECT_EQ(clean_chapter_page(c.body), gbk(c.clean)) << c.name;
  }
}

TEST(CleanChapterPage, DemoChapterGivesItsTitleAndParagraphs) {
  const GeneratedBook book(40, 3);
  for (const int chapter : {1, 17, 40}) {
    EXPECT_EQ(clean_chapter_page(book.chapter_page(chapter)), expected_chapter_row(book, chapter))
        << chapter;
  }
}

// Another site's layout: without a rule the built-in markers are missing and
// the chapter is empty; its rule picks the content and drops the ad and the
// navigation lines, giving exactly the chapter.
TEST(CleanChapterPage, ASiteRuleCleansAnotherLayoutToTheChapter) {
  SiteRule rule;
  std::string error;
  ASSERT_TRUE(load_site_rule_file(NOVEL_DEMO_RULE, &rule, &error)) << error;
  const GeneratedBook book(12, 4);
  for (const int chapter : {1, 7, 12}) {
    const std::string page = other_layout_chapter_page(book, chapter);
    EXPECT_EQ(clean_chapter_page(page), "\r\n") << chapter;
    RuleFindings findings;
    EXPECT_EQ(clean_chapter_page(page, rule, &findings), expected_chapter_row(book, chapter))
        << chapter;
    EXPECT_TRUE(findings.content_found);
    EXPECT_TRUE(describe_findings(rule, findings).empty()) << chapter;
  }
  rule.content_text = "div#missing";
  size_t position = 0;
  ASSERT_TRUE(parse_content_selector(rule.content_text, &rule.content, &error, &position));
  RuleFindings findings;
  const std::string whole = clean_chapter_page(other_layout_chapter_page(book, 1), rule, &findings);
  EXPECT_FALSE(findings.content_found);
  EXPECT_NE(whole.find(gbk("青竹书屋")), std::string::npos);
}

using RunChapterJob = ScrapeFixture;

TEST_F(RunChapterJob, WritesTheChaptersRowAndCrLfAloneWhenTheFetchFailsWithTheReason) {
  serve(book_of(3));
  state_.ChapterUrlList = {"http://" + host_ + book().chapter_path(2),
                           "http://" + host_ + "/chapter/1012919215/1",
                           "http://127.0.0.1:1" + book().chapter_path(3),
                           "http://" + host_ + std::string(kCataloguePath)};
  for (int row = 0; row < 4; ++row) controls_.insert_row(ListView::kContentList, row, "x");

  for (const intptr_t chapter : {0, 1, 2, 3, 4, 5}) run_chapter_job(chapter);

  const std::vector<FakeWindowControls::Row> rows = controls_.rows(ListView::kContentList);
  EXPECT_EQ(rows[0].text, expected_chapter_row(book(), 2));
  EXPECT_EQ(rows[0].report, (FetchReport{FetchOutcome::kArrived, 200}));
  EXPECT_EQ(rows[1].text, "\r\n");  // a 404 page has no chapter markers
  EXPECT_EQ(rows[1].report, (FetchReport{FetchOutcome::kHttpStatus, 404}));
  EXPECT_EQ(rows[2].text, "\r\n");  // nothing listens on port 1
  EXPECT_EQ(rows[2].report.outcome, FetchOutcome::kRefused);
  EXPECT_EQ(rows[3].text, "\r\n");  // a page without the chapter markers
  EXPECT_EQ(rows[3].report, (FetchReport{FetchOutcome::kArrivedEmpty, 200}));
  EXPECT_EQ(controls_.chapters_finished(), 4);
  EXPECT_EQ(controls_.empty_chapters(), 3);
}

}  // namespace
