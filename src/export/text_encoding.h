// The encodings a book's text can be exported in, and the encoders that turn
// a chapter's UTF-8 text into each of them.
//
// GBK (code page 936, the program's own text) is the default and holds most
// Chinese text but not every character: what it lacks becomes "?", and the
// encoder counts those characters. GB18030 writes every character GBK holds
// exactly as GBK does and four bytes for the rest, so that a reader that
// knows only GBK still reads all but those; it loses only the two dozen
// private-use code points that the platform's GB18030 gives no bytes of their
// own (their old bytes now stand for standard characters). UTF-8 is written
// as it is, with or without a byte-order mark at the start of the file.
//
// Pure functions; the GB18030 table is filled once, on first use, from
// iconv. Safe from any thread.
#ifndef NOVEL_EXPORT_TEXT_ENCODING_H_
#define NOVEL_EXPORT_TEXT_ENCODING_H_

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

enum class TextEncoding {
  kGbk,
  kGb18030,
  kUtf8,
  kUtf8WithBom,
};

// The encoding of a name as the command line and the settings spell it:
// "gbk", "gb18030", "utf-8" or "utf-8-bom" (ASCII case ignored).
std::optional<TextEncoding> text_encoding_named(std::string_view name);
std::string_view text_encoding_name(TextEncoding encoding);

// What a file in `encoding` starts with: the byte-order mark of
// kUtf8WithBom, nothing for the others.
std::string_view encoding_preamble(TextEncoding encoding);

// Appends UTF-8 `text` in `encoding` to `out`. A byte that starts no
// well-formed UTF-8 character is read as U+FFFD. Answers how many characters
// the encoding could not hold, each written as "?" (in GBK a no-break space
// becomes an ordinary space and does not count); always 0 for UTF-8.
size_t append_encoded(std::string_view text, TextEncoding encoding, std::string& out);

#endif  // NOVEL_EXPORT_TEXT_ENCODING_H_
