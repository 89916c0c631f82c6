// Which character encoding a fetched page is in, decided as a browser decides
// it, and the page decoded into UTF-8 for the rest of the route (rendering,
// then the program's GBK text).
//
// The order: a byte-order mark; else the charset parameter of the response's
// Content-Type; else a <meta charset> or <meta http-equiv="Content-Type"
// content="...; charset=..."> found by a prescan of the first 1024 bytes;
// else UTF-8. Labels name encodings by the web's label table (letter case and
// surrounding white space ignored; "gb2312", "gbk", "x-gbk" ... are GBK,
// decoded as gb18030 is; "latin1", "ascii" ... are windows-1252). An unknown
// label counts as no declaration.
//
// Used by the catalogue match and the chapter job on every page they fetch.
// Pure functions; safe from any thread.
#ifndef NOVEL_TEXT_PAGE_ENCODING_H_
#define NOVEL_TEXT_PAGE_ENCODING_H_

#include <cstddef>
#include <string>
#include <string_view>

// Where the encoding of a page came from.
enum class EncodingSource { kByteOrderMark, kHeader, kMeta, kDefault };

struct PageEncoding {
  std::string_view name = "UTF-8";  // the encoding's name in the label table
  EncodingSource source = EncodingSource::kDefault;
  size_t bom_bytes = 0;  // the byte-order mark that starts the page, if any
};

// The encoding `label` names; empty for a label the table does not hold.
std::string_view encoding_of_label(std::string_view label);

// The first charset parameter of a Content-Type value (quoted or not), as
// written; empty when there is none.
std::string_view charset_parameter(std::string_view content_type);

// The encoding a <meta> element within the first 1024 bytes of `page`
// declares, as the HTML prescan finds it (comments and other tags' attributes
// skipped; a UTF-16 declaration read as UTF-8); empty when none does.
std::string_view prescan_meta_encoding(std::string_view page);

PageEncoding sniff_page_encoding(std::string_view page, std::string_view content_type);

// Turns `page` into UTF-8 in place, in the encoding sniff_page_encoding()
// finds: a UTF-8 page only loses a byte-order mark (and is otherwise left as
// it is, malformed bytes and all); any other is decoded, bytes the encoding
// does not define becoming U+FFFD.
void decode_page(std::string& page, std::string_view content_type);

#endif  // NOVEL_TEXT_PAGE_ENCODING_H_
