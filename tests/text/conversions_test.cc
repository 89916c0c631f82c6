/*
 * Tests utf8_to_ansi, ansi_to_utf8 and strip_blank_lines with table cases and against references.
 * The first two are checked against utf8_to_gbk and gbk_to_utf8. The third is checked against a
 * RegexObject that removes the blank-line pattern. Exhaustive loops cover every code point below
 * 0x10000 and every GBK lead byte paired with every nonzero second byte. Seeded random mixes from
 * shared piece lists cover malformed, truncated and unencodable input.
 */
#include "text/conversions.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "text/code_page.h"
#include "text/code_page_test_pieces.h"
#include "test_util.h"
#include "text/regex_object.h"

namespace {

TEST(Utf8ToAnsi, Cases) {
  struct Case {
    const char* name;
    std::string utf8, gbk;
  };
  // The overlong three-byte form and the encoded surrogate each give three "?". A four-byte
  // character whose low bits happen to equal a GBK character must still give a single "?", not
  // that character.
  const std::vector<Case> cases = {
      {"chapter characters", "\xE7\xAB\xA0\xE8\x8A\x82", "\xD5\xC2\xBD\xDA"},
      {"empty", "", ""},
      {"no-break space", "\xC2\xA0\xC2\xA0x", "  x"},
      {"outside GBK", "\xF0\x9F\x98\x80", "?"},
      {"malformed in the middle keeps the rest",
       "a\xFF"
       "b\xE7\xAB\xA0",
       "a?b\xD5\xC2"},
      {"zero byte ends the text", std::string("a\0b", 3), "a"},
      {"character cut short after a run", "\xE7\xAB\xA0\xE7\xAB", "\xD5\xC2??"},
      {"character cut short before ASCII", "\xE7\xAB\xA0\xE7\xABxy", "\xD5\xC2??xy"},
      {"three-byte overlong form of a GBK character", "\xE7\xAB\xA0\xE0\x82\xB7\xE8\x8A\x82",
       "\xD5\xC2???\xBD\xDA"},
      {"character outside the BMP whose low bits are a GBK one", "\xF0\xA4\xB8\x80", "?"},
      {"surrogate between characters", "\xE7\xAB\xA0\xED\xA0\x80\xE8\x8A\x82",
       "\xD5\xC2???\xBD\xDA"},
  };
  for (const auto& c : cases) EXPECT_EQ(utf8_to_ansi(c.utf8), c.gbk) << c.name;
}

// The conversions answer from tables; the platform converters are the
// reference. Every character on its own, then mixed runs of well-formed,
// malformed, truncated and unencodable pieces cut at odd lengths.
std::string utf8_of(uint32_t code) {
  // Encodes code points from 0x80 up with no checks, so surrogates come out in their encoded form
  // too; values below 0x80 would give a malformed two-byte form. For 0xE9, which is below 0x800,
  // the lead is 0xC0|3 = 0xC3 and the last byte is 0x80|0x29 = 0xA9.
  std::string out;
  if (code < 0x800) {
    out += static_cast<char>(0xC0 | (code >> 6));
  } else if (code < 0x10000) {
    out += static_cast<char>(0xE0 | (code >> 12));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
  } else {
    // For 0x10000 and up, the lead byte takes bits 18 to 20 and the three continuation bytes take
    // six bits each.
    out += static_cast<char>(0xF0 | (code >> 18));
    out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
  }
  // Every form ends with the low six bits.
  out += static_cast<char>(0x80 | (code & 0x3F));
  return out;
}

TEST(Utf8ToAnsi, AgreesWithThePlatformConverter) {
  // Covers every code point from 0x80 through 0xFFFF, surrogates included, each converted alone.
  for (uint32_t code = 0x80; code < 0x10000; ++code) {
    const std::string one = utf8_of(code);
    ASSERT_EQ(utf8_to_ansi(one), utf8_to_gbk(one)) << "U+" << std::hex << code;
  }
  // A few code points above 0xFFFF, up to the highest one, are checked one at a time.
  for (uint32_t code : {0x10000u, 0x20000u, 0x2A6D6u, 0x1F600u, 0x10FFFFu}) {
    EXPECT_EQ(utf8_to_ansi(utf8_of(code)), utf8_to_gbk(utf8_of(code))) << std::hex << code;
  }
  uint32_t seed = 2024;
  for (int round = 0; round < 300; ++round) {
    // mixed_pieces may cut off up to two bytes, so a text can end inside a multi-byte piece.
    const std::string text = mixed_pieces(awkward_utf8_pieces(), seed);
    ASSERT_EQ(utf8_to_ansi(text), utf8_to_gbk(text)) << "round " << round;
  }
}

TEST(AnsiToUtf8, AgreesWithThePlatformConverter) {
  // Second byte zero is left out because it would end the text. The trailing 'x' shows whether a
  // lead byte swallowed the byte after it.
  for (int lead = 0x80; lead <= 0xFF; ++lead) {
    for (int second = 1; second <= 0xFF; ++second) {
      const std::string pair = {static_cast<char>(lead), static_cast<char>(second), 'x'};
      ASSERT_EQ(ansi_to_utf8(pair), gbk_to_utf8(pair)) << std::hex << lead << " " << second;
    }
  }
  // The pieces include lone lead bytes and the bytes 0x80 and 0xFF, which pair with whatever
  // follows.
  const std::vector<std::string> pieces = {
      "a",    "\r\n", "\xD5\xC2", "\xA1\xA1", "\x81\x40",        "\x81",
      "\x80", "\xFF", "\xA2\xE3", "\xFE\xFE", "0123456789abcdef"};
  uint32_t seed = 7;
  for (int round = 0; round < 300; ++round) {
    const std::string text = mixed_pieces(pieces, seed);
    ASSERT_EQ(ansi_to_utf8(text), gbk_to_utf8(text)) << "round " << round;
  }
}

TEST(StripBlankLines, Cases) {
  struct Case {
    const char* name;
    std::string text, cleaned, shortened;
  };
  // "cleaned" is what strip_blank_lines returns and "shortened" is its argument after the call.
  // The argument loses only one leading and one trailing CR LF. The result also loses each run
  // from a line feed through white space to a carriage return, so "One\r\n\r\nTwo" becomes
  // "One\r\nTwo". Non-GBK bytes become "?", and a full-width space does not count as white space.
  const std::vector<Case> cases = {
      {"blank lines between two lines", "\r\nOne\r\n\r\nTwo\r\n", "One\r\nTwo", "One\r\n\r\nTwo"},
      {"only one leading CR LF goes", "\r\n\r\nOne", "\r\nOne", "\r\nOne"},
      {"single CR LF", "\r\n", "", ""},
      {"white-space lines", "a\r\n\r\n \t\r\n\xA1\xA1\r\nb", "a\r\n\xA1\xA1\r\nb",
       "a\r\n\r\n \t\r\n\xA1\xA1\r\nb"},
      {"bare line feeds stay", "a\n\nb", "a\n\nb", "a\n\nb"},
      {"two-byte text kept", "\xD5\xC2\r\n\r\n\xBD\xDA", "\xD5\xC2\r\n\xBD\xDA",
       "\xD5\xC2\r\n\r\n\xBD\xDA"},
      {"no character right after two-byte text", "\xD5\xC2\xFF\xFF\xBD\xDA", "\xD5\xC2?\xBD\xDA",
       "\xD5\xC2\xFF\xFF\xBD\xDA"},
      {"lead byte takes the line feed after it", "\xD5\xC2\x81\n\r\nb", "\xD5\xC2?\r\nb",
       "\xD5\xC2\x81\n\r\nb"},
      {"lead byte at the very end", "\xD5\xC2\xBD", "\xD5\xC2?", "\xD5\xC2\xBD"},
  };
  for (const auto& c : cases) {
    std::string text = c.text;
    // The call changes `text`, so it is checked on the next line.
    EXPECT_EQ(strip_blank_lines(text), c.cleaned) << c.name;
    EXPECT_EQ(text, c.shortened) << c.name;
  }
}

// The blank-line scan must remove exactly what the pattern "\n\s*\r" matches
// through the regular-expression object, and turn what is no GBK character
// into "?" as the way through it does.
TEST(StripBlankLines, RemovesWhatThePatternMatches) {
  // The pieces include every ASCII white-space character, a lead byte followed by a line feed, and
  // lone lead bytes, which can pair with a following line feed.
  const std::vector<std::string> pieces = {"\r\n",     "\n",   "\r",   " ",        "\t",
                                           "\v",       "\f",   "a",    "\xD5\xC2", "\xA1\xA1",
                                           "\x81\x0A", "\x80", "\xFF", "\xD5"};
  uint32_t seed = 99;
  for (int round = 0; round < 2000; ++round) {
    // Cutting to between 1 and 60 bytes varies the length from round to round.
    std::string text = mixed_pieces(pieces, seed).substr(0, 1 + round % 60);
    std::string reference_text = text;
    // The reference first trims one leading and one trailing CR LF, as strip_blank_lines does to
    // its argument, and then removes the pattern's matches.
    if (reference_text.starts_with("\r\n")) reference_text.erase(0, 2);
    if (reference_text.ends_with("\r\n")) reference_text.erase(reference_text.size() - 2);
    RegexObject pattern;
    pattern.execute("\\n\\s*\\r", reference_text);
    // pattern.replace("") removes every match, and as it does so any byte that is no GBK character
    // becomes "?".
    ASSERT_EQ(strip_blank_lines(text), pattern.replace("")) << "round " << round;
  }
}

}  // namespace
