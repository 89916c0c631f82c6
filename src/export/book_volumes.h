// A book's volumes (卷): the catalogue's chapters grouped under the volume
// headings that come before them. The catalogue matcher hands over its
// entries in page order, headings and chapters mixed; the TXT and EPUB
// writers read the result to put a volume's name before its first chapter
// and to nest the table of contents.
//
// Chapters are counted from 0 in the order of the catalogue's chapter
// entries, which is the order of the chapter list's rows. A volume covers a
// run of consecutive chapters; chapters before the first heading, or after a
// heading that names no volume, belong to none.
//
// Pure functions over plain values; safe from any thread.
#ifndef NOVEL_EXPORT_BOOK_VOLUMES_H_
#define NOVEL_EXPORT_BOOK_VOLUMES_H_

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

struct CatalogueEntry {
  enum class Kind {
    kHeading,  // a <dt>, or a row without a link (see is_volume_heading_text)
    kChapter,
  };
  Kind kind = Kind::kChapter;
  std::string text;  // UTF-8, as the page shows it
};

struct BookVolume {
  std::string name;  // UTF-8, trimmed, never empty
  size_t first_chapter = 0;
  size_t chapter_count = 0;  // at least 1
};

// Ascending by first_chapter, never overlapping.
using BookVolumes = std::vector<BookVolume>;

// Whether a row's text reads as a volume heading: "第" and a number in Han or
// Arabic digits, then "卷" and nothing that makes it a chapter ("第三卷 第1章
// 出发" is a chapter).
bool is_volume_heading_text(std::string_view text);

// Whether a heading introduces the site's block of latest chapters
// ("《书》最新章节", "最新更新"), which repeats chapters and is no volume.
bool is_latest_chapters_heading(std::string_view text);

// The volumes of `entries`. A heading of the latest chapters block ends the
// volume before it; a heading with no chapter before the next heading, or
// before the end, is dropped, and so is one whose text is empty.
BookVolumes group_volumes(const std::vector<CatalogueEntry>& entries);

// The volume that holds `chapter`, or null.
const BookVolume* volume_of(const BookVolumes& volumes, size_t chapter);

#endif  // NOVEL_EXPORT_BOOK_VOLUMES_H_
