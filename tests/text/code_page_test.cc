/*
 * Tests the UTF-8 and GBK conversions two ways: directly through utf8_to_gbk and gbk_to_utf8, and
 * in two steps through zero-terminated UTF-16 with multibyte_to_wide and wide_to_multibyte. Table
 * cases fix how malformed, truncated and unencodable input turns into "?" (towards GBK) or U+FFFD
 * (towards UTF-8), and that a zero byte ends the text. A seeded random test requires the direct
 * UTF-8 to GBK path to give the same bytes as the two-step path for any input. The last tests
 * cover long runs and a time bound on text with no GBK form.
 */
#include "text/code_page.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "text/code_page_test_pieces.h"

namespace {

// Reference for utf8_to_gbk: the UTF-8 is decoded to wide text and then encoded as GBK, and the
// direct conversion must give the same bytes.
std::string utf8_to_gbk_through_wide(const std::string& text) {
  return wide_to_multibyte(multibyte_to_wide(text, kCodePageUtf8), kCodePageGbk);
}

// Reference in the other direction; every GBK case below is checked against both this and
// gbk_to_utf8.
std::string gbk_to_utf8_through_wide(const std::string& text) {
  return wide_to_multibyte(multibyte_to_wide(text, kCodePageGbk), kCodePageUtf8);
}

TEST(CodePage, Utf8ToGbk) {
  struct Case {
    const char* name;
    std::string utf8, gbk;
  };
  // Each malformed byte becomes its own "?": the overlong pair gives two, the encoded surrogate
  // three, and a three-byte lead cut short gives two while the bytes after it are kept. A no-break
  // space becomes a plain space rather than "?".
  const std::vector<Case> cases = {
      {"empty", "", ""},
      {"ascii", "<a href=\"x\">", "<a href=\"x\">"},
      {"two-byte characters", "\xE7\xAB\xA0\xE8\x8A\x82", "\xD5\xC2\xBD\xDA"},  // 章节
      {"full-width space", "\xE3\x80\x80", "\xA1\xA1"},
      {"no-break space becomes space",
       "a\xC2\xA0"
       "b",
       "a b"},
      {"outside GBK becomes ?",
       "a\xF0\x9F\x98\x80"
       "b",
       "a?b"},  // U+1F600
      {"euro is no single high byte", "\xE2\x82\xAC", "?"},
      {"stray continuation byte",
       "a\x80"
       "b",
       "a?b"},
      {"truncated sequence keeps what follows",
       "\xE7\xAB"
       "<p>",
       "?"
       "?<p>"},
      {"truncated sequence at the end", "ab\xE7\xAB", "ab??"},
      {"overlong encoding",
       "\xC0\xAF"
       "x",
       "??x"},
      {"encoded surrogate",
       "\xED\xA0\x80"
       "x",
       "???x"},
      {"zero byte ends the text", std::string("ab\0cd", 5), "ab"},
  };
  for (const auto& c : cases) EXPECT_EQ(utf8_to_gbk(c.utf8), c.gbk) << c.name;
}

// The direct conversion must answer what the way through UTF-16 answers, for
// any bytes: pages stitched from well-formed, malformed, truncated and
// unencodable pieces, cut at every length.
TEST(CodePage, Utf8ToGbkMatchesTheWayThroughUtf16) {
  // The fixed seed makes the 300 pages the same on every run, and stitched_text moves it on from
  // one round to the next.
  uint32_t seed = 12345;
  for (int round = 0; round < 300; ++round) {
    const std::string page = stitched_text(awkward_utf8_pieces(), seed, 400);
    // The three cuts fall at different places in each page, often inside a multi-byte piece. For a
    // 10-byte page they are 10, 5 and 4.
    for (size_t cut : {page.size(), page.size() / 2, page.size() / 3 + 1}) {
      const std::string part = page.substr(0, cut);
      // ASSERT stops the test at the first differing round, and the round number is printed so the
      // failure can be repeated.
      ASSERT_EQ(utf8_to_gbk(part), utf8_to_gbk_through_wide(part)) << "round " << round;
    }
  }
}

TEST(CodePage, GbkToUtf8GivesOneCharacterPerGbkCharacter) {
  struct Case {
    const char* name;
    std::string gbk, utf8;
  };
  // A GBK lead byte takes the next byte as its trail whatever that byte is. A lead before a line
  // feed becomes one U+FFFD and the line feed goes with it, and 0x80 and 0xFF likewise swallow the
  // "a" after them.
  const std::vector<Case> cases = {
      {"two-byte characters",
       "\xD5\xC2\xBD\xDA"
       "1",
       "\xE7\xAB\xA0\xE8\x8A\x82"
       "1"},
      {"trail byte in ASCII range", "\x81\x40", "\xE4\xB8\x82"},  // 丂
      {"lead with ASCII trail swallows it",
       "\x81\x0A"
       "x",
       "\xEF\xBF\xBD"
       "x"},
      {"lone 0x80 takes the next byte",
       "\x80"
       "ab",
       "\xEF\xBF\xBD"
       "b"},
      {"lone 0xFF takes the next byte",
       "\xFF"
       "ab",
       "\xEF\xBF\xBD"
       "b"},
      {"lead at the very end", "a\xD5", "a\xEF\xBF\xBD"},
      {"zero byte ends the text", std::string("a\0\xD5\xC2", 4), "a"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(gbk_to_utf8(c.gbk), c.utf8) << c.name;
    EXPECT_EQ(gbk_to_utf8_through_wide(c.gbk), c.utf8) << c.name;
  }
}

TEST(CodePage, WideTextIsZeroTerminatedUtf16) {
  // Wide text is UTF-16 with the low byte first and a two-byte zero at the end: 'A' is 41 00, then
  // the character's single code unit, then 00 00, six bytes in all.
  EXPECT_EQ(multibyte_to_wide("A\xE7\xAB\xA0"), std::string("A\0\xE0\x7A\0\0", 6));
  // A lone surrogate cannot be written in either code page.
  const std::string lone_surrogate(
      "\x00\xD8"
      "A\0",
      4);
  // The input is a lone high surrogate and then 'A', with no terminator. GBK writes "?" for the
  // surrogate, and both targets keep the 'A'.
  EXPECT_EQ(wide_to_multibyte(lone_surrogate, kCodePageGbk), "?A");
  EXPECT_EQ(wide_to_multibyte(lone_surrogate, kCodePageUtf8),
            "\xEF\xBF\xBD"
            "A");
}

TEST(CodePage, LongRunsCrossChunksWhole) {
  std::string utf8, gbk;
  // Each round adds 7 UTF-8 bytes and expects 3 GBK bytes. After 1000 rounds there are 7000 bytes
  // of input, so any conversion that works in pieces must carry characters across piece boundaries
  // whole.
  for (int k = 0; k < 1000; ++k) {
    utf8 += "\xE7\xAB\xA0\xF0\x9F\x98\x80";  // 章 and a character outside GBK
    gbk += "\xD5\xC2?";
  }
  // EXPECT_TRUE on == prints neither operand on failure, so the long strings are not dumped.
  EXPECT_TRUE(utf8_to_gbk(utf8) == gbk);
  // 3000 copies of one byte pair up as 1500 two-byte characters followed by "x", and the round
  // trip through UTF-8 must give the same bytes back.
  const std::string long_gbk = std::string(3000, '\xD5') + "x";
  EXPECT_TRUE(utf8_to_gbk(gbk_to_utf8(long_gbk)) == long_gbk);
}

TEST(CodePage, PageFullOfUnencodableTextConvertsQuickly) {
  std::string utf8;
  // This is 100000 four-byte characters, 400000 bytes, and none of them has a GBK form.
  for (int k = 0; k < 100000; ++k) utf8 += "\xF0\x9F\x98\x80";
  const auto started = std::chrono::steady_clock::now();
  const std::string gbk = utf8_to_gbk(utf8);
  const auto elapsed = std::chrono::steady_clock::now() - started;
  EXPECT_TRUE(gbk == std::string(100000, '?'));
  // Each character must become a single "?" in constant time; fallback cost that grew with the
  // text would exceed the two seconds.
  EXPECT_LT(elapsed, std::chrono::seconds(2));
}

}  // namespace
