// The demo book laid out as another kind of novel site does it, to show what
// a site rule is for: the catalogue lists chapters in <dd> links, and a chapter
// page carries a different menu, the chapter in <div class="box_con"> (its
// title, a navigation line, the text in <div id="content"> with the
// paragraphs set apart by <br>, one advertising line inside that text, the
// navigation line again) and a footer outside it. None of the built-in site's markers
// appear. tools/demo_site/rules/other_layout.json is the rule that cleans it.
//
// Every PageShape applies (page_shape.h): with the title outside, the <h1>
// comes before <div class="box_con">. Pure functions of the book; safe from
// any thread.
#ifndef NOVEL_DEMO_SITE_OTHER_LAYOUT_H_
#define NOVEL_DEMO_SITE_OTHER_LAYOUT_H_

#include <string>
#include <string_view>

#include "demo_site/book_pages.h"
#include "demo_site/site_addresses.h"

// The line inside every chapter's text that the rule removes.
inline constexpr std::string_view kOtherLayoutAdLine =
    "请记住本书首发域名：qingzhu.example。手机版阅读网址：m.qingzhu.example";

// The pages in the plain shape.
std::string other_layout_catalogue_page(const GeneratedBook& book, std::string_view host);
// REQUIRES: 1 <= chapter <= book.chapter_count().
std::string other_layout_chapter_page(const GeneratedBook& book, int chapter);

// The pages in the site's shape. REQUIRES: pages and chapters as in
// demo_layout.h.
std::string other_layout_catalogue_page(const SiteAddresses& site, std::string_view host, int page);
std::string other_layout_book_page(const SiteAddresses& site, std::string_view host);
std::string other_layout_chapter_page(const SiteAddresses& site, int chapter, int page);

#endif  // NOVEL_DEMO_SITE_OTHER_LAYOUT_H_
