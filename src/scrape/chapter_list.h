// The chapter list of a collection: one entry (address, title) per chapter,
// in reading order, built from the links the last Match found. The
// collection driver fills ChapterUrlList and ChapterTitles from it, and the
// headless preview picks its chapter from it, so both number chapters alike.
//
// Pure functions; safe from any thread on values they do not share.
#ifndef NOVEL_SCRAPE_CHAPTER_LIST_H_
#define NOVEL_SCRAPE_CHAPTER_LIST_H_

#include <string>
#include <string_view>
#include <vector>

#include "scrape/app_state.h"

struct ListedChapter {
  std::string address;  // absolute http(s) address
  std::string title;    // GBK; may be empty
};

// `listed` (the chapter links in page order) with every address once, at its
// place in the main list, and read the other way round when `newest_first`.
std::vector<ListedChapter> chapters_in_reading_order(const std::vector<ListedChapter>& listed,
                                                     bool newest_first);

struct ChapterListing {
  std::vector<ListedChapter> chapters;  // in reading order
  // One GBK line per link left out: the link and why.
  std::vector<std::string> skipped;
};

// The chapters of the last Match in `state`. With a `toc` selector, each of
// MatchedLinks is a chapter; with patterns, each match of `filter_pattern` in
// MatchedLinkText is one, resolved against the page of the link that holds
// it (against `catalogue_address` where no link holds it) and titled by that
// link. The rule of the Match says whether the list runs newest first.
ChapterListing list_chapters(const AppState& state, std::string_view filter_pattern,
                             std::string_view catalogue_address);

// The chapter addresses `filter_pattern` finds in `matched_links` (joined
// links of a Match), resolved against `catalogue_address`, in reading order.
std::vector<std::string> chapter_addresses(std::string_view filter_pattern,
                                           std::string_view matched_links,
                                           std::string_view catalogue_address);

#endif  // NOVEL_SCRAPE_CHAPTER_LIST_H_
