/*
 * Groups catalogue entries into volumes and finds a chapter's volume. group_volumes walks the
 * entries in order, numbering chapters and opening a volume at each named heading. volume_of then
 * finds a chapter's volume by binary search, which needs the result ascending. The heading checks
 * rest on the trimming helper and on the matcher for "第", a number and a marker.
 */
#include "export/book_volumes.h"

#include <algorithm>
#include <initializer_list>

namespace {

constexpr std::string_view kWhiteSpace[] = {" ", "\t", "\r", "\n", "\u3000", "\u00A0"};
constexpr std::string_view kNumberCharacters[] = {
    "0",  "1",  "2",  "3",  "4",  "5",  "6",  "7",  "8",  "9",  "０", "１",
    "２", "３", "４", "５", "６", "７", "８", "９", "零", "〇", "一", "二",
    "三", "四", "五", "六", "七", "八", "九", "十", "百", "千", "两"};

// `text` without the white space (ASCII, ideographic, no-break) at its ends.
std::string_view trimmed(std::string_view text) {
  for (bool cut = true; cut && !text.empty();) {
    cut = false;
    for (const std::string_view space : kWhiteSpace) {
      if (text.starts_with(space)) {
        text.remove_prefix(space.size());
        cut = true;
      }
      if (text.ends_with(space)) {
        text.remove_suffix(space.size());
        cut = true;
      }
    }
  }
  return text;
}

// The length of the run of number characters at the start of `text`.
size_t number_length(std::string_view text) {
  size_t at = 0;
  for (bool more = true; more;) {
    more = false;
    for (const std::string_view digit : kNumberCharacters) {
      // The match is greedy over any mix of digit forms: for "十二卷" it takes the two three-byte
      // characters and returns 6.
      if (text.substr(at).starts_with(digit)) {
        at += digit.size();
        more = true;
        break;
      }
    }
  }
  return at;
}

// Whether `text` starts with "第", a number and one of `markers`; on success
// `*rest` is what follows the marker.
bool starts_with_ordinal(std::string_view text, std::initializer_list<std::string_view> markers,
                         std::string_view* rest) {
  constexpr std::string_view kOrdinal = "第";
  if (!text.starts_with(kOrdinal)) return false;
  text.remove_prefix(kOrdinal.size());
  const size_t digits = number_length(text);
  if (digits == 0) return false;
  text.remove_prefix(digits);
  for (const std::string_view marker : markers) {
    if (text.starts_with(marker)) {
      *rest = text.substr(marker.size());
      return true;
    }
  }
  return false;
}

}  // namespace

bool is_volume_heading_text(std::string_view text) {
  std::string_view rest;
  if (!starts_with_ordinal(trimmed(text), {"卷"}, &rest)) return false;
  // Every later "第" is tried. In "第三卷 第1章 出发" the rest " 第1章 出发" holds "第1章", so the text is a
  // chapter.
  for (size_t at = rest.find("第"); at != std::string_view::npos; at = rest.find("第", at + 1)) {
    std::string_view after;
    if (starts_with_ordinal(rest.substr(at), {"章", "节", "回"}, &after)) return false;
  }
  return true;
}

bool is_latest_chapters_heading(std::string_view text) {
  return text.find("最新章节") != std::string_view::npos ||
         text.find("最新更新") != std::string_view::npos;
}

BookVolumes group_volumes(const std::vector<CatalogueEntry>& entries) {
  BookVolumes volumes;
  // chapter counts every chapter entry, whether or not it is inside a volume, so first_chapter
  // matches the chapter list's row.
  size_t chapter = 0;
  bool in_volume = false;
  for (const CatalogueEntry& entry : entries) {
    if (entry.kind == CatalogueEntry::Kind::kChapter) {
      if (in_volume) ++volumes.back().chapter_count;
      ++chapter;
      continue;
    }
    // Any heading ends the open volume, and a volume that got no chapter is dropped. For example,
    // 第一卷, C, C, 最新章节, C, 第二卷 gives only {第一卷, 0, 2}.
    if (in_volume && volumes.back().chapter_count == 0) volumes.pop_back();
    const std::string_view name = trimmed(entry.text);
    in_volume = !name.empty() && !is_latest_chapters_heading(name);
    if (in_volume) volumes.push_back({std::string(name), chapter, 0});
  }
  if (in_volume && volumes.back().chapter_count == 0) volumes.pop_back();
  return volumes;
}

const BookVolume* volume_of(const BookVolumes& volumes, size_t chapter) {
  const auto after = std::upper_bound(
      volumes.begin(), volumes.end(), chapter,
      [](size_t wanted, const BookVolume& volume) { return wanted < volume.first_chapter; });
  // upper_bound finds the first volume that starts after `chapter`, and the one before it is the
  // only candidate. With volumes {0, 2} and {5, 3}, chapter 3 falls past the first volume's count
  // and gets null, while chapter 6 gets the second volume.
  if (after == volumes.begin()) return nullptr;
  const BookVolume& volume = *(after - 1);
  return chapter < volume.first_chapter + volume.chapter_count ? &volume : nullptr;
}
