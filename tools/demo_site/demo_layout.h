// The demo site's own layout of a book's pages, in any shape (page_shape.h):
// the catalogue's pages, the book page and the chapters' pages. The plain
// shape gives GeneratedBook::catalogue_page() and chapter_page() (defined in
// demo_layout.cc), so the default site and its tests share one layout.
//
// Pure functions of the book and its addresses; safe from any thread.
#ifndef NOVEL_DEMO_SITE_DEMO_LAYOUT_H_
#define NOVEL_DEMO_SITE_DEMO_LAYOUT_H_

#include <string>
#include <string_view>
#include <vector>

#include "demo_site/site_addresses.h"

// `host` ("127.0.0.1:8080") goes into links of the host form.
// REQUIRES: 1 <= page <= site.catalogue_pages().
std::string demo_catalogue_page(const SiteAddresses& site, std::string_view host, int page);
std::string demo_book_page(const SiteAddresses& site, std::string_view host);
// REQUIRES: a chapter of the book, 1 <= page <= site.chapter_pages().
std::string demo_chapter_page(const SiteAddresses& site, int chapter, int page);

// The 12 newest chapters, newest first, as both layouts list them.
std::vector<int> latest_chapters(const GeneratedBook& book);
// The links to a catalogue's further pages as page_shape.h describes them,
// for both layouts; empty for a catalogue of one page.
std::string catalogue_paging(const SiteAddresses& site, int current);

#endif  // NOVEL_DEMO_SITE_DEMO_LAYOUT_H_
