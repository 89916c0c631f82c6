/*
 * Serves a demo book over a local HTTP server once per page shape and checks it the way a reader's
 * client would. Pages are fetched raw with libcurl. Links are taken out of the HTML by plain
 * string search, not parsing, and are resolved as a browser would, then followed. The tests check
 * four things: that each link form reaches its chapter; that catalogue and chapter pages chain in
 * order; that the newest-chapters block sits where asked; and that gzip answers decode to the
 * plain site's bytes. Each case builds a fresh site from book_of, whose fixed seed gives every
 * case the same text.
 */
#include <curl/curl.h>
#include <gtest/gtest.h>
#include <zlib.h>

#include <memory>
#include <string>
#include <vector>

#include "demo_site/demo_site.h"
#include "demo_site/http_server.h"
#include "demo_site/tests/curl_client.h"

namespace {

// A fetched answer. status stays 0 if no response arrived, and content_encoding stays empty when
// the header is absent.
struct Answer {
  long status = 0;
  std::string body;
  std::string content_encoding;
};

// libcurl calls this once per header line. The line's first 17 characters are compared
// case-insensitively to the header name, and the value is kept with leading spaces and the
// trailing CR/LF removed. Returning the full byte count is required, since any other count makes
// libcurl abort the transfer.
size_t keep_content_encoding(char* data, size_t size, size_t count, void* answer) {
  const std::string line(data, size * count);
  constexpr std::string_view kName = "content-encoding:";
  std::string lower = line.substr(0, kName.size());
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (lower == kName) {
    std::string value = line.substr(kName.size());
    while (!value.empty() && (value.front() == ' ')) value.erase(0, 1);
    while (!value.empty() && (value.back() == '\r' || value.back() == '\n')) value.pop_back();
    static_cast<Answer*>(answer)->content_encoding = value;
  }
  return size * count;
}

// The raw answer: libcurl decodes nothing, and Accept-Encoding is sent only
// when `accept_encoding` is not empty.
Answer get(const std::string& url, const std::string& accept_encoding = "") {
  Answer answer;
  EasyHandle handle(curl_easy_init(), &curl_easy_cleanup);
  // A null list leaves libcurl's own request headers unchanged.
  curl_slist* headers = nullptr;
  if (!accept_encoding.empty()) {
    headers = curl_slist_append(headers, ("Accept-Encoding: " + accept_encoding).c_str());
  }
  curl_easy_setopt(handle.get(), CURLOPT_URL, url.c_str());
  curl_easy_setopt(handle.get(), CURLOPT_HTTPHEADER, headers);
  curl_easy_setopt(handle.get(), CURLOPT_WRITEFUNCTION, &append_body);
  curl_easy_setopt(handle.get(), CURLOPT_WRITEDATA, &answer.body);
  curl_easy_setopt(handle.get(), CURLOPT_HEADERFUNCTION, &keep_content_encoding);
  curl_easy_setopt(handle.get(), CURLOPT_HEADERDATA, &answer);
  curl_easy_setopt(handle.get(), CURLOPT_TIMEOUT, 30L);
  // EXPECT rather than ASSERT, so a failed transfer still returns an Answer, with status 0 when no
  // response was read.
  EXPECT_EQ(curl_easy_perform(handle.get()), CURLE_OK) << url;
  curl_easy_getinfo(handle.get(), CURLINFO_RESPONSE_CODE, &answer.status);
  // The header list is freed only after the transfer, because libcurl reads it while performing.
  curl_slist_free_all(headers);
  return answer;
}

// Inflates a whole gzip stream into a string, 16 KiB of output at a time.
std::string gunzip(const std::string& packed) {
  z_stream stream{};
  // Adding 16 to MAX_WBITS makes zlib expect a gzip header and trailer instead of a zlib wrapper.
  EXPECT_EQ(inflateInit2(&stream, 16 + MAX_WBITS), Z_OK);
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(packed.data()));
  stream.avail_in = static_cast<uInt>(packed.size());
  std::string out;
  int result = Z_OK;
  // inflate returns Z_OK while it makes progress, so the loop ends on Z_STREAM_END or on any
  // error. Only a complete stream passes the check below.
  while (result == Z_OK) {
    char buffer[16384];
    stream.next_out = reinterpret_cast<Bytef*>(buffer);
    stream.avail_out = sizeof buffer;
    result = inflate(&stream, Z_NO_FLUSH);
    out.append(buffer, sizeof buffer - stream.avail_out);
  }
  EXPECT_EQ(result, Z_STREAM_END);
  inflateEnd(&stream);
  return out;
}

// A link's target as a browser resolves it on the page at `path`: against
// the page's <base href> when it has one, else against the page itself.
std::string resolve(const std::string& path, const std::string& page, std::string href) {
  if (href.starts_with("//")) return href.substr(href.find('/', 2));
  if (href.starts_with("/")) return href;
  std::string base = path;
  const size_t base_at = page.find("<base href=\"");
  if (base_at != std::string::npos) {
    // The 12 skipped characters are the length of `<base href="`.
    const size_t start = base_at + 12;
    base = page.substr(start, page.find('"', start) - start);
  }
  // The base is cut after its last '/' and the link is appended. From /info/1012919215 the link
  // "ID.html" becomes /info/ID.html, and from a base of /read/1012919215/ it becomes
  // /read/1012919215/ID.html.
  return base.substr(0, base.rfind('/') + 1) + href;
}

// The targets of the <a href> and <option value> links in `text`, in order.
std::vector<std::string> links_in(std::string_view text,
                                  std::string_view attribute = "<a href=\"") {
  // Each value runs from just after `attribute` to the next quote, and the search resumes inside
  // that value.
  std::vector<std::string> links;
  for (size_t at = text.find(attribute); at != std::string_view::npos;
       at = text.find(attribute, at)) {
    at += attribute.size();
    links.emplace_back(text.substr(at, text.find('"', at) - at));
  }
  return links;
}

// The target of the link whose text is `label`; empty when there is none.
std::string link_labelled(const std::string& page, const std::string& label) {
  // Only the first link with this label counts; its target starts after the last `href="` (6
  // characters) before the label.
  const size_t end = page.find("\">" + label + "</a>");
  if (end == std::string::npos) return "";
  const size_t start = page.rfind("href=\"", end) + 6;
  return page.substr(start, end - start);
}

// The slice starts at `from` itself and stops before `to`. It is empty when `from` is absent, and
// runs to the end of the page when `to` is absent.
std::string between(const std::string& page, const std::string& from, const std::string& to) {
  const size_t start = page.find(from);
  if (start == std::string::npos) return "";
  return page.substr(start, page.find(to, start) - start);
}

// site_ is declared before server_ and so is built first. The server is handed site_.handler()
// during construction, so the order is required. The port is known only after start().
class ShapedSite {
 public:
  explicit ShapedSite(const SiteOptions& options)
      : site_(options), server_(ServerOptions{}, site_.handler()) {
    std::string error;
    EXPECT_TRUE(server_.start(&error)) << error;
  }
  std::string url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(server_.port()) + path;
  }
  std::string host() const { return "127.0.0.1:" + std::to_string(server_.port()); }
  const DemoSite& site() const { return site_; }
  const GeneratedBook& book() const { return site_.book(); }

 private:
  DemoSite site_;
  HttpServer server_;
};

SiteOptions book_of(int chapters, PageShape shape, SiteLayout layout = SiteLayout::kDemo) {
  SiteOptions options;
  options.chapter_count = chapters;
  options.seed = 3;
  options.shape = shape;
  options.layout = layout;
  return options;
}

// Each form's link reaches the chapter only where a browser resolves it; the
// paths the other forms serve answer 404.
TEST(PageShapes, CatalogueLinksReachChaptersOnlyWhereABrowserResolvesThem) {
  // Each link form, the href the catalogue should write for it, and the path that href resolves
  // to.
  struct Case {
    LinkForm form;
    std::string link;  // ID stands for the chapter's id, HOST for the site's
    std::string path;
  };
  const std::vector<Case> cases = {
      {LinkForm::kHost, "//HOST/chapter/1012919215/ID", "/chapter/1012919215/ID"},
      {LinkForm::kRelative, "ID.html", "/info/ID.html"},
      {LinkForm::kRooted, "/book/1012919215/ID.html", "/book/1012919215/ID.html"},
      {LinkForm::kBase, "ID.html", "/read/1012919215/ID.html"},
  };
  // Replaces the first HOST, if present, then the first ID. Every pattern here holds an ID.
  const auto fill = [](std::string text, const std::string& id, const std::string& host) {
    if (const size_t at = text.find("HOST"); at != std::string::npos) text.replace(at, 4, host);
    return text.replace(text.find("ID"), 2, id);
  };
  for (const Case& test : cases) {
    PageShape shape;
    shape.links = test.form;
    const ShapedSite served(book_of(5, shape));
    const std::string id = served.book().chapter_id(2);
    const std::string link = fill(test.link, id, served.host());
    const Answer catalogue = get(served.url(std::string(kCataloguePath)));
    const std::string title = served.book().chapter_title(2);
    // For the host form only the anchor's opening is matched, since other text may follow the
    // href. The other forms must be followed directly by the chapter's title.
    const std::string anchor = test.form == LinkForm::kHost
                                   ? "<a href=\"" + link + "\""
                                   : "<a href=\"" + link + "\">" + title + "</a>";
    EXPECT_NE(catalogue.body.find(anchor), std::string::npos) << test.link;
    const std::string path = fill(test.path, id, served.host());
    EXPECT_EQ(resolve(std::string(kCataloguePath), catalogue.body, link), path);
    const Answer chapter = get(served.url(path));
    EXPECT_EQ(chapter.status, 200) << test.path;
    EXPECT_NE(chapter.body.find("<h1>" + title + "</h1>"), std::string::npos) << test.path;
    // The same chapter's path in every other form must answer 404, so a site serves only its own
    // form's addresses.
    for (const Case& other : cases) {
      if (other.path == test.path) continue;
      EXPECT_EQ(get(served.url(fill(other.path, id, served.host()))).status, 404)
          << test.path << " serves " << other.path;
    }
  }
}

// The block holds the 12 newest chapters, newest first; the 正文 list holds
// every chapter once, in order, in both layouts.
TEST(PageShapes, LatestBlockSitsAboveOrBelowTheFullList) {
  // kOther is tried only with the block above.
  struct Case {
    LatestBlock block;
    SiteLayout layout;
  };
  for (const Case& test :
       {Case{LatestBlock::kAbove, SiteLayout::kDemo}, Case{LatestBlock::kBelow, SiteLayout::kDemo},
        Case{LatestBlock::kAbove, SiteLayout::kOther}}) {
    PageShape shape;
    // Rooted links make each href equal its chapter's path, so the lists compare with chapter_path
    // without resolving.
    shape.links = LinkForm::kRooted;
    shape.latest_block = test.block;
    const ShapedSite served(book_of(20, shape, test.layout));
    const SiteAddresses& at = served.site().addresses();
    const std::string page = get(served.url(std::string(kCataloguePath))).body;
    const std::string title = served.book().title();
    const std::string latest_head = "<dt>《" + title + "》最新章节</dt>";
    const std::string main_head = "<dt>《" + title + "》正文</dt>";
    const size_t latest_at = page.find(latest_head);
    const size_t main_at = page.find(main_head);
    ASSERT_NE(latest_at, std::string::npos);
    ASSERT_NE(main_at, std::string::npos);
    EXPECT_EQ(latest_at < main_at, test.block == LatestBlock::kAbove);
    // The first </dl> closes whichever section comes second; each section runs from its own head
    // to the other's head or to this end.
    const size_t list_end = page.find("</dl>");
    const std::vector<std::string> latest = links_in(std::string_view(page).substr(
        latest_at, (latest_at < main_at ? main_at : list_end) - latest_at));
    const std::vector<std::string> main = links_in(std::string_view(page).substr(
        main_at, (main_at < latest_at ? latest_at : list_end) - main_at));
    ASSERT_EQ(latest.size(), 12u);
    // Of 20 chapters the block lists 20, 19, down to 9.
    for (int i = 0; i < 12; ++i) EXPECT_EQ(latest[i], at.chapter_path(20 - i));
    ASSERT_EQ(main.size(), 20u);
    for (int chapter = 1; chapter <= 20; ++chapter) {
      EXPECT_EQ(main[chapter - 1], at.chapter_path(chapter));
    }
  }
}

// Following 下一页 from a chapter's first page visits each of its pages once
// and ends in a 下一章 link to the next chapter; the pages together hold the
// chapter's paragraphs in order and its title once, inside or outside the
// content as asked.
TEST(PageShapes, ChapterPagesChainToTheNextChapter) {
  struct Case {
    LinkForm form;
    int pages;
    bool title_outside;
    SiteLayout layout;
  };
  const std::vector<Case> cases = {
      {LinkForm::kRelative, 3, false, SiteLayout::kDemo},
      {LinkForm::kBase, 4, true, SiteLayout::kDemo},
      {LinkForm::kHost, 2, true, SiteLayout::kOther},
      {LinkForm::kRooted, 1, false, SiteLayout::kDemo},
  };
  for (const Case& test : cases) {
    PageShape shape;
    shape.links = test.form;
    shape.chapter_pages = test.pages;
    shape.title_outside = test.title_outside;
    const ShapedSite served(book_of(3, shape, test.layout));
    const SiteAddresses& at = served.site().addresses();
    for (const int chapter : {2, 3}) {
      const std::string label =
          std::to_string(test.pages) + " pages, chapter " + std::to_string(chapter);
      std::string path = at.chapter_path(chapter);
      std::string joined;
      int visited = 0;
      std::string next_chapter;
      // The ten-page cap stops the loop if the 下一页 chain never ends or cycles.
      while (visited < 10) {
        const Answer page = get(served.url(path));
        ASSERT_EQ(page.status, 200) << label << " " << path;
        ++visited;
        joined += page.body;
        // The first page with a 下一章 link ends the chapter; every page before it must carry a 下一页
        // link.
        next_chapter = link_labelled(page.body, "下一章");
        if (!next_chapter.empty()) break;
        const std::string next_page = link_labelled(page.body, "下一页");
        ASSERT_FALSE(next_page.empty()) << label << " " << path;
        path = resolve(path, page.body, next_page);
      }
      EXPECT_EQ(visited, test.pages) << label;
      // Chapter 3 is the last one, so its 下一章 link is "#". Chapter 2's link is resolved against
      // the last page's path alone, with no base, and must reach chapter 3's first page.
      EXPECT_EQ(chapter == 3 ? next_chapter : resolve(path, "", next_chapter),
                chapter == 3 ? "#" : at.chapter_path(3))
          << label;

      const ChapterText text = served.book().chapter_text(chapter);
      size_t from = 0;
      // Each paragraph must appear whole and after the previous one in the joined pages, so a
      // paragraph split across two pages fails.
      for (const std::string& paragraph : text.paragraphs) {
        const size_t found = joined.find(paragraph, from);
        ASSERT_NE(found, std::string::npos) << label << " lost: " << paragraph;
        from = found + paragraph.size();
      }
      const std::string heading = "<h1>" + text.title + "</h1>";
      const size_t title_at = joined.find(heading);
      ASSERT_NE(title_at, std::string::npos) << label;
      // A second search from just past the first match must fail, so the heading occurs exactly
      // once over all pages.
      EXPECT_EQ(joined.find(heading, title_at + 1), std::string::npos) << label;
      // Each layout has its own text that marks the start of the content, and title_outside asks
      // for the heading before it.
      const std::string content =
          test.layout == SiteLayout::kDemo ? "可以在个人中心书架里查看" : "<div class=\"box_con\">";
      EXPECT_EQ(title_at < joined.find(content), test.title_outside) << label;
      if (test.title_outside) {
        EXPECT_NE(joined.find("id=\"content\""), std::string::npos) << label;
      }
    }
  }
}

// A catalogue over several pages, reached from the pasted address directly
// or through a book page, lists every chapter once, in order, over its pages.
TEST(PageShapes, CataloguePagesListTheWholeBookInOrder) {
  struct Case {
    TocPaging paging;
    bool book_page;
    LinkForm form;
  };
  const std::vector<Case> cases = {
      {TocPaging::kSelect, false, LinkForm::kRelative},
      {TocPaging::kNext, true, LinkForm::kHost},
      {TocPaging::kBoth, false, LinkForm::kBase},
      {TocPaging::kSelect, true, LinkForm::kRooted},
  };
  // With 14 chapters over 3 catalogue pages, the book page's block of 12 newest chapters holds
  // chapters 14 down to 3, so chapter 1's title must be absent from it.
  constexpr int kChapters = 14;
  constexpr int kPages = 3;
  for (const Case& test : cases) {
    PageShape shape;
    shape.toc_pages = kPages;
    shape.toc_paging = test.paging;
    shape.book_page = test.book_page;
    shape.links = test.form;
    const ShapedSite served(book_of(kChapters, shape));
    const SiteAddresses& at = served.site().addresses();
    // The label joins the paging enum's number and the book-page flag.
    const std::string label =
        std::to_string(static_cast<int>(test.paging)) + "/" + std::to_string(test.book_page);
    std::string path(kCataloguePath);
    if (test.book_page) {
      const std::string book_page = get(served.url(path)).body;
      EXPECT_EQ(links_in(between(book_page, "最新章节", "</ul>")).size(), 12u) << label;
      EXPECT_EQ(book_page.find(served.book().chapter_title(1)), std::string::npos) << label;
      const std::string full = link_labelled(book_page, "查看完整目录");
      ASSERT_FALSE(full.empty()) << label;
      path = resolve(path, book_page, full);
    }
    std::vector<std::string> chapters;
    std::vector<std::string> visited;
    // The walk ends when a page gives no next link, or after ten pages, which stops a cycle.
    while (!path.empty() && visited.size() < 10) {
      visited.push_back(path);
      const Answer page = get(served.url(path));
      ASSERT_EQ(page.status, 200) << label << " " << path;
      // Only links inside `<ul class="cf">` count as chapter links, so navigation links are left
      // out.
      for (const std::string& link : links_in(between(page.body, "<ul class=\"cf\">", "</ul>"))) {
        chapters.push_back(resolve(path, page.body, link));
      }
      const std::vector<std::string> options =
          links_in(between(page.body, "<select", "</select>"), "<option value=\"");
      EXPECT_EQ(options.size(), test.paging == TocPaging::kNext ? 0u : size_t{kPages}) << label;
      std::string next = link_labelled(page.body, "下一页");
      // A 下一页 link is expected on every page except the last, and never under select-only paging.
      EXPECT_EQ(next.empty(), test.paging == TocPaging::kSelect || visited.size() == kPages)
          << label;
      // Select-only paging follows the option at index visited.size(); after the first page,
      // options[1] leads to page 2.
      if (test.paging == TocPaging::kSelect && visited.size() < options.size()) {
        next = options[visited.size()];
      }
      path = next.empty() ? "" : resolve(path, page.body, next);
    }
    EXPECT_EQ(visited.size(), size_t{kPages}) << label;
    ASSERT_EQ(chapters.size(), size_t{kChapters}) << label;
    for (int chapter = 1; chapter <= kChapters; ++chapter) {
      EXPECT_EQ(chapters[chapter - 1], at.chapter_path(chapter)) << label;
    }
  }
}

// A gzipped answer decodes to the very page the plain site sends.
TEST(PageShapes, GzipAnswersDecodeToThePlainPage) {
  struct Case {
    GzipMode mode;
    std::string accept_encoding;
    bool gzipped;
  };
  // kNever ignores the request. kAsked compresses only when the header accepts gzip, whether by
  // name or through "*", and q=0 refuses it. kAlways compresses even when nothing is asked.
  const std::vector<Case> cases = {
      {GzipMode::kNever, "gzip", false},
      {GzipMode::kAsked, "", false},
      {GzipMode::kAsked, "gzip, deflate, br", true},
      {GzipMode::kAsked, "deflate, gzip;q=0", false},
      {GzipMode::kAsked, "br;q=1.0, *;q=0.5", true},
      {GzipMode::kAlways, "", true},
  };
  for (const Case& test : cases) {
    SiteOptions options = book_of(3, PageShape());
    options.gzip = test.mode;
    // Both sites use the gbk charset, so the bodies can be compared byte for byte.
    options.charset.charset = "gbk";
    const ShapedSite served(options);
    SiteOptions plain_options = book_of(3, PageShape());
    plain_options.charset.charset = "gbk";
    const ShapedSite plain(plain_options);
    for (const std::string& path :
         {std::string(kCataloguePath), served.book().chapter_path(2), std::string("/nothing")}) {
      const Answer answer = get(served.url(path), test.accept_encoding);
      const Answer expected = get(plain.url(path));
      EXPECT_EQ(answer.status, expected.status) << test.accept_encoding << " " << path;
      EXPECT_EQ(answer.content_encoding, test.gzipped ? "gzip" : "") << test.accept_encoding;
      std::string body = test.gzipped ? gunzip(answer.body) : answer.body;
      // The catalogue's links carry each site's own port.
      for (size_t at = body.find(served.host()); at != std::string::npos;
           at = body.find(served.host(), at)) {
        body.replace(at, served.host().size(), plain.host());
      }
      EXPECT_EQ(body, expected.body) << test.accept_encoding << " " << path;
    }
  }
}

}  // namespace
