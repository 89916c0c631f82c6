// Decoding a page from the character encoding it was sent in into UTF-8, over
// iconv.
//
// The stand-in must provide one total conversion: bytes in a named encoding
// (an iconv name such as "GB18030", "BIG5-HKSCS", "UTF-16LE", "CP1252") to
// UTF-8. It never rejects its input or stops early: every byte sequence the
// encoding does not define becomes U+FFFD, and so does a sequence cut short
// by the end of the input. Zero bytes are decoded like any other.
//
// Used by the page decoding (text/page_encoding.h) for every page that is not
// UTF-8. Safe to call from any thread: each thread keeps its own converters.
#ifndef NOVEL_TEXT_CHARSET_DECODER_H_
#define NOVEL_TEXT_CHARSET_DECODER_H_

#include <string>
#include <string_view>

// UTF-8 of `bytes` read in the iconv encoding `iconv_name`. An encoding iconv
// does not know gives one U+FFFD for a non-empty input.
std::string decode_to_utf8(std::string_view bytes, const std::string& iconv_name);

#endif  // NOVEL_TEXT_CHARSET_DECODER_H_
