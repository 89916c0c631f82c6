/*
 * Builds the demo book's catalogue, book and chapter pages in a second site layout, each one
 * complete HTML assembled by appending to a single std::string. SiteAddresses supplies every path,
 * link and page split, so the same builders serve any PageShape. The helpers in the anonymous
 * namespace write the shared head with its menu, the footer and the <dd> chapter entries. The two
 * overloads that take only a GeneratedBook wrap the book in a SiteAddresses over a default
 * PageShape and render page 1.
 */
#include "demo_site/other_layout.h"

#include "demo_site/demo_layout.h"

namespace {

constexpr std::string_view kSiteName = "青竹书屋";

// The optional base_href becomes a <base> tag ahead of the stylesheet link. The default empty
// string writes no <base>; only the catalogue page passes one.
void append_head(std::string& page, const std::string& title, const std::string& base_href = {}) {
  page += "<!DOCTYPE html>\n<html>\n<head>\n<meta charset=\"utf-8\">\n<title>";
  page += title;
  page += "</title>\n";
  if (!base_href.empty()) page += "<base href=\"" + base_href + "\">\n";
  page += "<link rel=\"stylesheet\" href=\"/css/reader.css\">\n</head>\n<body>\n";
  page += "<div class=\"header\"><a href=\"/\">";
  page += kSiteName;
  page +=
      "</a> | <a href=\"/top\">排行榜</a> | <a href=\"/full\">全本小说</a> | "
      "<a href=\"/history\">阅读记录</a></div>\n";
}

void append_footer(std::string& page) {
  page +=
      "<div class=\"footer\">本站所有小说为转载作品，所有章节均由网友上传。</div>\n"
      "</body>\n</html>\n";
}

// Builds one catalogue entry. The href takes whatever form site.shape().links selects, and the
// link text is only the chapter's title.
std::string list_item(const SiteAddresses& site, std::string_view host, int chapter) {
  return "<dd><a href=\"" + site.catalogue_link(chapter, host) + "\">" +
         site.book().chapter_title(chapter) + "</a></dd>\n";
}

// Writes the newest chapters into the same <dl> as the full list, under their own <dt>, in the
// order latest_chapters returns them.
void append_latest_block(std::string& page, const SiteAddresses& site, std::string_view host) {
  const GeneratedBook& book = site.book();
  page += "<dt>《" + book.title() + "》最新章节</dt>\n";
  for (const int chapter : latest_chapters(book)) page += list_item(site, host, chapter);
}

}  // namespace

std::string other_layout_catalogue_page(const SiteAddresses& site, std::string_view host,
                                        int page_number) {
  const GeneratedBook& book = site.book();
  // Gives the half-open range [first, end) of chapter numbers listed on this catalogue page.
  const auto [first, end] = site.catalogue_chapters(page_number);
  // The latest block appears only on catalogue page 1; later pages force kNone whatever the shape
  // asks for.
  const LatestBlock latest = page_number == 1 ? site.shape().latest_block : LatestBlock::kNone;
  std::string page;
  // Only the catalogue passes base_href(). Under LinkForm::kBase, that is what makes its bare
  // chapter names resolve beneath the base folder.
  append_head(page, book.title(), site.base_href());
  page += "<div id=\"info\"><h1>" + book.title() + "</h1><p>作者：雨巷</p></div>\n";
  page += "<div id=\"list\"><dl>\n";
  if (latest == LatestBlock::kAbove) append_latest_block(page, site, host);
  page += "<dt>《" + book.title() + "》正文</dt>\n";
  for (int chapter = first; chapter < end; ++chapter) page += list_item(site, host, chapter);
  if (latest == LatestBlock::kBelow) append_latest_block(page, site, host);
  page += "</dl></div>\n" + catalogue_paging(site, page_number);
  append_footer(page);
  return page;
}

std::string other_layout_book_page(const SiteAddresses& site, std::string_view host) {
  const GeneratedBook& book = site.book();
  std::string page;
  append_head(page, book.title());
  page += "<div id=\"info\"><h1>" + book.title() +
          "</h1><p>作者：雨巷</p><p>简介：一座雾中的港口，一段被潮水带走的旧事。</p></div>\n";
  page += "<div id=\"latest\"><h2>最新章节</h2><ul>\n";
  // Uses book_page_link rather than catalogue_link because this page has no <base> and does not
  // sit in the chapter folder, so a bare name would resolve to the wrong place.
  for (const int chapter : latest_chapters(book)) {
    page += "<li><a href=\"" + site.book_page_link(chapter, host) + "\">" +
            book.chapter_title(chapter) + "</a></li>\n";
  }
  page += "</ul></div>\n<p class=\"more\"><a href=\"" + site.catalogue_path(1) +
          "\">查看完整目录</a></p>\n";
  append_footer(page);
  return page;
}

std::string other_layout_chapter_page(const SiteAddresses& site, int chapter, int page_number) {
  const GeneratedBook& book = site.book();
  const ChapterText text = book.chapter_text(chapter);
  // On the last part the forward link goes to part 1 of the next chapter; on any other part it
  // goes to the next part of this chapter. With chapter_pages 1, every page is the last.
  const bool last_page = page_number == site.chapter_pages();
  const bool title_line = page_number == 1;
  std::string page;
  page.reserve(16 * 1024);
  append_head(page, text.title + "_" + book.title() + "_" + std::string(kSiteName));
  const std::string next =
      last_page ? "<a href=\"" + site.chapter_page_link(chapter + 1, 1) + "\">下一章</a>"
                : "<a href=\"" + site.chapter_page_link(chapter, page_number + 1) + "\">下一页</a>";
  // Built once and written twice, before and after the text. chapter_page_link returns "#" for
  // chapter 0 or one past the end, so the first chapter's previous link and the last chapter's
  // next link lead nowhere.
  const std::string navigation = "<div class=\"bottem\"><a href=\"" +
                                 site.chapter_page_link(chapter - 1, 1) +
                                 "\">上一章</a> ← <a href=\"" + site.catalogue_path(1) +
                                 "\">章节目录</a> → " + next + "</div>\n";
  const std::string title = "<h1>" + text.title + "</h1>\n";
  // The <h1> goes on part 1 only. With title_outside it sits before box_con; otherwise it sits
  // inside the bookname block, ahead of the navigation.
  if (title_line && site.shape().title_outside) page += title;
  page += "<div class=\"box_con\">\n<div class=\"bookname\">" +
          (title_line && !site.shape().title_outside ? title : std::string()) + navigation +
          "</div>\n";
  page += "<div id=\"content\">";
  // The ad follows paragraph paragraphs.size()/2 of the whole chapter, so across several parts it
  // lands only on the part holding that paragraph. For 7 paragraphs it follows index 3; a chapter
  // with no paragraphs gets no ad.
  const size_t ad_after = text.paragraphs.size() / 2;
  const auto [first, end] = site.paragraphs_on(page_number, text.paragraphs.size());
  for (size_t p = first; p < end; ++p) {
    page += "　　" + text.paragraphs[p] + "<br><br>";
    if (p == ad_after) page += std::string(kOtherLayoutAdLine) + "<br><br>";
  }
  // Closes the content div, repeats the navigation and then closes box_con.
  page += "</div>\n" + navigation + "</div>\n";
  // Writes the footer inline with its own text instead of calling append_footer.
  page += "<div class=\"footer\">" + std::string(kSiteName) +
          "提供的小说均来自网络，版权归原作者所有。<br>Copyright 2026 qingzhu.example</div>\n";
  page += "</body>\n</html>\n";
  return page;
}

std::string other_layout_catalogue_page(const GeneratedBook& book, std::string_view host) {
  return other_layout_catalogue_page(SiteAddresses(book, PageShape()), host, 1);
}

std::string other_layout_chapter_page(const GeneratedBook& book, int chapter) {
  return other_layout_chapter_page(SiteAddresses(book, PageShape()), chapter, 1);
}
