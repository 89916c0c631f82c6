/*
 * Finds where a catalogue goes on from a page already fetched and outlined. page_may_link_further
 * is a cheap substring check on the raw HTML that decides whether outlining is worth doing.
 * full_catalogue_link and next_page_link compare each link's whole text, once arrows are trimmed,
 * against fixed lists. select_catalogue_pages accepts a <select> only when every option is on the
 * page's host, in the same folder shape and numbered alike. page_key puts the page and the options
 * into one form so they can be compared.
 */
#include "scrape/catalogue_pages.h"

#include <algorithm>
#include <array>
#include <optional>

#include "platform/ascii.h"
#include "web/inet_fetch.h"
#include "web/url_resolve.h"

namespace {

// full_catalogue_link compares whole link texts with these; page_may_link_further looks for them
// anywhere in the raw HTML.
constexpr std::array<std::string_view, 4> kFullCatalogueTexts = {"查看完整目录", "全部章节",
                                                                 "完整目录", "点击阅读"};
// page_may_link_further searches only for the first, which also occurs inside the second.
constexpr std::array<std::string_view, 2> kNextPageTexts = {"下一页", "下一页目录"};
// Marks that sites put around a link's text: "下一页>", "» 下一页".
constexpr std::array<std::string_view, 8> kArrows = {" ", ">", "<", "»", "«", "→", "＞", "›"};

bool is_digit(char c) { return c >= '0' && c <= '9'; }

bool contains_ignoring_case(std::string_view text, std::string_view sought) {
  // Only ASCII letters are folded, so "<SELECT" matches "<select"; all other bytes must be equal.
  return std::search(text.begin(), text.end(), sought.begin(), sought.end(),
                     [](char a, char b) { return ascii_lower(a) == ascii_lower(b); }) != text.end();
}

std::string_view without_arrows(std::string_view text) {
  // Repeats until a pass trims nothing, so stacked marks such as "» 下一页 >" all go, spaces between
  // them included.
  for (bool trimmed = true; trimmed && !text.empty();) {
    trimmed = false;
    for (const std::string_view arrow : kArrows) {
      if (text.starts_with(arrow)) {
        text.remove_prefix(arrow.size());
        trimmed = true;
      }
      if (text.ends_with(arrow)) {
        text.remove_suffix(arrow.size());
        trimmed = true;
      }
    }
  }
  return text;
}

// `path` with each run of digits, joined by "_" or "-", set to one "#": the
// pages of one catalogue differ in their numbers alone.
std::string path_shape(std::string_view path) {
  std::string shape;
  for (size_t i = 0; i < path.size();) {
    if (!is_digit(path[i])) {
      shape += path[i++];
      continue;
    }
    shape += '#';
    // A "_" or "-" is swallowed only inside a run and before a digit: "7_2" gives "#", but
    // "index_2" gives "index_#".
    while (i < path.size() &&
           (is_digit(path[i]) ||
            ((path[i] == '_' || path[i] == '-') && i + 1 < path.size() && is_digit(path[i + 1])))) {
      ++i;
    }
  }
  return shape;
}

// The shape of the folder of `path` ("/7/index_2.html" -> "/#/").
std::string folder_shape(std::string_view path) {
  // The query is cut first so a "/" inside it cannot move the folder; with no "/" at all, npos + 1
  // leaves the folder empty.
  path = path.substr(0, path.find('?'));
  return path_shape(path.substr(0, path.rfind('/') + 1));
}

std::string host_of(std::string_view address) {
  std::string host;
  std::string port;
  split_url(address, nullptr, &host, &port, nullptr);
  // Lowercased so that hosts differing only in letter case compare equal.
  return lowered_ascii(host) + ":" + port;
}

std::string path_of(std::string_view address) {
  std::string path;
  split_url(address, nullptr, nullptr, nullptr, &path);
  return path;
}

}  // namespace

bool page_may_link_further(std::string_view html) {
  for (const std::string_view text : kFullCatalogueTexts) {
    if (html.find(text) != std::string_view::npos) return true;
  }
  return html.find(kNextPageTexts[0]) != std::string_view::npos ||
         contains_ignoring_case(html, "<select") || contains_ignoring_case(html, "<base");
}

std::string full_catalogue_link(const PageOutline& outline, std::string_view base) {
  for (const PageLink& link : outline.links) {
    const std::string_view text = without_arrows(link.text);
    if (std::find(kFullCatalogueTexts.begin(), kFullCatalogueTexts.end(), text) ==
        kFullCatalogueTexts.end()) {
      continue;
    }
    std::string address = link_address(base, link.target);
    if (!address.empty()) return address;
  }
  return "";
}

std::string next_page_link(const std::vector<PageLink>& links, std::string_view base) {
  for (const PageLink& link : links) {
    const std::string_view text = without_arrows(link.text);
    if (std::find(kNextPageTexts.begin(), kNextPageTexts.end(), text) == kNextPageTexts.end()) {
      continue;
    }
    std::string address = link_address(base, link.target);
    if (!address.empty()) return address;
  }
  return "";
}

std::vector<std::string> select_catalogue_pages(const PageOutline& outline,
                                                std::string_view page_address,
                                                std::string_view base) {
  // The page goes through page_key like each option, so the two compare equal when they name one
  // page.
  const std::string page = page_key(page_address);
  const std::string host = host_of(page);
  const std::string folder = folder_shape(path_of(page));
  for (const std::vector<PageLink>& options : outline.selects) {
    std::vector<std::string> pages;
    bool holds_page = false;
    std::string others_shape;
    for (const PageLink& option : options) {
      std::string address = page_key(link_address(base, option.target));
      // Any failed check ends this <select>; the size test below then rejects it.
      if (address.empty() || host_of(address) != host) break;
      const std::string path = path_of(address);
      if (folder_shape(path) != folder) break;
      if (address == page) {
        holds_page = true;
      } else {
        // The other pages are numbered, all alike.
        if (path.find_first_of("0123456789") == std::string::npos) break;
        // The first other page sets the shape the rest must share: "/7_2/" and "/7_3/" both give
        // "/#/".
        if (others_shape.empty()) others_shape = path_shape(path);
        if (path_shape(path) != others_shape) break;
      }
      pages.push_back(std::move(address));
    }
    // Equal sizes mean no option broke the loop, so a <select> is taken whole or not at all.
    if (holds_page && pages.size() == options.size()) return pages;
  }
  return {};
}

std::string page_key(std::string_view address) {
  if (address.empty()) return "";
  // Resolved with no base; an address that does not resolve is kept as given.
  std::optional<std::string> resolved = resolve_url(address, "");
  return resolved ? *resolved : std::string(address);
}
