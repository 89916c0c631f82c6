#include "scrape/chapter_pages.h"

#include <string.h>

#include <algorithm>
#include <array>

#include "platform/ascii.h"
#include "render/page_links.h"
#include "text/conversions.h"
#include "web/url_resolve.h"

namespace {

constexpr std::string_view kLineEnd = "\r\n";

// Characters that may stand around 下一页 in a link's text, besides ASCII
// punctuation and spaces.
constexpr std::array<std::string_view, 24> kDecorations = {
    "\u00A0", "\u3000", "\u2192", "\u2190", "\u00BB", "\u00AB", "\u203A", "\u2039",
    "\uFF1E", "\uFF1C", "\u300B", "\u300A", "\u3009", "\u3008", "\u3010", "\u3011",
    "\uFF08", "\uFF09", "\uFF3B", "\uFF3D", "\u25B6", "\u25BA", "\u226B", "\u2026",
};

bool is_ascii_decoration(char c) {
  const bool digit = c >= '0' && c <= '9';
  return c == ' ' || c == '\t' || (c > ' ' && c < 0x7F && !is_ascii_letter(c) && !digit);
}

// `text` without the decorations at both ends.
std::string_view undecorated(std::string_view text) {
  for (size_t before = text.size() + 1; text.size() < before;) {
    before = text.size();
    if (!text.empty() && is_ascii_decoration(text.front())) text.remove_prefix(1);
    if (!text.empty() && is_ascii_decoration(text.back())) text.remove_suffix(1);
    for (const std::string_view decoration : kDecorations) {
      if (text.starts_with(decoration)) text.remove_prefix(decoration.size());
      if (text.ends_with(decoration)) text.remove_suffix(decoration.size());
    }
  }
  return text;
}

bool contains(const std::vector<std::string>& addresses, std::string_view address) {
  return std::find(addresses.begin(), addresses.end(), address) != addresses.end();
}

// Whether `html` may hold a <base> element: "<base" in any letter case.
bool may_have_base(std::string_view html) {
  for (size_t at = html.find('<'); at != std::string_view::npos; at = html.find('<', at + 1)) {
    if (equals_ignoring_ascii_case(html.substr(at + 1, 4), "base")) return true;
  }
  return false;
}

std::string_view without_leading_line_breaks(std::string_view text) {
  return text.substr(std::min(text.size(), text.find_first_not_of(kLineEnd)));
}

std::string_view without_trailing_line_breaks(std::string_view text) {
  const size_t last = text.find_last_not_of(kLineEnd);
  return last == std::string_view::npos ? std::string_view() : text.substr(0, last + 1);
}

std::string joined(std::string_view before, std::string_view after) {
  std::string text(without_trailing_line_breaks(before));
  text += kLineEnd;
  text += without_leading_line_breaks(after);
  return text;
}

}  // namespace

bool is_next_page_text(std::string_view text) {
  const std::string_view word = undecorated(text);
  return word == "下一页" || word == "下一頁";
}

bool is_next_chapter_text(std::string_view text) {
  const std::string_view word = undecorated(text);
  return word == "下一章" || word == "下一章節" || word == "下一章节";
}

bool may_link_next_page(std::string_view page, const SiteRule& rule) {
  if (!rule.next_page.empty()) return true;
  // One pass for both forms, which share their first two characters.
  // memmem rather than find: in Chinese text nearly every third byte is the
  // first byte of 下一, where a search by first byte stops each time.
  constexpr std::string_view kNext = "下一";
  for (size_t at = 0; at < page.size();) {
    const void* found = memmem(page.data() + at, page.size() - at, kNext.data(), kNext.size());
    if (found == nullptr) break;
    at = static_cast<size_t>(static_cast<const char*>(found) - page.data()) + kNext.size();
    const std::string_view after = page.substr(at);
    if (after.starts_with("页") || after.starts_with("頁")) return true;
  }
  return false;
}

std::optional<NextPageLink> find_next_page_link(std::string_view page,
                                                std::string_view page_address,
                                                const SiteRule& rule) {
  std::optional<PageLink> chosen;
  std::string base_href;
  if (!rule.next_page.empty()) {
    for (PageLink& link : select_links(page, rule.next_page.parsed.selectors, "href")) {
      if (link.target.empty()) continue;
      chosen = std::move(link);
      break;
    }
  }
  if (!chosen || may_have_base(page)) {
    PageOutline outline = outline_page(page);
    base_href = std::move(outline.base_href);
    if (!chosen) {
      for (PageLink& link : outline.links) {
        if (!is_next_page_text(link.text)) continue;
        chosen = std::move(link);
        break;
      }
    }
  }
  if (!chosen) return std::nullopt;
  // A <base href> that does not parse is passed over, as a browser does.
  std::string base = page_base(page_address, base_href);
  if (base.empty()) base = page_address;
  return NextPageLink{link_address(base, chosen->target), std::move(chosen->text)};
}

NextPage judge_next_page(const NextPageLink& link, const PartialChapter& partial,
                         const std::vector<std::string>& chapters, std::string_view catalogue) {
  if (link.address.empty() || is_next_chapter_text(link.text)) return NextPage::kEnd;
  // The next chapter's address, the chapter's own, or any other of the list.
  if (contains(chapters, link.address) || link.address == catalogue) return NextPage::kEnd;
  // A link back to a page the chapter has had: the pages have come round.
  if (contains(partial.visited, link.address)) return NextPage::kEnd;
  if (partial.pages >= kMaxChapterPages) return NextPage::kTooMany;
  return NextPage::kFollow;
}

void append_page(CleanedChapter& chapter, const CleanedChapter& page) {
  if (!chapter.unicode.empty() || !page.unicode.empty()) {
    chapter.unicode = joined(chapter.unicode.empty() ? ansi_to_utf8(chapter.text) : chapter.unicode,
                             page.unicode.empty() ? ansi_to_utf8(page.text) : page.unicode);
  }
  chapter.text = joined(chapter.text, page.text);
}
