/*
 * Builds the HTML of the demo site's book page, catalogue pages and chapter pages from a
 * SiteAddresses, whose PageShape picks the link form, the latest-chapter block, the catalogue
 * paging and where a chapter's title sits. Every builder appends the same head, then fixed site
 * text, then its own body, so a chapter's text always sits between the marker lines that
 * book_pages.h describes. latest_chapters() and catalogue_paging() are shared with the other
 * layout. GeneratedBook's catalogue_page() and chapter_page() are defined here as page 1 of each
 * in the default PageShape.
 */
#include "demo_site/demo_layout.h"

namespace {

// Styles and scripts that a real reading page carries; they make the page the
// size of the site's pages and must never show up in a chapter's text.
constexpr std::string_view kStyle =
    "body{margin:0;background:#f6f1e7;color:#262626;font:16px/1.8 sans-serif}"
    ".top-bar{height:36px;background:#2b2b2b;color:#ccc}.top-bar a{color:#ccc;margin:0 8px}"
    ".nav{background:#fff;border-bottom:1px solid #e6e6e6}.nav a{display:inline-block;"
    "padding:0 14px;line-height:44px}.reader{width:900px;margin:20px auto;background:#fbf7ee;"
    "padding:40px 60px;box-shadow:0 1px 4px rgba(0,0,0,.08)}.reader h1{font-size:24px;"
    "font-weight:400}.reader p{text-indent:2em;margin:.8em 0}.tools a{margin-right:18px}"
    ".chapter-nav{text-align:center;margin:30px 0}.chapter-nav a{display:inline-block;"
    "width:160px;border:1px solid #d9d2c3;margin:0 6px}.recommend li{display:inline-block;"
    "width:25%}.footer{color:#999;font-size:12px;text-align:center;padding:30px 0}";
constexpr std::string_view kHeadScript =
    "var g_data={pageId:'read',bookId:'1012919215',isVip:0,autoBuy:0,fontSize:16};"
    "(function(){var s=document.cookie.match(/rd_theme=([^;]+)/);if(s){document."
    "documentElement.className='theme-'+s[1];}})();";
constexpr std::string_view kTailScript =
    "window.addEventListener('load',function(){var h=document.querySelectorAll('.chapter-nav a');"
    "for(var i=0;i<h.length;i++){h[i].setAttribute('data-ready','1');}});";

// Only the catalogue passes a base_href, from site.base_href(); the empty default leaves out the
// <base> tag.
void append_site_head(std::string& page, std::string_view title, std::string_view base_href = {}) {
  page += "<!DOCTYPE html>\n<html lang=\"zh-CN\">\n<head>\n<meta charset=\"utf-8\">\n<title>";
  page += title;
  page += "</title>\n";
  if (!base_href.empty()) page += "<base href=\"" + std::string(base_href) + "\">\n";
  page += "<meta name=\"viewport\" content=\"width=device-width,initial-scale=1\">\n";
  page += "<meta name=\"keywords\" content=\"小说,在线阅读,免费小说,女生小说\">\n<style>";
  // Six copies of kStyle go into the <style> element, so every page carries them ahead of any
  // content.
  for (int copy = 0; copy < 6; ++copy) page += kStyle;  // themes repeat the rules
  page += "</style>\n<script>";
  page += kHeadScript;
  page += "</script>\n</head>\n";
}

constexpr std::string_view kTopBar =
    "<body>\n<div class=\"top-bar\"><a href=\"/\">墨舟女生网</a><a href=\"/login\">登录</a>"
    "<a href=\"/register\">注册</a></div>\n";
constexpr std::string_view kFooter =
    "<div class=\"footer\">Copyright 2026 All Rights Reserved</div>\n</body>\n</html>\n";

// Used by the book page and the catalogue only; chapter pages carry no book-info block.
void append_book_info(std::string& page, const std::string& title) {
  page += "<div class=\"book-info\"><h1>" + title +
          "</h1><p class=\"author\">作者：雨巷</p>"
          "<p class=\"intro\">一座雾中的港口，一段被潮水带走的旧事。</p></div>\n";
}

// A chapter's link as the catalogue writes it: in the host form with the
// address repeated in data-cid, so that the plain site's lazy pattern ends
// inside the link; otherwise with only the title as its text.
std::string catalogue_anchor(const SiteAddresses& site, std::string_view host, int chapter) {
  const std::string address = site.catalogue_link(chapter, host);
  const std::string title = site.book().chapter_title(chapter);
  // Every form but kHost gets a bare anchor whose text is only the title. In the host form,
  // chapter 7 gets data-eid="qd_G7".
  if (site.shape().links != LinkForm::kHost) return "<a href=\"" + address + "\">" + title + "</a>";
  return "<a href=\"" + address + "\" target=\"_blank\" data-eid=\"qd_G" + std::to_string(chapter) +
         "\" data-cid=\"" + address + "\" title=\"首发时间：2026-03-01 12:00:00\">" + title +
         "</a>";
}

// The block reuses catalogue_anchor(), so on page 1 of a catalogue with a block, the newest
// chapters are linked twice: once here and once in the main list.
void append_latest_block(std::string& page, const SiteAddresses& site, std::string_view host) {
  const GeneratedBook& book = site.book();
  page += "<dt>《" + book.title() + "》最新章节</dt>\n";
  for (const int chapter : latest_chapters(book)) {
    page += "<dd>" + catalogue_anchor(site, host, chapter) + "</dd>\n";
  }
}

}  // namespace

// Counts down from chapter_count() and stops at 12 entries or after chapter 1. With 300 chapters
// the result is 300..289; with 5 it is 5,4,3,2,1; with 0 it is empty.
std::vector<int> latest_chapters(const GeneratedBook& book) {
  constexpr size_t kLatestChapters = 12;
  std::vector<int> chapters;
  for (int chapter = book.chapter_count(); chapter >= 1 && chapters.size() < kLatestChapters;
       --chapter) {
    chapters.push_back(chapter);
  }
  return chapters;
}

std::string catalogue_paging(const SiteAddresses& site, int current) {
  std::string page;
  const int pages = site.catalogue_pages();
  // A catalogue of one page, or none, gets no paging block at all.
  if (pages <= 1) return page;
  const TocPaging paging = site.shape().toc_paging;
  page += "<div class=\"page\">\n";
  // Every mode except kNext writes the drop-down of all pages, with the current page marked as
  // selected.
  if (paging != TocPaging::kNext) {
    page +=
        "<select name=\"pageselect\" "
        "onchange=\"self.location.href=options[selectedIndex].value\">\n";
    for (int p = 1; p <= pages; ++p) {
      page += "<option value=\"" + site.catalogue_page_link(p) + "\"" +
              (p == current ? " selected=\"selected\"" : "") + ">第" + std::to_string(p) +
              "页</option>\n";
    }
    page += "</select>\n";
  }
  // Every mode except kSelect writes previous and next links. On page 1 of 3 only 下一页 (to page 2)
  // appears; on page 3 only 上一页 appears.
  if (paging != TocPaging::kSelect) {
    if (current > 1) {
      page += "<a href=\"" + site.catalogue_page_link(current - 1) + "\">上一页</a>\n";
    }
    if (current < pages) {
      page += "<a href=\"" + site.catalogue_page_link(current + 1) + "\">下一页</a>\n";
    }
  }
  page += "</div>\n";
  return page;
}

std::string demo_catalogue_page(const SiteAddresses& site, std::string_view host, int page_number) {
  const GeneratedBook& book = site.book();
  // The chapters of this catalogue page form the half-open range [first, end).
  const auto [first, end] = site.catalogue_chapters(page_number);
  // With a latest block the list is a <dl> on every page; the block itself
  // is only on the first.
  const LatestBlock latest = site.shape().latest_block;
  const bool with_block = page_number == 1;
  std::string page;
  // This is only a capacity hint: about 2 KB of frame plus 240 bytes per listed chapter.
  page.reserve(2048 + static_cast<size_t>(end - first) * 240);
  append_site_head(page, book.title(), site.base_href());
  page += kTopBar;
  append_book_info(page, book.title());
  page += "<div class=\"catalog\" id=\"Catalog\">\n<h3>正文卷 共" +
          std::to_string(book.chapter_count()) + "章</h3>\n";
  // Without a latest block, the list is a <ul> whose items carry the chapter number in data-rid.
  if (latest == LatestBlock::kNone) {
    page += "<ul class=\"cf\">\n";
    for (int chapter = first; chapter < end; ++chapter) {
      page += "<li data-rid=\"" + std::to_string(chapter) + "\">" +
              catalogue_anchor(site, host, chapter) + "</li>\n";
    }
    page += "</ul>\n";
  } else {
    page += "<dl class=\"cf\">\n";
    // The block goes above or below the main list, never both, and only on page 1.
    if (with_block && latest == LatestBlock::kAbove) append_latest_block(page, site, host);
    page += "<dt>《" + book.title() + "》正文</dt>\n";
    for (int chapter = first; chapter < end; ++chapter) {
      page += "<dd>" + catalogue_anchor(site, host, chapter) + "</dd>\n";
    }
    if (with_block && latest == LatestBlock::kBelow) append_latest_block(page, site, host);
    page += "</dl>\n";
  }
  // The paging sits after the list, inside the Catalog div.
  page += catalogue_paging(site, page_number);
  page += "</div>\n";
  page += kFooter;
  return page;
}

// Lists only the newest chapters, linked through book_page_link(), plus a link to catalogue page
// 1.
std::string demo_book_page(const SiteAddresses& site, std::string_view host) {
  const GeneratedBook& book = site.book();
  std::string page;
  append_site_head(page, book.title());
  page += kTopBar;
  append_book_info(page, book.title());
  page += "<div class=\"latest\"><h3>最新章节</h3>\n<ul>\n";
  for (const int chapter : latest_chapters(book)) {
    page += "<li><a href=\"" + site.book_page_link(chapter, host) + "\">" +
            book.chapter_title(chapter) + "</a></li>\n";
  }
  page += "</ul>\n<p class=\"all\"><a href=\"" + site.catalogue_path(1) +
          "\">查看完整目录</a></p>\n</div>\n";
  page += kFooter;
  return page;
}

std::string demo_chapter_page(const SiteAddresses& site, int chapter, int page_number) {
  const GeneratedBook& book = site.book();
  const ChapterText text = book.chapter_text(chapter);
  const bool first_page = page_number == 1;
  // A chapter on a single page has page 1 as both its first and its last page.
  const bool last_page = page_number == site.chapter_pages();
  const bool title_outside = site.shape().title_outside;
  const std::string catalogue = site.catalogue_path(1) + "#Catalog";
  std::string page;
  page.reserve(40 * 1024);
  append_site_head(page, text.title + "_" + book.title() + "_墨舟女生网");
  // This top-bar line holds the site name, which is the header marker the chapter's text never
  // contains.
  page +=
      "<body>\n<div class=\"top-bar\">墨舟女生网 <a href=\"/\">首页</a><a href=\"/rank\">排行榜"
      "</a><a href=\"/all\">全部作品</a><a href=\"/finish\">完本</a><a href=\"/free\">免费"
      "</a><a href=\"/bookshelf\">我的书架</a></div>\n";
  page += "<div class=\"nav\"><a href=\"" + site.book_page_path() + "\">" + book.title() +
          "</a> &gt; <a href=\"" + catalogue + "\">目录</a></div>\n";
  // Only the first page of a chapter shows its title. With title_outside, the <h1> comes before
  // the tools line and the content div gets id="content"; otherwise the <h1> goes inside the
  // reader.
  if (first_page && title_outside) page += "<h1>" + text.title + "</h1>\n";
  // The span's text ends with the marker that precedes the chapter.
  page +=
      "<div class=\"tools\"><a href=\"#\">阅读设置</a><a href=\"#\">加入书架</a>"
      "<span>加入书架后，本书的更新可以在个人中心书架里查看</span></div>\n";
  page += "<div class=\"reader\">\n";
  if (first_page && !title_outside) page += "<h1>" + text.title + "</h1>\n";
  page += title_outside ? "<div class=\"content\" id=\"content\">\n" : "<div class=\"content\">\n";
  // paragraphs_on() gives the half-open range of paragraph indices that belong to this page of the
  // chapter.
  const auto [first, end] = site.paragraphs_on(page_number, text.paragraphs.size());
  // Each paragraph is indented by two ideographic spaces, matching cleaned_chapter_lines().
  for (size_t p = first; p < end; ++p) page += "<p>　　" + text.paragraphs[p] + "</p>\n";
  // The report line holds 举报, the first marker after the chapter's text.
  page +=
      "</div>\n<div class=\"report\"><a href=\"/report\">举报</a>本章有错字、广告或内容缺失？"
      "欢迎反馈</div>\n";
  const std::string previous = site.chapter_page_link(chapter - 1, 1);
  // The last page links to page 1 of the next chapter. Any earlier page links to the chapter's
  // next page: page 2 of a three-page chapter 5 links to chapter 5, page 3.
  const std::string next =
      last_page ? "<a href=\"" + site.chapter_page_link(chapter + 1, 1) + "\">下一章</a>"
                : "<a href=\"" + site.chapter_page_link(chapter, page_number + 1) + "\">下一页</a>";
  page += "<div class=\"chapter-nav\"><a href=\"" + previous + "\">上一章</a><a href=\"" +
          catalogue + "\">目录</a>" + next + "</div>\n</div>\n";
  page += "<div class=\"recommend\"><h3>读过本书的人还在读</h3><ul>";
  // There are 48 recommendations, with ids from 1012900000 up to 1012901739 in steps of 37 and
  // titles cycling through kBookTitles.
  for (int other = 0; other < 48; ++other) {
    const std::string id = std::to_string(1012900000 + other * 37);
    page += "<li><a href=\"/info/" + id + "\" data-bid=\"" + id + "\"><img src=\"/cover/" + id +
            ".jpg\" alt=\"\" width=\"72\" height=\"96\"><span>" +
            std::string(kBookTitles[static_cast<size_t>(other) % kBookTitles.size()]) +
            "</span></a></li>\n";
  }
  // The footer's last line ends in 指南, the closing marker.
  page +=
      "</ul></div>\n<div class=\"footer\">本站所有小说均由网友上传，如有侵权请联系删除。"
      "<br>帮助中心 | 新手阅读指南</div>\n<script>";
  page += kTailScript;
  page += "</script>\n</body>\n</html>\n";
  return page;
}

// This is page 1 of the catalogue in the default PageShape.
std::string GeneratedBook::catalogue_page(std::string_view host) const {
  return demo_catalogue_page(SiteAddresses(*this, PageShape()), host, 1);
}

// This is page 1 of the chapter in the default PageShape, which is the page the plain site serves.
std::string GeneratedBook::chapter_page(int chapter) const {
  return demo_chapter_page(SiteAddresses(*this, PageShape()), chapter, 1);
}
