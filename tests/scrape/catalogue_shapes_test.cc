/*
 * Runs Match end to end against a local HTTP server for many shapes of catalogue, then checks the
 * chapter list that list_chapters builds from the result. The shapes include latest blocks,
 * redirects, base tags, select pagination, next-page chains, a book page linking to its catalogue,
 * and site rules with toc selectors. Besides the chapters in reading order, each shape checks the
 * notice appended to the count label and that no served page is requested more than once. A last
 * test follows an endless chain of next pages and expects the walk to stop at 200.
 */
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "demo_site/http_server.h"
#include "platform/mutex.h"
#include "rules/rule_loader.h"
#include "scrape/catalogue_match.h"
#include "scrape/chapter_list.h"
#include "scrape/scrape_fixture.h"

namespace {

// A catalogue page: `body` inside a page with a title.
std::string page(const std::string& body) {
  // match() checks that this title becomes BookTitle for every shape.
  return "<html><head><title>雾港长歌</title></head><body>" + body + "</body></html>";
}

// Each pair becomes one <dd><a> line. The text goes in unescaped, so an entity such as &gt;
// reaches the page as written.
std::string links(const std::vector<std::pair<std::string, std::string>>& targets_and_texts) {
  std::string html;
  for (const auto& [target, text] : targets_and_texts) {
    html += "<dd><a href=\"" + target + "\">" + text + "</a></dd>\n";
  }
  return html;
}

// A page that is this text and a path is a redirect to that path.
constexpr std::string_view kRedirect = "moved to ";

// Pages served by path and query; "/endless/N" links to "/endless/N+1".
class CatalogueSite {
 public:
  // The handler captures this, so the site must stay alive while its server runs. pages_ is set
  // before the server starts, so the first request already sees it. A failed start fails the test
  // but the object is still built.
  explicit CatalogueSite(std::map<std::string, std::string> pages) : pages_(std::move(pages)) {
    server_ = std::make_unique<HttpServer>(
        ServerOptions{}, [this](const ServedRequest& request) { return answer(request); });
    std::string error;
    EXPECT_TRUE(server_->start(&error)) << error;
  }

  std::string address(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(server_->port()) + path;
  }
  // operator[] inserts a zero count for a target never requested, so such a path reads 0.
  int requests_for(const std::string& target) {
    MutexLock guard(lock_);
    return requests_[target];
  }
  int requests() {
    MutexLock guard(lock_);
    int total = 0;
    for (const auto& [target, count] : requests_) total += count;
    return total;
  }

 private:
  // Every request is counted, including 404s and redirects. The lock is held only for the count,
  // not while building the reply.
  ServedReply answer(const ServedRequest& request) {
    {
      MutexLock guard(lock_);
      ++requests_[request.target];
    }
    ServedReply reply;
    // substr(9) skips "/endless/". Page N links to chapter (1000+N).html, titled as chapter N, and
    // to page N+1 through 下一页, so the chain has no end. A target that is not a number makes stoi
    // throw.
    if (request.target.starts_with("/endless/")) {
      const int number = std::stoi(request.target.substr(9));
      reply.body = page(
          links({{std::to_string(1000 + number) + ".html", "第" + std::to_string(number) + "章"},
                 {"/endless/" + std::to_string(number + 1), "下一页"}}));
      return reply;
    }
    const auto found = pages_.find(request.target);
    if (found == pages_.end()) {
      reply.status = 404;
      reply.body = "missing";
    } else if (found->second.starts_with(kRedirect)) {
      reply.status = 301;
      reply.headers.emplace_back("Location", found->second.substr(kRedirect.size()));
    } else {
      reply.body = found->second;
    }
    return reply;
  }

  std::map<std::string, std::string> pages_;
  std::unique_ptr<HttpServer> server_;
  Mutex lock_;
  std::map<std::string, int> requests_ GUARDED_BY(lock_);
};

// One catalogue to serve: pages keyed by request target, and the target Match starts from.
struct Shape {
  const char* name;
  std::map<std::string, std::string> pages;
  const char* start;
  const char* rule;  // JSON; null: the patterns below
  // Chapter paths and titles, in reading order.
  std::vector<std::pair<std::string, std::string>> chapters;
  // Said after the count in the label ("" when nothing is).
  std::string notice;
};

// Matches whole anchors whose text contains no tag. The address filter keeps only paths ending in
// four digits and .html. So 1001.html passes while index_2.html, p2.html and the /book/7_2/ page
// links do not.
constexpr char kLinkPattern[] = "<a href=\"[^\"]*\">[^<]*</a>";
constexpr char kAddressPattern[] = "[a-z0-9_/]*[0-9]{4}\\.html";

class CatalogueShapes : public ScrapeFixture {
 protected:
  // Runs Match on the shape and gives the chapter list Collect would build.
  ChapterListing match(const Shape& shape, CatalogueSite& site) {
    // All three boxes are set and the forced rule is set or cleared on every call. Otherwise the
    // fixture, shared across the loop, would carry the previous shape's rule into this one.
    controls_.set_edit(EditBox::kCatalogueAddress, site.address(shape.start));
    controls_.set_edit(EditBox::kMatchPattern, kLinkPattern);
    controls_.set_edit(EditBox::kFilterPattern, kAddressPattern);
    if (shape.rule != nullptr) {
      SiteRule rule;
      std::string error;
      EXPECT_TRUE(parse_site_rule(shape.rule, "shape.json", &rule, &error)) << error;
      state_.SiteRules.set_forced_rule(std::make_shared<const SiteRule>(rule));
    } else {
      state_.SiteRules.set_forced_rule(nullptr);
    }
    run_match();
    EXPECT_EQ(controls_.match_results().back(), true) << shape.name;
    EXPECT_EQ(state_.BookTitle.get(), gbk("雾港长歌")) << shape.name;
    return list_chapters(state_, kAddressPattern, site.address(shape.start));
  }
};

// In every shape the latest block repeats chapters 3 and 2, and the pages link back to each other,
// yet the expected list holds each chapter once and in order. The loop shape keeps the two
// chapters it read before the next page pointed back to /book/7/. A base that does not parse still
// gives the whole book, with only a notice added.
TEST_F(CatalogueShapes, EachShapeGivesTheBookInReadingOrder) {
  const std::string main_list = links(
      {{"1001.html", "第1章 开始"}, {"1002.html", "第2章 雨夜"}, {"1003.html", "第3章 渡口"}});
  const std::string latest = links({{"1003.html", "第3章 渡口"}, {"1002.html", "第2章 雨夜"}});
  const std::vector<std::pair<std::string, std::string>> book = {
      {"/book/7/1001.html", "第1章 开始"},
      {"/book/7/1002.html", "第2章 雨夜"},
      {"/book/7/1003.html", "第3章 渡口"}};
  const std::vector<Shape> shapes = {
      {"relative links under a latest block",
       {{"/book/7/", page("<div>最新章节" + latest + "</div><div>正文" + main_list + "</div>")}},
       "/book/7/",
       nullptr,
       book,
       ""},
      {"relative links after a redirect",
       {{"/info/7", std::string(kRedirect) + "/book/7/"}, {"/book/7/", page(main_list)}},
       "/info/7",
       nullptr,
       book,
       ""},
      {"latest block below and a base",
       {{"/info/7", page("<base href=\"/book/7/\">" + main_list + latest)}},
       "/info/7",
       nullptr,
       book,
       ""},
      {"pages in a select",
       {{"/book/7/", page("<select><option value=\"/book/7/\">1</option><option "
                          "value=\"/book/7_2/\">2</option></select>" +
                          links({{"1001.html", "第1章 开始"}, {"1002.html", "第2章 雨夜"}}))},
        {"/book/7_2/", page("<select><option value=\"/book/7/\">1</option><option "
                            "value=\"/book/7_2/\">2</option></select>" +
                            links({{"/book/7/1003.html", "第3章 渡口"}}))}},
       "/book/7/",
       nullptr,
       book,
       ""},
      {"pages by 下一页",
       {{"/book/7/", page(links({{"1001.html", "第1章 开始"}, {"index_2.html", "下一页"}}))},
        {"/book/7/index_2.html",
         page(links({{"1002.html", "第2章 雨夜"}, {"index_3.html", "下一页 &gt;"}}))},
        {"/book/7/index_3.html",
         page(links({{"1003.html", "第3章 渡口"}, {"index_3.html", "下一页"}}))}},
       "/book/7/",
       nullptr,
       book,
       ""},
      {"book page leading to the catalogue",
       {{"/info/7", page(latest + "<a class=\"all\" href=\"/book/7/\">查看完整目录</a>")},
        {"/book/7/", page(main_list)}},
       "/info/7",
       nullptr,
       book,
       ""},
      {"点击阅读 leading to chapter 1 leaves the book page its catalogue",
       {{"/book/7/", page("<a href=\"1001.html\">点击阅读</a>" + main_list)},
        {"/book/7/1001.html", page("<p>第1章 开始</p>" + links({{"1002.html", "下一章"}}))}},
       "/book/7/",
       nullptr,
       {{"/book/7/1001.html", "第1章 开始"},
        {"/book/7/1002.html", "第2章 雨夜"},
        {"/book/7/1003.html", "第3章 渡口"}},
       ""},
      {"a loop of pages stops with a message",
       {{"/book/7/", page(links({{"1001.html", "第1章 开始"}, {"/book/7_2/", "下一页"}}))},
        {"/book/7_2/", page(links({{"/book/7/1002.html", "第2章 雨夜"}, {"/book/7/", "下一页"}}))}},
       "/book/7/",
       nullptr,
       {{"/book/7/1001.html", "第1章 开始"}, {"/book/7/1002.html", "第2章 雨夜"}},
       "目录页 http://127.0.0.1:PORT/book/7_2/ 的下一页回到已读过的 "
       "http://127.0.0.1:PORT/book/7/，目录到此为止"},
      {"a toc selector",
       {{"/book/7/",
         page("<div id=\"latest\">" + latest + "</div><dl id=\"list\">" + main_list + "</dl>")}},
       "/book/7/",
       R"({"toc": "#list dd a"})",
       book,
       ""},
      {"toc_url and toc_next name the pages",
       {{"/info/7", page("<a class=\"all\" href=\"/book/7/\">目录</a>")},
        {"/book/7/", page("<dl id=\"list\">" + links({{"1001.html", "第1章 开始"}}) +
                          "</dl><a class=\"more\" href=\"p2.html\">更多</a>")},
        {"/book/7/p2.html",
         page("<dl id=\"list\">" +
              links({{"1002.html", "第2章 雨夜"}, {"1003.html", "第3章 渡口"}}) + "</dl>")}},
       "/info/7",
       R"({"toc": "#list a", "toc_url": "a.all", "toc_next": "a.more"})",
       book,
       ""},
      {"a toc selector that selects nothing",
       {{"/book/7/", page(main_list)}},
       "/book/7/",
       R"({"toc": "#chapters a"})",
       {},
       "目录页 http://127.0.0.1:PORT/book/7/ 上，toc 选择器“#chapters a”没有选中任何元素"},
      {"a base that does not parse",
       {{"/book/7/", page("<base href=\"http://[oops/\">" + main_list)}},
       "/book/7/",
       nullptr,
       book,
       "目录页 http://127.0.0.1:PORT/book/7/ 的 <base href> 无法解析"},
  };
  // Each shape gets a fresh server, so request counts and ports never mix between shapes.
  for (const Shape& shape : shapes) {
    CatalogueSite site(shape.pages);
    const ChapterListing listing = match(shape, site);
    std::vector<std::pair<std::string, std::string>> got;
    for (const ListedChapter& chapter : listing.chapters) {
      got.emplace_back(chapter.address, ansi_to_utf8(chapter.title));
    }
    std::vector<std::pair<std::string, std::string>> expected;
    for (const auto& [path, title] : shape.chapters)
      expected.emplace_back(site.address(path), title);
    EXPECT_EQ(got, expected) << shape.name;

    std::string notice = shape.notice;
    const std::string port = site.address("").substr(17);
    for (size_t at; (at = notice.find("PORT")) != std::string::npos;) notice.replace(at, 4, port);
    // The label reads "已匹配N章！", then "；" and what went wrong, if anything.
    const std::string label = ansi_to_utf8(controls_.count_label());
    const size_t said = label.find("；");
    if (notice.empty()) {
      EXPECT_EQ(said, std::string::npos) << shape.name << "\n" << label;
    } else {
      // The notice is compared for its own length after the 3-byte "；", so the label may carry
      // more text after it.
      EXPECT_TRUE(said != std::string::npos &&
                  label.compare(said + std::string("；").size(), notice.size(), notice) == 0)
          << shape.name << "\n"
          << label;
    }
    // Holds for every shape, including the loop and redirect ones: no page is requested more than
    // once.
    for (const auto& [path, html] : shape.pages) EXPECT_LE(site.requests_for(path), 1) << path;
  }
}

// Each endless page holds one chapter, so 200 chapters and exactly 200 requests show the walk
// stopped before fetching page 201. The label names /endless/200 as the page where it stopped.
TEST_F(CatalogueShapes, AnEndlessCatalogueStopsAfter200Pages) {
  CatalogueSite site({});
  const Shape shape{"endless", {}, "/endless/1", nullptr, {}, ""};
  const ChapterListing listing = match(shape, site);
  EXPECT_EQ(listing.chapters.size(), 200u);
  EXPECT_EQ(site.requests(), 200);
  EXPECT_NE(ansi_to_utf8(controls_.count_label())
                .find("目录超过 200 页，停在 " + site.address("/endless/200")),
            std::string::npos)
      << ansi_to_utf8(controls_.count_label());
}

}  // namespace
