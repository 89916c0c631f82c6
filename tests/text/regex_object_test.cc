/*
 * Tests RegexObject, which runs patterns over GBK text a character at a time. execute compiles the
 * pattern, searches the subject and keeps the matches of that run only. match_text and
 * submatch_text count from 1 and report positions as byte offsets into the GBK subject, or -1 when
 * there is none. replace works on the last run, and pattern_error gives a message and a 1-based
 * character position. The defaults are ignore case, multiline and global; quote_escape turns a
 * marker in the pattern into a double quote.
 */
#include "text/regex_object.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// GBK texts used below.
const std::string kChapter = "\xD5\xC2";               // 章, lead D5 trail C2
// Its trail byte equals an ASCII letter, so matching by byte would find an "A" inside it.
const std::string kTrailA = "\xB0\x41";                // 癆: its trail byte is the letter A
const std::string kTrailBrace = "\x95\x7B";            // 晎: its trail byte is "{"
// The quote marker that execute replaces with a double quote when quote_escape is on.
const std::string kQuoteEscape = "#\xD2\xFD\xBA\xC5";  // "#引号"

// Every match of `pattern` in `subject`, joined with "|".
std::string all_matches(RegexObject& regex) {
  std::string joined;
  // Match numbers start at 1 and run through match_count.
  for (int64_t i = 1; i <= regex.match_count(); ++i) {
    if (i > 1) joined += "|";
    joined += regex.match_text(i);
  }
  return joined;
}

TEST(RegexObject, MatchesCharactersNotBytes) {
  struct Case {
    const char* name;
    std::string pattern, subject, expected;
  };
  // Trail bytes that look like ASCII are never folded by ignore case and never read as pattern
  // syntax, so "晎+" repeats the whole character. The lazy group stops at the first "/" after the
  // chapter path, and matching ignores case.
  const std::vector<Case> cases = {
      {"ignored case never folds a trail byte", "a", kTrailA + "a", "a"},
      {"a trail byte is no pattern syntax", kTrailBrace + "+", kTrailBrace + kTrailBrace,
       kTrailBrace + kTrailBrace},
      {"dot takes a whole two-byte character", "^.", kChapter + "x", kChapter},
      {"class of two-byte characters", "[" + kChapter + "]+", "a" + kChapter + kChapter + "b",
       kChapter + kChapter},
      {"default chapter-link pattern", "<a href=\"//read.mozhou.example/chapter/(.*?)/",
       "<A HREF=\"//read.mozhou.example/chapter/1/2\">" + kChapter +
           "</a><a href=\"//read.mozhou.example/chapter/7/8\">",
       "<A HREF=\"//read.mozhou.example/chapter/1/|<a href=\"//read.mozhou.example/chapter/7/"},
  };
  for (const auto& c : cases) {
    RegexObject regex;
    EXPECT_TRUE(regex.execute(c.pattern, c.subject)) << c.name;
    EXPECT_EQ(all_matches(regex), c.expected) << c.name;
  }
}

TEST(RegexObject, Options) {
  RegexObject regex;
  regex.execute("^ab", "AB\nab");
  EXPECT_EQ(all_matches(regex), "AB|ab") << "defaults: ignore case, multiline, global";
  regex.execute("^ab", "AB\nab", /*case_sensitive=*/true);
  EXPECT_EQ(all_matches(regex), "ab");
  // The third argument is false here, so this run both ignores case and turns multiline off, and
  // only the first line's "AB" matches.
  regex.execute("^ab", "AB\nab", false, /*multiline=*/false);
  EXPECT_EQ(all_matches(regex), "AB");
  regex.execute("b", "abab", false, true, /*global=*/false);
  EXPECT_EQ(all_matches(regex), "b");
}

TEST(RegexObject, QuoteEscape) {
  const std::string pattern = "href=" + kQuoteEscape + "(\\w+)";
  RegexObject regex;
  // The sixth argument turns quote_escape on. get_pattern then shows the rewritten pattern, and
  // the match ends before the closing quote because \w does not take it.
  regex.execute(pattern, "href=\"x\"", false, true, true, /*quote_escape=*/true);
  EXPECT_EQ(regex.match_text(1), "href=\"x");
  EXPECT_EQ(regex.get_pattern(), "href=\"(\\w+)");
  // Without quote_escape the marker stays literal and nothing matches.
  regex.execute(pattern, "href=\"x\"");
  EXPECT_EQ(regex.match_count(), 0);
  EXPECT_EQ(regex.get_pattern(), pattern);
}

TEST(RegexObject, InvalidPatternGivesNoMatches) {
  RegexObject regex;
  ASSERT_TRUE(regex.execute("a", "a"));
  // A failed execute drops the earlier run's match, and replace then returns the subject
  // unchanged.
  EXPECT_FALSE(regex.execute("(a", "a"));
  EXPECT_EQ(regex.match_count(), 0);
  EXPECT_EQ(regex.submatch_count(), 0);
  EXPECT_EQ(regex.match_text(1), "");
  EXPECT_EQ(regex.replace("x"), "a") << "nothing to replace";
}

TEST(RegexObject, InvalidPatternSaysWhyAndWhere) {
  struct Case {
    std::string pattern;
    int64_t position;  // character from 1; one past the end when it ended too soon
  };
  // Positions count characters, and a two-byte character counts as one. In "章(a" the pattern ends
  // after character 3, so the error is at 4; in "章a**" the second "*" is character 4.
  const std::vector<Case> cases = {
      {"(a", 3}, {"\xD5\xC2(a", 4}, {"a)", 2}, {std::string("\xD5\xC2") + "a**", 4}, {"[a", 3},
  };
  for (const Case& c : cases) {
    RegexObject regex;
    EXPECT_FALSE(regex.execute(c.pattern, "a"));
    int64_t position = 0;
    EXPECT_NE(regex.pattern_error(&position), "") << c.pattern;
    EXPECT_EQ(position, c.position) << c.pattern << ": " << regex.pattern_error();
  }
  RegexObject valid;
  ASSERT_TRUE(valid.execute("a+", "a"));
  // A valid pattern resets the position to 0, overwriting the 7.
  int64_t position = 7;
  EXPECT_EQ(valid.pattern_error(&position), "");
  EXPECT_EQ(position, 0);
}

TEST(RegexObject, BeforeAnyExecute) {
  RegexObject regex;
  EXPECT_EQ(regex.get_pattern(), "");
  EXPECT_EQ(regex.match_count(), 0);
  EXPECT_EQ(regex.replace("x"), "");
  int64_t position = 5;
  // With no run yet, the position is set to -1.
  EXPECT_EQ(regex.match_text(1, &position), "");
  EXPECT_EQ(position, -1);
}

TEST(RegexObject, PositionsAreByteOffsetsOfTheGivenSubject) {
  // Character offsets and byte offsets part after the two-byte characters;
  // the second "ab" must not be placed at the first one.
  const std::string subject = kChapter + kChapter + kChapter + "ab ab" + kTrailA + "(c)";
  RegexObject regex;
  regex.execute("ab|\\((c)\\)", subject);
  ASSERT_EQ(regex.match_count(), 3);
  // -2 is overwritten by each call below.
  int64_t position = -2;
  EXPECT_EQ(regex.match_text(2, &position), "ab");
  EXPECT_EQ(position, 9);
  EXPECT_EQ(regex.match_text(1, &position), "ab");
  EXPECT_EQ(position, 6);
  EXPECT_EQ(regex.submatch_text(3, 1, &position), "c");
  EXPECT_EQ(position, 14);
  EXPECT_EQ(regex.submatch_text(1, 1, &position), "") << "group took no part";
  EXPECT_EQ(position, -1);
  // submatch_count is the pattern's group count, not the number of groups that matched.
  EXPECT_EQ(regex.submatch_count(), 1);
}

TEST(RegexObject, ReplaceWorksOnTheLastRun) {
  RegexObject regex;
  regex.execute("(\\d+)" + kChapter, "1" + kChapter + " 22" + kChapter);
  // Each match is replaced with its group 1 in angle brackets, and the two-byte character goes
  // with the match.
  EXPECT_EQ(regex.replace("<$1>"), "<1> <22>");
  regex.execute("x", "axb");
  EXPECT_EQ(regex.replace(kChapter), "a" + kChapter + "b");
}

TEST(RegexObject, SecondExecuteDropsTheFirst) {
  RegexObject regex;
  regex.execute("(a)(b)", "ab ab");
  regex.execute("c", "c");
  EXPECT_EQ(regex.match_count(), 1);
  // The second pattern has no groups, and match 2 of the first run is gone.
  EXPECT_EQ(regex.submatch_count(), 0);
  EXPECT_EQ(regex.match_text(2), "");
}

}  // namespace
