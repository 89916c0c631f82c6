// Where the demo site serves each page of a book in a given shape, how its
// pages link to one another, and which page a requested path names.
//
// Paths (ID is a chapter's id, K a page number from 2):
//   book page      /info/1012919215 (with shape.book_page)
//   catalogue      /info/1012919215, or /catalog/1012919215 behind a book
//                  page; its page K at the same path + "_K"
//   chapter        by the link form (page_shape.h); its page K with "_K"
//                  before ".html" (/chapter/1012919215/ID_K in the host form)
// Immutable; safe from any thread. REQUIRES: the book outlives it.
#ifndef NOVEL_DEMO_SITE_SITE_ADDRESSES_H_
#define NOVEL_DEMO_SITE_SITE_ADDRESSES_H_

#include <string>
#include <string_view>
#include <utility>

#include "demo_site/book_pages.h"
#include "demo_site/page_shape.h"

// The page a path names.
struct SitePage {
  enum Kind { kNone, kBookPage, kCatalogue, kChapter };
  Kind kind = kNone;
  int chapter = 0;  // kChapter: 1 ..
  int page = 1;     // kCatalogue and kChapter: 1 ..
};

class SiteAddresses {
 public:
  // Out-of-range page counts in `shape` are clamped (page_shape.h).
  SiteAddresses(const GeneratedBook& book, const PageShape& shape);

  const GeneratedBook& book() const { return book_; }
  const PageShape& shape() const { return shape_; }
  int chapter_pages() const { return chapter_pages_; }
  int catalogue_pages() const { return catalogue_pages_; }

  SitePage page_at(std::string_view path) const;

  // The address a user pastes: the book page with shape.book_page, else
  // the catalogue's first page.
  std::string book_page_path() const;
  // REQUIRES: 1 <= page <= catalogue_pages().
  std::string catalogue_path(int page) const;
  // The first and one past the last chapter listed on catalogue page `page`.
  std::pair<int, int> catalogue_chapters(int page) const;
  // REQUIRES: chapter of the book, 1 <= page <= chapter_pages().
  std::string chapter_path(int chapter, int page = 1) const;
  // The first and one past the last of a chapter's `count` paragraphs that
  // its page `page` holds.
  std::pair<size_t, size_t> paragraphs_on(int page, size_t count) const;

  // A chapter's link as the catalogue writes it; `host` goes into the host form.
  std::string catalogue_link(int chapter, std::string_view host) const;
  // A chapter's link on the book page: the host form, or else rooted.
  std::string book_page_link(int chapter, std::string_view host) const;
  // A link from a chapter page to page `page` of `chapter`; "#" for a
  // chapter the book does not have.
  std::string chapter_page_link(int chapter, int page) const;
  // A link from a catalogue page to its page `page`.
  std::string catalogue_page_link(int page) const;
  // The <base href> of the catalogue's head; empty when it has none.
  std::string base_href() const;

 private:
  // The folder a chapter's pages live in, with its closing "/", and whether
  // their names end in ".html".
  std::string chapter_folder() const;
  bool html_names() const { return shape_.links != LinkForm::kHost; }
  std::string chapter_name(int chapter, int page) const;

  const GeneratedBook& book_;
  const PageShape shape_;
  const int chapter_pages_;
  const int catalogue_pages_;
};

#endif  // NOVEL_DEMO_SITE_SITE_ADDRESSES_H_
