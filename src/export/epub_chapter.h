// How one chapter's UTF-8 text reads in an EPUB: its first non-empty line is
// the title (of the chapter's document, its heading and its entry in the
// table of contents), every other non-empty line a paragraph. And the XML
// text itself: made safe for XML 1.0 and escaped, written straight into the
// document's bytes, since a long book has hundreds of thousands of texts.
//
// Used by EpubWriter. Pure functions, safe from any thread.
#ifndef NOVEL_EXPORT_EPUB_CHAPTER_H_
#define NOVEL_EXPORT_EPUB_CHAPTER_H_

#include <cstddef>
#include <string>
#include <string_view>

struct EpubChapterLayout {
  std::string title;  // empty when the chapter holds no text at all
  // The paragraphs, each ended by "\n": one string, not one each, as a long
  // book has hundreds of thousands of them.
  std::string paragraphs;
};

// A title line longer than this many characters is cut, with "…", and the
// whole line stays the chapter's first paragraph.
inline constexpr size_t kMaxTitleLength = 100;

// The chapter's title and paragraphs, each trimmed of white space and made
// XML-safe (xml_safe). Lines end at LF; a CR anywhere is dropped.
EpubChapterLayout lay_out_chapter(std::string_view text);

// UTF-8 `text` without what XML 1.0 cannot hold or warns of: control
// characters other than tab and line feed are left out; noncharacters
// (U+FFFE, U+FDD0 and the like) and each byte of malformed UTF-8 become
// U+FFFD.
std::string xml_safe(std::string_view text);

// Appends XML-safe `text` to `out` with &, <, > and " escaped, fit for an
// element's text and a quoted attribute value alike.
void append_xml_escaped(std::string_view text, std::string& out);

// The XHTML document of a chapter with `title` and `paragraphs` (XML-safe,
// each ended by "\n").
std::string chapter_xhtml(std::string_view title, std::string_view paragraphs);

// The start of an XHTML document in language zh with `title` (XML-safe) in
// its head, up to and with the opening <body>; `with_ops_namespace` declares
// the epub: prefix.
void start_xhtml(std::string_view title, bool with_ops_namespace, std::string& out);
// Closes what start_xhtml opened.
void end_xhtml(std::string& out);

#endif  // NOVEL_EXPORT_EPUB_CHAPTER_H_
