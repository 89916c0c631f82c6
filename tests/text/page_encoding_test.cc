/*
 * Tests how a page's encoding is found and applied. encoding_of_label maps a label to a canonical
 * name, and charset_parameter reads the charset out of a content type. sniff_page_encoding checks
 * in order a byte-order mark, the header charset, a meta declaration within the first 1024 bytes,
 * and then falls back to UTF-8; an unknown label at one step falls through to the next.
 * decode_page rewrites the page in place as UTF-8, using the encoding the sniffer reports.
 */
#include "text/page_encoding.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(EncodingOfLabel, MapsLabelsOfTheTable) {
  struct Case {
    std::string label;
    std::string_view encoding;
  };
  // White space around a label is trimmed, and labels match without regard to case. A label with
  // space inside it, an unknown label or an empty label gives an empty name.
  const std::vector<Case> cases = {
      {"gbk", "GBK"},
      {"GB2312", "GBK"},
      {"x-gbk", "GBK"},
      {"chinese", "GBK"},
      {"csgb2312", "GBK"},
      {"iso-ir-58", "GBK"},
      {"gb18030", "gb18030"},
      {"big5", "Big5"},
      {"Big5-HKSCS", "Big5"},
      {"utf-8", "UTF-8"},
      {"utf8", "UTF-8"},
      {"unicode-1-1-utf-8", "UTF-8"},
      {"latin1", "windows-1252"},
      {"iso-8859-1", "windows-1252"},
      {"ascii", "windows-1252"},
      {" \tgbk\n", "GBK"},
      {"shift_jis", "Shift_JIS"},
      {"utf-16", "UTF-16LE"},
      {"gbk2", ""},
      {"", ""},
      {"g bk", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(encoding_of_label(c.label), c.encoding) << c.label;
}

TEST(CharsetParameter, ReadsTheContentTypeValue) {
  struct Case {
    std::string content_type;
    std::string_view charset;
  };
  // The parameter name matches in any case, spaces around "=" and after the value are allowed, and
  // quotes are removed. A parameter whose name only starts with "charset" does not count.
  const std::vector<Case> cases = {
      {"text/html; charset=gbk", "gbk"},
      {"text/html;charset=\"GB2312\"", "GB2312"},
      {"text/html; boundary=x; Charset = big5 ; q=1", "big5"},
      {"text/html", ""},
      {"text/html; charsets=gbk", ""},
      {"", ""},
  };
  for (const Case& c : cases)
    EXPECT_EQ(charset_parameter(c.content_type), c.charset) << c.content_type;
}

TEST(SniffPageEncoding, FollowsMarkThenHeaderThenMetaThenDefault) {
  // With "<p>" in front, 1100 spaces push the meta tag wholly past byte 1024.
  const std::string padding(1100, ' ');
  struct Case {
    const char* name;
    std::string page;
    std::string content_type;
    std::string_view encoding;
    EncodingSource source;
  };
  // A meta counts only as a real tag: not inside a comment and not inside another tag's attribute.
  // Its content attribute needs http-equiv, in either order. The 1010-space case starts the
  // 20-byte meta at byte 1013, so it ends at 1033 and is cut by the limit. A meta naming UTF-16
  // reads as UTF-8 and x-user-defined reads as windows-1252, both still from kMeta.
  const std::vector<Case> cases = {
      {"nothing declared", "<html><p>x</p>", "text/html", "UTF-8", EncodingSource::kDefault},
      {"header", "<p>x", "text/html; charset=gbk", "GBK", EncodingSource::kHeader},
      {"meta charset", "<head><meta charset=\"gbk\">", "text/html", "GBK", EncodingSource::kMeta},
      {"meta charset unquoted", "<meta charset=big5>", "", "Big5", EncodingSource::kMeta},
      {"http-equiv", "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=gb2312\">", "",
       "GBK", EncodingSource::kMeta},
      {"http-equiv after content",
       "<META CONTENT='text/html;charset=big5' HTTP-EQUIV=content-type>", "", "Big5",
       EncodingSource::kMeta},
      {"content without http-equiv", "<meta content=\"text/html; charset=gbk\">", "", "UTF-8",
       EncodingSource::kDefault},
      {"byte-order mark beats the header", "\xEF\xBB\xBF<p>", "text/html; charset=gbk", "UTF-8",
       EncodingSource::kByteOrderMark},
      {"UTF-16 mark", "\xFF\xFE<\0p\0", "", "UTF-16LE", EncodingSource::kByteOrderMark},
      {"header beats meta", "<meta charset=gbk>", "text/html; charset=utf-8", "UTF-8",
       EncodingSource::kHeader},
      {"unknown header label falls to meta", "<meta charset=gbk>", "text/html; charset=foo", "GBK",
       EncodingSource::kMeta},
      {"unknown meta label", "<meta charset=foo>", "", "UTF-8", EncodingSource::kDefault},
      {"first meta wins", "<meta charset=big5><meta charset=gbk>", "", "Big5",
       EncodingSource::kMeta},
      {"meta inside a comment", "<!-- <meta charset=gbk> --><p>", "", "UTF-8",
       EncodingSource::kDefault},
      {"meta inside another tag's attribute", "<div title=\"<meta charset=gbk>\"><p>", "", "UTF-8",
       EncodingSource::kDefault},
      {"declaration past 1024 bytes", "<p>" + padding + "<meta charset=gbk>", "", "UTF-8",
       EncodingSource::kDefault},
      {"declaration cut by the 1024th byte",
       "<p>" + std::string(1010, ' ') + "<meta charset=\"gbk\">", "", "UTF-8",
       EncodingSource::kDefault},
      {"meta claiming UTF-16", "<meta charset=utf-16>", "", "UTF-8", EncodingSource::kMeta},
      {"meta claiming x-user-defined", "<meta charset=x-user-defined>", "", "windows-1252",
       EncodingSource::kMeta},
  };
  for (const Case& c : cases) {
    // The sniffer reports both the name and which step decided it, and both are checked.
    const PageEncoding found = sniff_page_encoding(c.page, c.content_type);
    EXPECT_EQ(found.name, c.encoding) << c.name;
    EXPECT_EQ(found.source, c.source) << c.name;
  }
}

TEST(DecodePage, GivesUtf8) {
  struct Case {
    const char* name;
    std::string page;
    std::string content_type;
    std::string utf8;
  };
  // UTF-8 pages pass through byte for byte, malformed bytes included, and only the mark is
  // dropped. A GBK label also decodes four-byte gb18030 sequences. A stray GBK byte or a truncated
  // end gives U+FFFD. The replacement encoding turns the whole page into a single U+FFFD.
  const std::vector<Case> cases = {
      {"UTF-8 left byte for byte, malformed bytes too", "<p>\xE7\xAB\xA0\xFF\xC0</p>", "",
       "<p>\xE7\xAB\xA0\xFF\xC0</p>"},
      {"UTF-8 mark dropped", "\xEF\xBB\xBF<p>", "", "<p>"},
      {"GBK", "<p>\xD5\xC2\xBD\xDA", "text/html; charset=gbk", "<p>章节"},
      {"gbk label reads four-byte gb18030", "\x94\x39\xFC\x36", "text/html; charset=gbk", "😀"},
      {"meta-declared GBK", "<meta charset=gb2312>\xCA\xE9", "", "<meta charset=gb2312>书"},
      {"malformed GBK byte", "a\xFF\xCA\xE9", "text/html; charset=gbk", "a\uFFFD书"},
      {"GBK cut short", "\xCA\xE9\xCA", "text/html; charset=gbk", "书\uFFFD"},
      {"Big5", "\xA4\xA4\xA4\xE5", "text/html; charset=big5", "中文"},
      {"UTF-16LE with its mark", std::string("\xFF\xFE<\0\x66\x5B", 6), "", "<学"},
      {"windows-1252", "\x80", "text/html; charset=latin1", "€"},
      {"replacement", "abc", "text/html; charset=iso-2022-kr", "\uFFFD"},
  };
  for (const Case& c : cases) {
    std::string page = c.page;
    // decode_page changes `page` in place, so the copy is what gets checked.
    decode_page(page, c.content_type);
    EXPECT_EQ(page, c.utf8) << c.name;
  }
}

}  // namespace
