// How one chapter's UTF-8 text reads in an EPUB: its first non-empty line is
// the title (of the chapter's document, its heading and its entry in the
// table of contents), every other non-empty line a paragraph. Used by
// EpubWriter. Pure functions, safe from any thread.
#ifndef NOVEL_EXPORT_EPUB_CHAPTER_H_
#define NOVEL_EXPORT_EPUB_CHAPTER_H_

#include <QString>
#include <QStringList>
#include <string_view>

struct EpubChapterLayout {
  QString title;  // empty when the chapter holds no text at all
  QStringList paragraphs;
};

// A title line longer than this many characters is cut, with "…", and the
// whole line stays the chapter's first paragraph.
inline constexpr qsizetype kMaxTitleLength = 100;

// The chapter's title and paragraphs, each trimmed of white space and made
// XML-safe (xml_safe). Lines end at LF; a CR anywhere is dropped.
EpubChapterLayout lay_out_chapter(std::string_view text);

// `text` without what XML 1.0 cannot hold or warns of: control characters
// other than tab and line feed are left out, noncharacters (U+FFFE, U+FDD0
// and the like) and lone surrogates become U+FFFD.
QString xml_safe(QString text);

#endif  // NOVEL_EXPORT_EPUB_CHAPTER_H_
