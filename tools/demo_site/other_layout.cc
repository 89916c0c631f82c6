#include "demo_site/other_layout.h"

namespace {

constexpr std::string_view kSiteName = "青竹书屋";

void append_head(std::string& page, const std::string& title) {
  page += "<!DOCTYPE html>\n<html>\n<head>\n<meta charset=\"utf-8\">\n<title>";
  page += title;
  page += "</title>\n<link rel=\"stylesheet\" href=\"/css/reader.css\">\n</head>\n<body>\n";
  page += "<div class=\"header\"><a href=\"/\">";
  page += kSiteName;
  page +=
      "</a> | <a href=\"/top\">排行榜</a> | <a href=\"/full\">全本小说</a> | "
      "<a href=\"/history\">阅读记录</a></div>\n";
}

}  // namespace

std::string other_layout_catalogue_page(const GeneratedBook& book, std::string_view host) {
  std::string page;
  append_head(page, book.title());
  page += "<div id=\"info\"><h1>" + book.title() + "</h1><p>作者：雨巷</p></div>\n";
  page += "<div id=\"list\"><dl>\n<dt>《" + book.title() + "》正文</dt>\n";
  for (int chapter = 1; chapter <= book.chapter_count(); ++chapter) {
    page += "<dd><a href=\"//" + std::string(host) + book.chapter_path(chapter) + "\">" +
            book.chapter_title(chapter) + "</a></dd>\n";
  }
  page +=
      "</dl></div>\n<div class=\"footer\">本站所有小说为转载作品，所有章节均由网友上传。</div>\n";
  page += "</body>\n</html>\n";
  return page;
}

std::string other_layout_chapter_page(const GeneratedBook& book, int chapter) {
  const ChapterText text = book.chapter_text(chapter);
  std::string page;
  page.reserve(16 * 1024);
  append_head(page, text.title + "_" + book.title() + "_" + std::string(kSiteName));
  const std::string navigation =
      "<div class=\"bottem\"><a href=\"" +
      (chapter > 1 ? book.chapter_path(chapter - 1) : std::string("#")) +
      "\">上一章</a> ← <a href=\"/info/" + std::string(kDemoBookId) +
      "\">章节目录</a> → <a href=\"" +
      (chapter < book.chapter_count() ? book.chapter_path(chapter + 1) : std::string("#")) +
      "\">下一章</a></div>\n";
  page += "<div class=\"box_con\">\n<div class=\"bookname\"><h1>" + text.title + "</h1>\n" +
          navigation + "</div>\n";
  page += "<div id=\"content\">";
  const size_t ad_after = text.paragraphs.size() / 2;
  for (size_t p = 0; p < text.paragraphs.size(); ++p) {
    page += "　　" + text.paragraphs[p] + "<br><br>";
    if (p == ad_after) page += std::string(kOtherLayoutAdLine) + "<br><br>";
  }
  page += "</div>\n" + navigation + "</div>\n";
  page += "<div class=\"footer\">" + std::string(kSiteName) +
          "提供的小说均来自网络，版权归原作者所有。<br>Copyright 2026 qingzhu.example</div>\n";
  page += "</body>\n</html>\n";
  return page;
}
