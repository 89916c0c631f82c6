// The shapes real novel sites give their pages, as options of the demo site.
// A default PageShape serves every page byte for byte as the plain demo site.
//
// Every shape, alone or with others, serves the same book: a correct client
// collects the same chapters, in the same order, with the same text, as from
// the plain site (GeneratedBook::cleaned_chapter_lines). The only exception is
// `title_outside`, where the title line comes from outside the content and a
// client must write it itself, once, at the head of the chapter.
//
// How a test starts a site with a shape (any fields may be combined):
//
//   SiteOptions site;
//   site.chapter_count = 40;
//   site.shape.links = LinkForm::kBase;             // <a href="52000016.html">第1章 …</a>
//   site.shape.latest_block = LatestBlock::kAbove;  // 最新章节 block before the 正文 list
//   site.shape.chapter_pages = 3;                   // 52000016.html, 52000016_2.html, …
//   site.shape.toc_pages = 4;                       // /info/1012919215, /info/1012919215_2, …
//   site.shape.toc_paging = TocPaging::kBoth;       // <select> of pages and a 下一页 link
//   site.shape.book_page = true;                    // the pasted address is a book page
//   site.shape.title_outside = true;                // <h1> outside <div id="content">
//   site.gzip = GzipMode::kAlways;                  // also soft_block_rate, shed_* (demo_site.h)
//   DemoSite demo(site);
//   HttpServer server({}, demo.handler());          // then server.start(&error)
//   catalogue_address(server.port())                // the address a user pastes, as ever
//
// The paths each shape serves are in site_addresses.h. Plain data; the name
// parsers are pure functions.
#ifndef NOVEL_DEMO_SITE_PAGE_SHAPE_H_
#define NOVEL_DEMO_SITE_PAGE_SHAPE_H_

#include <optional>
#include <string_view>

// How the catalogue links its chapters. Each form serves chapters under its
// own folder, so a client that resolves a link the wrong way gets a 404:
//   kHost:     "//127.0.0.1:PORT/chapter/1012919215/52000016" (the plain site;
//              chapter pages at /chapter/1012919215/ID)
//   kRelative: "52000016.html", relative to the catalogue (pages at
//              /info/ID.html, or /catalog/ID.html behind a book page)
//   kRooted:   "/book/1012919215/52000016.html"
//   kBase:     "52000016.html" under <base href="/read/1012919215/"> in the
//              catalogue's head (pages at /read/1012919215/ID.html)
// Outside the host form each link holds only the chapter's title as its text.
enum class LinkForm { kHost, kRelative, kRooted, kBase };

// Where the catalogue's first page repeats the 12 newest chapters, newest
// first, in a <dl>: <dt>《书名》最新章节</dt> and its <dd> links, then
// <dt>《书名》正文</dt> and the full list (kAbove), or the other way round
// (kBelow). A client must list each chapter once, in the 正文 order.
enum class LatestBlock { kNone, kAbove, kBelow };

// How a catalogue over several pages offers its further pages: a <select> of
// <option value="PATH">第K页</option> (the current one selected), a 下一页
// link (and 上一页 after the first page), or both. A client must append the
// pages' chapters in page order.
enum class TocPaging { kSelect, kNext, kBoth };

struct PageShape {
  LinkForm links = LinkForm::kHost;
  LatestBlock latest_block = LatestBlock::kNone;
  // Pages each chapter is split over (1 .. 40): ID.html holds the title and
  // the first part, ID_2.html .. ID_P.html the next parts. Every page but
  // the last ends in a 下一页 link to the next part; the last links 下一章 to
  // the next chapter. A client must join the parts into one chapter.
  int chapter_pages = 1;
  // Pages the catalogue is split over (1 .. chapters): the chapters in
  // order, shared out evenly so that no page is empty.
  int toc_pages = 1;
  TocPaging toc_paging = TocPaging::kSelect;
  // The pasted address (/info/1012919215) is a book page: title, author,
  // intro and the 12 newest chapters, and a 查看完整目录 link to the
  // catalogue at /catalog/1012919215. A client must follow that link and
  // never take the newest chapters for the book.
  bool book_page = false;
  // The chapter's <h1> title sits before the page's opening site text and
  // outside the content, which becomes <div class="content" id="content">;
  // the content then starts with the first paragraph.
  bool title_outside = false;
};

// "host", "relative", "rooted", "base"; nullopt for others.
std::optional<LinkForm> link_form_from_name(std::string_view name);
// "above", "below"; nullopt for others.
std::optional<LatestBlock> latest_block_from_name(std::string_view name);
// "select", "next", "both"; nullopt for others.
std::optional<TocPaging> toc_paging_from_name(std::string_view name);

#endif  // NOVEL_DEMO_SITE_PAGE_SHAPE_H_
