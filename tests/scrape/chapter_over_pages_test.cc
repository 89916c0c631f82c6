// Chapters split over several pages, collected from a server on 127.0.0.1
// that answers each page as a table says: with and without the pacer.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/mutex.h"
#include "scrape/catalogue_match.h"
#include "scrape/chapter_job.h"
#include "scrape/chapter_pacer.h"
#include "scrape/chapter_pages.h"
#include "scrape/collect_driver.h"
#include "scrape/scrape_fixture.h"

namespace {

ServedReply reply(std::string body, int status = 200) {
  ServedReply served;
  served.status = status;
  served.body = std::move(body);
  return served;
}

// Each path answers its replies in turn, the last one from then on; any
// other path answers 404.
class PageTable {
 public:
  void set(const std::string& path, std::vector<ServedReply> replies) {
    MutexLock guard(lock_);
    pages_[path] = std::move(replies);
  }
  ServedReply answer(const ServedRequest& request) {
    MutexLock guard(lock_);
    const int asked = requests_[request.target]++;
    const auto page = pages_.find(request.target);
    if (page == pages_.end()) return reply("<p>404</p>", 404);
    const std::vector<ServedReply>& replies = page->second;
    return replies[std::min<size_t>(static_cast<size_t>(asked), replies.size() - 1)];
  }
  void clear() {
    MutexLock guard(lock_);
    pages_.clear();
    requests_.clear();
  }
  int requests(const std::string& path) {
    MutexLock guard(lock_);
    return requests_[path];
  }

 private:
  Mutex lock_;
  std::map<std::string, std::vector<ServedReply>> pages_ GUARDED_BY(lock_);
  std::map<std::string, int> requests_ GUARDED_BY(lock_);
};

// A chapter page: its <h1> (none when empty), its paragraphs in #content
// and a pager whose last link is `next_text` to `next`.
ServedReply chapter_page(const std::string& heading, const std::vector<std::string>& paragraphs,
                         const std::string& next, const std::string& next_text = "下一页") {
  std::string html = "<html><body><div class='nav'>墨舟书屋 首页</div>";
  if (!heading.empty()) html += "<h1>" + heading + "</h1>";
  html += "<div id='content'>";
  for (const std::string& paragraph : paragraphs) html += "<p>　　" + paragraph + "</p>";
  html += "</div><div class='pager'><a href='1000.html'>上一章</a><a href='./'>目录</a>";
  if (!next.empty()) html += "<a href='" + next + "'>" + next_text + "</a>";
  return reply(html + "</div></body></html>");
}

ServedReply soft_block_page() {
  return reply("<html><body><p>访问太频繁，请稍后再试</p></body></html>");
}

SiteRule pages_rule() {
  SiteRule rule;
  std::string error;
  size_t position = 0;
  rule.content_text = "#content";
  EXPECT_TRUE(parse_content_selector(rule.content_text, &rule.content, &error, &position));
  rule.title.text = "h1";
  EXPECT_TRUE(parse_content_selector(rule.title.text, &rule.title.parsed, &error, &position));
  return rule;
}

class ChapterOverPages : public CollectFixture {
 protected:
  void SetUp() override {
    CollectFixture::SetUp();
    server_ = std::make_unique<HttpServer>(
        ServerOptions{}, [this](const ServedRequest& request) { return table_.answer(request); });
    std::string error;
    ASSERT_TRUE(server_->start(&error)) << error;
    book_ = "http://127.0.0.1:" + std::to_string(server_->port()) + "/b/7/";
    controls_.set_edit(EditBox::kCatalogueAddress, book_);
    state_.ChapterRule = std::make_shared<const SiteRule>(pages_rule());
  }

  // Chapters 1001.html, 1002.html, ... of the book, one row each.
  void list_chapters(int count) {
    for (int chapter = 1; chapter <= count; ++chapter) {
      state_.ChapterUrlList.push_back(book_ + std::to_string(1000 + chapter) + ".html");
      controls_.insert_row(ListView::kContentList, chapter - 1, std::to_string(chapter));
    }
  }

  FakeWindowControls::Row row(int chapter) {
    return controls_.rows(ListView::kContentList)[static_cast<size_t>(chapter - 1)];
  }

  PageTable table_;
  std::unique_ptr<HttpServer> server_;
  std::string book_;
};

const std::string kWhole = gbk("第1章 雾\r\n　　甲\r\n　　乙\r\n　　丙\r\n　　丁\r\n");

TEST_F(ChapterOverPages, FurtherPagesAreJoinedUntilTheChapterEnds) {
  struct Case {
    const char* name;
    std::map<std::string, std::vector<ServedReply>> pages;
    std::string text;
    FetchReport report;
    std::map<std::string, int> requests;
  };
  const ServedReply first = chapter_page("第1章 雾", {"甲"}, "1001_2.html");
  const ServedReply last = chapter_page("第1章 雾", {"丁"}, "1002.html");
  const std::vector<Case> cases = {
      {"three pages, the last linking the next chapter",
       {{"/b/7/1001.html", {first}},
        {"/b/7/1001_2.html", {chapter_page("第1章 雾", {"乙", "丙"}, "1001_3.html")}},
        {"/b/7/1001_3.html", {last}}},
       kWhole,
       {FetchOutcome::kArrived, 200},
       {{"/b/7/1001_3.html", 1}, {"/b/7/1002.html", 0}}},
      {"a loop back to page 2",
       {{"/b/7/1001.html", {first}},
        {"/b/7/1001_2.html", {chapter_page("第1章 雾", {"乙", "丙"}, "1001_3.html")}},
        {"/b/7/1001_3.html", {chapter_page("第1章 雾", {"丁"}, "1001_2.html#top")}}},
       kWhole,
       {FetchOutcome::kArrived, 200},
       {{"/b/7/1001_2.html", 1}, {"/b/7/1001_3.html", 1}}},
      {"a page that fails",
       {{"/b/7/1001.html", {first}}},
       "\r\n",
       {FetchOutcome::kHttpStatus, 404, 2},
       {{"/b/7/1001_2.html", 1}}},
      {"a page that leaves nothing",
       {{"/b/7/1001.html", {first}},
        {"/b/7/1001_2.html", {chapter_page("第1章 雾", {}, "1001_3.html")}}},
       "\r\n",
       {FetchOutcome::kArrivedEmpty, 200, 2},
       {{"/b/7/1001_3.html", 0}}},
      {"a soft block, without a pacer to wait",
       {{"/b/7/1001.html", {first}}, {"/b/7/1001_2.html", {soft_block_page()}}},
       "\r\n",
       {FetchOutcome::kSoftBlocked, 200, 2},
       {{"/b/7/1001_2.html", 1}}},
  };
  for (const Case& c : cases) {
    for (const auto& [path, replies] : c.pages) table_.set(path, replies);
    state_.ChapterUrlList.clear();
    controls_.clear_rows(ListView::kContentList);
    list_chapters(2);
    run_chapter_job(1);
    EXPECT_EQ(row(1).text, c.text) << c.name;
    EXPECT_EQ(row(1).report, c.report) << c.name << ": " << describe_report(row(1).report);
    for (const auto& [path, count] : c.requests) {
      EXPECT_EQ(table_.requests(path), count) << c.name << " " << path;
    }
    table_.clear();
  }
  EXPECT_EQ(describe_report({FetchOutcome::kHttpStatus, 404, 2}),
            "page 2 of the chapter failed: HTTP 404");
}

TEST_F(ChapterOverPages, AChapterPastTheMostPagesFails) {
  for (int page = 1; page <= kMaxChapterPages + 1; ++page) {
    const std::string path = page == 1 ? "1001.html" : "1001_" + std::to_string(page) + ".html";
    table_.set("/b/7/" + path, {chapter_page("", {"页" + std::to_string(page)},
                                             "1001_" + std::to_string(page + 1) + ".html")});
  }
  list_chapters(1);
  run_chapter_job(1);
  EXPECT_EQ(row(1).text, "\r\n");
  EXPECT_EQ(row(1).report, (FetchReport{FetchOutcome::kTooManyPages, 0, kMaxChapterPages + 1}));
  EXPECT_EQ(table_.requests("/b/7/1001_51.html"), 0);
}

TEST_F(ChapterOverPages, TheCataloguesTitleWhenThePageGivesNone) {
  table_.set("/b/7/1002.html", {chapter_page("", {"戊"}, "./")});
  list_chapters(2);
  state_.ChapterTitles = {gbk("第1章 雾")};
  run_chapter_job(2);
  EXPECT_EQ(row(2).text, gbk("　　戊\r\n"));  // the list holds no title for it
  state_.ChapterTitles.push_back(gbk("第2章 风"));
  run_chapter_job(2);
  EXPECT_EQ(row(2).text, gbk("第2章 风\r\n　　戊\r\n"));
  EXPECT_EQ(table_.requests("/b/7/"), 0);
}

// Each page is a request of its own to the pacer: a soft block on page 1 and
// a failure on page 2 each take one retry of the one allowed, and the
// chapter resumes at the page where it was parked.
TEST_F(ChapterOverPages, PacedPagesAreRetriedEachOnItsOwn) {
  ChapterPacer pacer;
  context_.pacer = &pacer;
  pacer.configure(1, 0);
  table_.set("/b/7/1001.html",
             {soft_block_page(), chapter_page("第1章 雾", {"甲"}, "1001_2.html")});
  table_.set("/b/7/1001_2.html",
             {reply("busy", 503), chapter_page("第1章 雾", {"乙", "丙"}, "1001_3.html")});
  table_.set("/b/7/1001_3.html", {chapter_page("第1章 雾", {"丁"}, "1002.html")});
  table_.set("/b/7/1002.html", {chapter_page("第2章 风", {"戊"}, "./", "下一章")});
  state_.MatchedLinkText = book_ + "1001.html " + book_ + "1002.html";
  controls_.set_edit(EditBox::kFilterPattern, "http://[0-9.:]+/b/7/[0-9]+\\.html");
  controls_.set_thread_count("100");

  run_collect();
  ASSERT_TRUE(controls_.wait_collect_finished(1, kCollectLimit));
  context_.pacer = nullptr;
  EXPECT_EQ(row(1).text, kWhole);
  EXPECT_EQ(row(1).report, (FetchReport{FetchOutcome::kArrived, 200}));
  EXPECT_EQ(row(2).text, gbk("第2章 风\r\n　　戊\r\n"));
  EXPECT_EQ(table_.requests("/b/7/1001.html"), 2);
  EXPECT_EQ(table_.requests("/b/7/1001_2.html"), 2);
  EXPECT_EQ(table_.requests("/b/7/1001_3.html"), 1);
  EXPECT_EQ(controls_.chapters_finished(), 2);
}

// The demo site with each chapter over three pages, and a soft block above a
// rate: every chapter comes whole, as from the plain site, in the pace's
// time.
class DemoChapterPages : public CollectFixture {
 protected:
  std::vector<int> rows_unlike_the_plain_site() {
    std::vector<int> unlike;
    const std::vector<FakeWindowControls::Row> rows = controls_.rows(ListView::kContentList);
    for (int chapter = 1; chapter <= static_cast<int>(rows.size()); ++chapter) {
      if (rows[chapter - 1].text != expected_chapter_row(book(), chapter))
        unlike.push_back(chapter);
    }
    return unlike;
  }
};

TEST_F(DemoChapterPages, ChaptersOverPagesComeWholeUnpacedAndThroughSoftBlocks) {
  SiteOptions site = book_of(12, 7);
  site.shape.chapter_pages = 3;
  serve(site);
  run_match();
  run_collect();
  ASSERT_TRUE(controls_.wait_collect_finished(1, kCollectLimit));
  EXPECT_EQ(controls_.row_count(ListView::kContentList), 12);
  EXPECT_EQ(rows_unlike_the_plain_site(), std::vector<int>{});

  ChapterPacer pacer;
  context_.pacer = &pacer;
  pacer.configure(kMaxRetries, 0);
  SiteOptions blocking = site;
  blocking.soft_block_rate = 10;
  serve(blocking);
  run_match();
  run_collect();
  ASSERT_TRUE(controls_.wait_collect_finished(2, kCollectLimit));
  context_.pacer = nullptr;
  EXPECT_GT(site_->answered_soft_block(), 0);
  EXPECT_EQ(rows_unlike_the_plain_site(), std::vector<int>{});
}

// With the title outside the content the built-in cleaning leaves the
// chapter without it; the catalogue's title goes in front, once.
TEST_F(DemoChapterPages, TheCataloguesTitleHeadsAChapterWhoseTitleIsOutside) {
  SiteOptions site = book_of(6, 8);
  site.shape.chapter_pages = 2;
  site.shape.title_outside = true;
  site.shape.links = LinkForm::kRelative;
  serve(site);
  run_match();
  run_collect();
  ASSERT_TRUE(controls_.wait_collect_finished(1, kCollectLimit));
  EXPECT_EQ(rows_unlike_the_plain_site(), std::vector<int>{});
}

}  // namespace
