// Finds the chapter list of a catalogue page that no rule describes: the
// largest run of links, in document order, that share a shape. Links share a
// shape when they sit at the same path of tags, ids and classes in the tree,
// their addresses have the same form (the same text with each run of digits
// taken as one), and their texts read as chapter titles (第N章, 第N回, a
// number, or titles of like length and all different).
//
// A run ends where the links' list element (ul, ol, dl, table, div, ...)
// changes, where another link comes between, or at a heading (dt, h1-h6)
// between them: this is how a 最新章节 block in the same <dl> as the main
// list is told apart from it. A run most of whose addresses another, larger
// run also lists is such a block, and is left out; runs of the main list's
// shape split by volume headings are joined. Paging links (上一页, 下一页,
// ...) never count.
//
// Used by catalogue matching when no rule or pattern finds a chapter. Pure
// function; safe from any thread.
#ifndef NOVEL_RENDER_CHAPTER_LIST_FINDER_H_
#define NOVEL_RENDER_CHAPTER_LIST_FINDER_H_

#include <string>
#include <string_view>
#include <vector>

#include "render/page_links.h"

struct FoundChapterList {
  // The chapters in reading order, each address once: href as the page
  // wrote it (entities decoded, not resolved) and visible text.
  std::vector<PageLink> chapters;
  // The element holding the list, as "div#list dl"; empty when none found.
  std::string container;
  // For a status line: "found 120 chapter links under div#list dl", or why
  // no list was found.
  std::string description;
  // Another run of links of like weight competes with the list, or its
  // texts do not read as chapter titles: the list is a guess to be checked.
  bool doubtful = false;
  // Why the list is doubtful, for the status line; empty when it is not.
  std::string doubt;
  // A selector whose elements give the same addresses, for a rule's `toc`;
  // it may also pick a latest block that repeats them, which catalogue
  // matching drops as it drops any address listed twice. Empty when no
  // selector tried gives exactly these addresses.
  std::string selector;
};

// The chapter list of the UTF-8 HTML catalogue page `html`.
FoundChapterList find_chapter_list(std::string_view html);

#endif  // NOVEL_RENDER_CHAPTER_LIST_FINDER_H_
