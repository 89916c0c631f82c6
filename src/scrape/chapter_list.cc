#include "scrape/chapter_list.h"

#include <algorithm>
#include <unordered_map>
#include <unordered_set>

#include "scrape/link_text.h"
#include "text/conversions.h"
#include "text/regex_object.h"
#include "web/url_resolve.h"

namespace {

// An address typed without its scheme is read over http, as the fetcher
// reads it, so links on its page resolve against that.
std::string absolute_catalogue_address(std::string_view address) {
  if (address.find("://") != std::string_view::npos) return std::string(address);
  return "http://" + std::string(address);
}

// The first link whose text, from its offset in the joined matches, holds
// byte `position`; null when none does.
const CatalogueLink* link_holding(const std::vector<CatalogueLink>& links, size_t position) {
  auto after =
      std::upper_bound(links.begin(), links.end(), position,
                       [](size_t at, const CatalogueLink& link) { return at < link.offset; });
  if (after == links.begin()) return nullptr;
  const CatalogueLink& link = *std::prev(after);
  return position < link.offset + link.text.size() ? &link : nullptr;
}

// Adds the chapter `link` stands for, or says why it is left out.
void add_chapter(std::string_view base, std::string_view link, std::string title,
                 std::vector<ListedChapter>* listed, std::vector<std::string>* skipped) {
  std::string error;
  std::string address = link_address(base, link, &error);
  if (address.empty()) {
    skipped->push_back(utf8_to_ansi(link) + " (" + error + ")");
    return;
  }
  listed->push_back({std::move(address), std::move(title)});
}

void list_by_pattern(std::string_view filter_pattern, std::string_view matched_text,
                     const std::vector<CatalogueLink>& links, std::string_view fallback_base,
                     std::vector<ListedChapter>* listed, std::vector<std::string>* skipped) {
  RegexObject matches;
  matches.execute(filter_pattern, matched_text);
  for (int64_t i = 1; i <= matches.match_count(); ++i) {
    int64_t position = 0;
    const std::string match = matches.match_text(i, &position);
    const CatalogueLink* holder = link_holding(links, static_cast<size_t>(position));
    add_chapter(holder != nullptr ? std::string_view(holder->base) : fallback_base,
                ansi_to_utf8(decode_character_references(match)),
                holder != nullptr ? holder->title : std::string(), listed, skipped);
  }
}

}  // namespace

namespace {

// The last run of digits in `address` (the chapter's id on most sites), or
// -1 when it has none.
long long chapter_number(std::string_view address) {
  const size_t last = address.find_last_of("0123456789");
  if (last == std::string_view::npos) return -1;
  size_t first = last;
  while (first > 0 && address[first - 1] >= '0' && address[first - 1] <= '9') --first;
  if (last + 1 - first > 15) return -1;
  long long number = 0;
  for (size_t i = first; i <= last; ++i) number = number * 10 + (address[i] - '0');
  return number;
}

// How many neighbours go against the list's direction, judged by the
// numbers in their addresses: 0 for a list in order either way.
size_t order_breaks(const std::vector<ListedChapter>& chapters) {
  size_t rising = 0;
  size_t falling = 0;
  for (size_t i = 1; i < chapters.size(); ++i) {
    const long long before = chapter_number(chapters[i - 1].address);
    const long long after = chapter_number(chapters[i].address);
    if (before < 0 || after < 0) continue;
    if (after > before) ++rising;
    if (after < before) ++falling;
  }
  return std::min(rising, falling);
}

// Each address at its last listing.
std::vector<ListedChapter> keeping_last_listings(const std::vector<ListedChapter>& listed) {
  std::unordered_set<std::string_view> kept;
  std::vector<ListedChapter> ordered;
  for (size_t i = listed.size(); i > 0; --i) {
    if (kept.insert(listed[i - 1].address).second) ordered.push_back(listed[i - 1]);
  }
  std::reverse(ordered.begin(), ordered.end());
  return ordered;
}

}  // namespace

// How the main list is told apart from a block of the latest chapters: a
// block repeats chapters of the main list, so the main list starts at the
// first address listed only once, or before it where links lead up to it
// that are not listed again from there on (the list's first chapters, also
// offered by a 点击阅读 link above it). Links before the main list that are
// listed again in it are a block above and are dropped; from the main
// list's start on each address is kept at its first listing, so a block
// below repeats nothing. When every address is listed more than once (the
// whole list given twice, or a block that covers the whole book), the main
// list starts at the last place from which every address is still to come.
// One shape defeats this: a block below the first page of a catalogue over
// several pages stands where the main list goes on. Most sites number their
// chapter addresses in reading order, so when keeping each address at its
// last listing puts the numbers in better order, that reading wins.
std::vector<ListedChapter> chapters_in_reading_order(const std::vector<ListedChapter>& listed,
                                                     bool newest_first) {
  std::unordered_map<std::string_view, int> listings;
  listings.reserve(listed.size());
  for (const ListedChapter& chapter : listed) ++listings[chapter.address];
  if (listings.size() == listed.size()) {
    std::vector<ListedChapter> ordered = listed;
    if (newest_first) std::reverse(ordered.begin(), ordered.end());
    return ordered;
  }
  size_t main_start = 0;
  while (main_start < listed.size() && listings[listed[main_start].address] != 1) ++main_start;
  if (main_start == listed.size()) {
    std::unordered_set<std::string_view> to_come;
    main_start = listed.size();
    while (main_start > 0 && to_come.size() < listings.size()) {
      to_come.insert(listed[--main_start].address);
    }
  }
  std::unordered_set<std::string_view> from_start;
  for (size_t i = main_start; i < listed.size(); ++i) from_start.insert(listed[i].address);
  while (main_start > 0 && from_start.count(listed[main_start - 1].address) == 0) {
    from_start.insert(listed[--main_start].address);
  }
  std::vector<ListedChapter> ordered;
  ordered.reserve(listed.size());
  std::unordered_set<std::string_view> kept;
  for (size_t i = 0; i < listed.size(); ++i) {
    const std::string_view address = listed[i].address;
    if (i < main_start && from_start.count(address) != 0) continue;
    if (!kept.insert(address).second) continue;
    ordered.push_back(listed[i]);
  }
  std::vector<ListedChapter> last = keeping_last_listings(listed);
  if (order_breaks(last) < order_breaks(ordered)) ordered = std::move(last);
  if (newest_first) std::reverse(ordered.begin(), ordered.end());
  return ordered;
}

ChapterListing list_chapters(const AppState& state, std::string_view filter_pattern,
                             std::string_view catalogue_address) {
  ChapterListing listing;
  std::vector<ListedChapter> listed;
  if (state.MatchedBySelector) {
    for (const CatalogueLink& link : state.MatchedLinks) {
      add_chapter(link.base, link.text, link.title, &listed, &listing.skipped);
    }
  } else {
    list_by_pattern(filter_pattern, state.MatchedLinkText, state.MatchedLinks,
                    absolute_catalogue_address(catalogue_address), &listed, &listing.skipped);
  }
  listing.chapters = chapters_in_reading_order(listed, chapter_rule(state).toc_reverse);
  return listing;
}

std::vector<std::string> chapter_addresses(std::string_view filter_pattern,
                                           std::string_view matched_links,
                                           std::string_view catalogue_address) {
  std::vector<ListedChapter> listed;
  std::vector<std::string> skipped;
  list_by_pattern(filter_pattern, matched_links, {}, absolute_catalogue_address(catalogue_address),
                  &listed, &skipped);
  std::vector<std::string> addresses;
  for (ListedChapter& chapter : chapters_in_reading_order(listed, false)) {
    addresses.push_back(std::move(chapter.address));
  }
  return addresses;
}
