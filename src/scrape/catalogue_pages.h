// Where a catalogue goes on: a book page's link to the full catalogue, and a
// catalogue page's links to its further pages (the options of a page
// <select>, or a 下一页 link), read from the page's outline
// (render/page_links.h). Catalogue matching follows what these find.
//
// Addresses come back resolved (web/url_resolve.h) and without fragment.
// Pure functions; safe from any thread.
#ifndef NOVEL_SCRAPE_CATALOGUE_PAGES_H_
#define NOVEL_SCRAPE_CATALOGUE_PAGES_H_

#include <string>
#include <string_view>
#include <vector>

#include "render/page_links.h"

// True when the UTF-8 page `html` may hold one of the links or the <base>
// these functions look for: a page without any is never outlined, which
// keeps a plain one-page catalogue free of a second parse.
bool page_may_link_further(std::string_view html);

// The address of the first link whose text names the full catalogue
// (查看完整目录, 全部章节, 完整目录, 点击阅读); empty when there is none.
std::string full_catalogue_link(const PageOutline& outline, std::string_view base);

// The address of the first 下一页 or 下一页目录 link (arrows around the text
// allowed); empty when there is none.
std::string next_page_link(const std::vector<PageLink>& links, std::string_view base);

// The pages of the first <select> whose options are pages of the catalogue
// at `page_address`: the page itself is among them, each option resolves to
// an address on the page's host in the page's folder once numbers are set
// aside ("/7/" with "/7_2/", or with "/7/index_2.html"), and the options
// other than the page are numbered addresses that differ in their numbers
// alone. In option order; empty when no <select> is such a list.
std::vector<std::string> select_catalogue_pages(const PageOutline& outline,
                                                std::string_view page_address,
                                                std::string_view base);

// `address` as pages are told apart: resolved on its own, fragment dropped.
std::string page_key(std::string_view address);

#endif  // NOVEL_SCRAPE_CATALOGUE_PAGES_H_
