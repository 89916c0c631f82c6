/*
 * Tests clean_book_line and clean_book_description, which turn a book's single-line fields and its
 * description into plain text. Each reports in a CleanedField whether it removed markup or control
 * characters, and whether it capped the text.
 */
#include "export/book_fields.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

TEST(CleanBookLine, MarkupControlsAndSpaceTakenOut) {
  struct Case {
    const char* name;
    std::string text;
    std::string cleaned;
    bool markup;
    bool controls;
  };
  // A "<" followed by a space, or a tag that is never closed, stays as text. Line breaks inside
  // one line become single spaces. A malformed byte becomes U+FFFD without setting the control
  // flag, while U+0085 and U+FFFE do set it.
  const std::vector<Case> cases = {
      {"plain", "  墨舟  ", "墨舟", false, false},
      {"tags dropped, a comparison kept", "<b>张</b>三 <i>a < b</i>", "张三 a < b", true, false},
      {"a line break between words", "张<br/>三\r\n李", "张 三 李", true, false},
      {"control characters and noncharacters", "\x01张\x1B三\xC2\x85\xEF\xBF\xBE", "张三", false,
       true},
      {"malformed UTF-8", "张\xFF", "张\uFFFD", false, false},
      {"ideographic and no-break spaces squeezed", "\u3000张\u3000\u00A0三\t", "张 三", false,
       false},
      {"an unclosed tag stays text", "<b 张", "<b 张", false, false},
  };
  for (const Case& c : cases) {
    const CleanedField field = clean_book_line(c.text);
    EXPECT_EQ(field.text, c.cleaned) << c.name;
    EXPECT_EQ(field.had_markup, c.markup) << c.name;
    EXPECT_EQ(field.had_control_characters, c.controls) << c.name;
    EXPECT_FALSE(field.capped) << c.name;
  }
}

TEST(CleanBookDescription, KeepsLinesAndCapsALongOne) {
  // Paragraphs and breaks become newlines, while empty paragraphs and leading ideographic spaces
  // are dropped.
  const CleanedField field =
      clean_book_description("<p>　　第一段，\x02好看。</p>\r\n<p></p><br>　　第二段<br />");
  EXPECT_EQ(field.text, "第一段，好看。\n第二段");

  std::string long_text;
  for (int i = 0; i < 300000; ++i) long_text += "长";
  // A text of 300000 characters is cut to kMaxDescriptionCharacters characters, followed by an
  // ellipsis.
  const CleanedField capped = clean_book_description(long_text);
  EXPECT_TRUE(capped.capped);
  std::string expected;
  for (size_t i = 0; i < kMaxDescriptionCharacters; ++i) expected += "长";
  EXPECT_EQ(capped.text, expected + "…");

  // With 3 passed and a text of exactly three characters, the text stays whole and capped stays
  // false.
  const CleanedField exact = clean_book_line("一二三", 3);
  EXPECT_EQ(exact.text, "一二三");
  EXPECT_FALSE(exact.capped);
}

}  // namespace
