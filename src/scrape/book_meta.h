// The book's own details read from its catalogue page: title, author,
// description, category, status and the cover's address. The page's
// og:novel:* and og:* meta tags come first; a site rule's selectors stand in
// for each tag a page lacks. Every text is cleaned as book_fields.h says, so
// a page cannot put markup, control characters or a megabyte of text into a
// file's header or an EPUB's metadata.
//
// Used by the collection once the catalogue page is fetched. Pure function
// over the page's UTF-8 HTML; safe from any thread.
#ifndef NOVEL_SCRAPE_BOOK_META_H_
#define NOVEL_SCRAPE_BOOK_META_H_

#include <string>
#include <string_view>
#include <vector>

// UTF-8 texts; each empty when the page gives none.
struct BookMeta {
  std::string title;
  std::string author;
  std::string description;  // lines joined by "\n"
  std::string category;
  std::string status;         // "连载" or "完结" when the page's word says which
  std::string cover_address;  // as the page writes it: resolve it against the page
  // One line for each detail that was cleaned of markup, cut or left out.
  std::vector<std::string> notes;
};

// A site rule's selectors for the details a page has no meta tag for; an
// empty or invalid one picks nothing. The author's and the description's
// are read as the element's text, the cover's as the src of the element or
// of the first <img> inside it.
struct BookMetaSelectors {
  std::string book_name;
  std::string author;
  std::string intro;
  std::string cover;
};

BookMeta read_book_meta(std::string_view html, const BookMetaSelectors& selectors = {});

#endif  // NOVEL_SCRAPE_BOOK_META_H_
