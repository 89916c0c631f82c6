/*
 * Tests append_encoded, which appends text in GBK, GB18030 or one of two UTF-8 forms and returns
 * how many characters could not be represented, using iconv as an independent decoder to check the
 * bytes. The name lookup and the UTF-8 byte order mark preamble are checked too.
 */
#include "export/text_encoding.h"

#include <gtest/gtest.h>
#include <iconv.h>

#include <string>

#include "text/conversions.h"

namespace {

// `bytes` read back from `charset` into UTF-8 by iconv, or "<invalid>".
std::string decode(const std::string& bytes, const char* charset) {
  // One iconv call converts everything; invalid or incomplete input, or a full buffer, makes it
  // return -1, which becomes "<invalid>".
  iconv_t cd = iconv_open("UTF-8", charset);
  // Four output bytes per input byte plus a margin is enough for the UTF-32LE and GB18030 input
  // decoded here.
  std::string out(bytes.size() * 4 + 4, '\0');
  // iconv takes a non-const input pointer but only reads through it.
  char* in = const_cast<char*>(bytes.data());
  char* put = out.data();
  size_t in_left = bytes.size();
  size_t out_left = out.size();
  const size_t result = iconv(cd, &in, &in_left, &put, &out_left);
  iconv_close(cd);
  if (result == static_cast<size_t>(-1)) return "<invalid>";
  out.resize(out.size() - out_left);
  return out;
}

// `lost` is optional; when given, it receives the count append_encoded returned.
std::string encoded(std::string_view text, TextEncoding encoding, size_t* lost = nullptr) {
  std::string out;
  const size_t count = append_encoded(text, encoding, out);
  if (lost != nullptr) *lost = count;
  return out;
}

struct CharacterCase {
  const char* name;
  std::string text;     // UTF-8
  std::string gbk;      // bytes
  size_t lost;          // characters GBK lacks
  std::string gb18030;  // bytes
};

TEST(AppendEncoded, EachEncodingOfCharactersInAndOutsideGbk) {
  const std::vector<CharacterCase> cases = {
      {"ascii and CR LF", "a?b\r\n", "a?b\r\n", 0, "a?b\r\n"},
      {"chinese", "章节", "\xD5\xC2\xBD\xDA", 0, "\xD5\xC2\xBD\xDA"},
      {"emoji", "甲😀", "\xBC\xD7?", 1, "\xBC\xD7\x94\x39\xFC\x36"},
      {"rare character after GBK's range", "龦", "?", 1, "\x82\x35\x8F\x33"},
      {"plane two character", "𠀀", "?", 1, "\x95\x32\x82\x36"},
      {"euro sign", "€", "?", 1, "\xA2\xE3"},
      {"no-break space becomes a space", "\xC2\xA0", " ", 0, "\x81\x30\x84\x32"},
      {"malformed byte", "a\xFF", "a?", 1, "a\x84\x31\xA4\x37"},
      {"full-width question mark is no loss", "？", "\xA3\xBF", 0, "\xA3\xBF"},
  };
  // GBK writes "?" for each character it lacks and counts it; GB18030 must lose nothing; both
  // UTF-8 forms give the text back, except the malformed byte, which becomes the replacement
  // character.
  for (const CharacterCase& c : cases) {
    size_t lost = 99;
    EXPECT_EQ(encoded(c.text, TextEncoding::kGbk, &lost), c.gbk) << c.name;
    EXPECT_EQ(lost, c.lost) << c.name;
    EXPECT_EQ(encoded(c.text, TextEncoding::kGb18030, &lost), c.gb18030) << c.name;
    EXPECT_EQ(lost, 0u) << c.name;
    const std::string utf8 = c.text.ends_with('\xFF') ? "a\xEF\xBF\xBD" : c.text;
    EXPECT_EQ(encoded(c.text, TextEncoding::kUtf8), utf8) << c.name;
    // The BOM form appends the same bytes as plain UTF-8; the BOM itself comes only from
    // encoding_preamble.
    EXPECT_EQ(encoded(c.text, TextEncoding::kUtf8WithBom), utf8) << c.name;
  }
}

TEST(AppendEncoded, Gb18030IsGbkWhereGbkHoldsTheCharacterAndLosesOnlyOldPrivateUseCodes) {
  std::string all;
  size_t lost = 0;
  // Every code point of the Basic Multilingual Plane except the surrogate range.
  for (char32_t code = 1; code < 0x10000; ++code) {
    if (code >= 0xD800 && code < 0xE000) continue;
    const char32_t one[] = {code};
    // The four bytes of `code` are decoded as UTF-32LE, then converted to GBK by the program's own
    // conversion.
    const std::string utf8 = decode(std::string(reinterpret_cast<const char*>(one), 4), "UTF-32LE");
    const std::string gbk = utf8_to_ansi(utf8);
    // Where the GBK bytes convert back unchanged, GBK holds the character and GB18030 must give
    // the same bytes.
    if (ansi_to_utf8(gbk) == utf8) {
      ASSERT_EQ(encoded(utf8, TextEncoding::kGb18030), gbk)
          << std::hex << static_cast<uint32_t>(code);
    }
    // A character GB18030 still writes as "?" must count as lost and lie in the private use range
    // from E000 to F8FF.
    if (encoded(utf8, TextEncoding::kGb18030, &lost) == "?" && code != '?') {
      EXPECT_EQ(lost, 1u);
      EXPECT_TRUE(code >= 0xE000 && code < 0xF900) << std::hex << static_cast<uint32_t>(code);
      continue;
    }
    all += utf8;
  }
  // Supplementary-plane characters are added, so the whole string must encode with no loss and
  // decode back exactly.
  all += "😀𠀀\U0010FFFD";
  const std::string gb18030 = encoded(all, TextEncoding::kGb18030, &lost);
  EXPECT_EQ(lost, 0u);
  EXPECT_TRUE(decode(gb18030, "GB18030") == all);
}

TEST(TextEncodingNames, RoundTripAndRejectUnknownNames) {
  for (const TextEncoding encoding : {TextEncoding::kGbk, TextEncoding::kGb18030,
                                      TextEncoding::kUtf8, TextEncoding::kUtf8WithBom}) {
    EXPECT_EQ(text_encoding_named(text_encoding_name(encoding)), encoding);
  }
  EXPECT_EQ(text_encoding_named("UTF-8"), TextEncoding::kUtf8);
  // Only exact names match: lowercase "utf8" and the empty string are unknown.
  EXPECT_EQ(text_encoding_named("utf8"), std::nullopt);
  EXPECT_EQ(text_encoding_named(""), std::nullopt);
  EXPECT_EQ(encoding_preamble(TextEncoding::kUtf8WithBom), "\xEF\xBB\xBF");
  EXPECT_EQ(encoding_preamble(TextEncoding::kUtf8), "");
}

}  // namespace
