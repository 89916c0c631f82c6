// The links of a page as a reader sees them: each <a href> with its visible
// text, the options of each <select>, the page's <base href>, and the
// elements a site rule's selector picks out, with their texts. Catalogue
// matching reads chapter lists and further catalogue pages from these, and a
// chapter job its next page.
//
// Texts and attribute values are UTF-8 as gumbo gives them: entities
// decoded, white space at both ends trimmed and runs of it inside squeezed
// to one space. Pure functions; safe from any thread.
#ifndef NOVEL_RENDER_PAGE_LINKS_H_
#define NOVEL_RENDER_PAGE_LINKS_H_

#include <string>
#include <string_view>
#include <vector>

#include "render/css_selector.h"

struct PageLink {
  std::string target;  // the href (of an <option>, its value)
  std::string text;    // the visible text
};

struct PageOutline {
  // The first <base href>; empty when the page has none.
  std::string base_href;
  // Every <a> with an href, in document order.
  std::vector<PageLink> links;
  // Each <select>'s options (value and text), one list per <select>.
  std::vector<std::vector<PageLink>> selects;
};

// The outline of the UTF-8 HTML page `html`.
PageOutline outline_page(std::string_view html);

// The elements of `html` that `selectors` pick, in document order: each
// gives its `attribute` ("href", "value", ...; empty when it has none) as the
// target and its visible text.
std::vector<PageLink> select_links(std::string_view html,
                                   const std::vector<CssComplexSelector>& selectors,
                                   std::string_view attribute);

#endif  // NOVEL_RENDER_PAGE_LINKS_H_
