/*
 * Tests RegexEngine. compile takes a pattern with ignore-case and multiline flags and returns
 * false for an invalid pattern. find gives each match's whole span and groups as byte offsets into
 * the UTF-8 subject. replace expands "$" substitutions over a list of matches. The cases fix
 * script-style semantics over UTF-8: dot and empty matches step by whole characters, \s and \d are
 * ASCII only, and malformed bytes are never matched. Limits end a runaway search and keep the
 * matches found before it.
 */
#include "text/regex_engine.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

namespace {

// The whole matches of `pattern` in `subject`, joined with "|".
std::string matches_of(const std::string& pattern, const std::string& subject,
                       bool ignore_case = true, bool multiline = true, bool global = true) {
  RegexEngine engine;
  // Failure gives the marker "<invalid>", which can't be confused with "" for no matches.
  if (!engine.compile(pattern, ignore_case, multiline)) return "<invalid>";
  std::string joined;
  const std::vector<RegexMatch> found = engine.find(subject, global);
  for (size_t k = 0; k < found.size(); ++k) {
    if (k > 0) joined += "|";
    // Offsets are in bytes and end is exclusive.
    joined += subject.substr(found[k].whole.start, found[k].whole.end - found[k].whole.start);
  }
  return joined;
}

TEST(RegexEngine, ScriptStyleSemantics) {
  struct Case {
    const char* name;
    std::string pattern, subject;
    bool ignore_case, multiline, global;
    std::string expected;
  };
  // An empty match moves on by one whole character, or by one malformed byte alone, so "x*" after
  // a three-byte character gives an empty match, then "x", then an empty match at the end: "|x|".
  // A malformed byte is skipped and splits the \S+ run. U+2028 and U+2029 end lines when multiline
  // is on.
  const std::vector<Case> cases = {
      {"dot matches CR but not LF", "a.", "a\rb a\nc", true, true, true, "a\r"},
      {"dot takes a whole character", "^.$", "\xE7\xAB\xA0", true, true, true, "\xE7\xAB\xA0"},
      {"ignore case folds letters", "ab", "AB aB", true, true, true, "AB|aB"},
      {"exact case when asked", "ab", "AB ab", false, true, true, "ab"},
      {"multiline anchors at line feeds", "^\\w+$", "one\ntwo", true, true, true, "one|two"},
      {"dollar only at the very end otherwise", "x$", "x\n", true, false, true, ""},
      {"first match only without global", "\\d", "1 2 3", true, true, false, "1"},
      {"\\s is ASCII only", "\\s", "\xC2\xA0 ", true, true, true, " "},
      {"\\d is ASCII only", "\\d+",
       "\xEF\xBC\x91"
       "7",
       true, true, true, "7"},
      {"\\u escape", "\\u7AE0", "\xE7\xAB\xA0", true, true, true, "\xE7\xAB\xA0"},
      {"class with trailing hyphen", "[0-9a-zA-Z_-]+", "ab-9_/x", true, true, true, "ab-9_|x"},
      {"lazy star", "<(.*?)>", "<a><b>", true, true, true, "<a>|<b>"},
      {"empty matches step one character", "x*",
       "\xE7\xAB\xA0"
       "x",
       true, true, true, "|x|"},
      {"blank lines pattern", "\\n\\s*\\r", "a\r\n\r\n \t\r\nb", true, true, true, "\n\r\n \t\r"},
      {"negated classes over malformed UTF-8", "\\S+|\\W",
       "\xE9\xA3\x8E a\xFF"
       "b",
       true, true, true, "\xE9\xA3\x8E| |a|b"},
      {"an empty match steps over a malformed byte alone", "x*",
       "\xC3"
       "x",
       true, true, true, "|x|"},
      {"line separators end lines", "^b$",
       "a\xE2\x80\xA8"
       "b\xE2\x80\xA9",
       true, true, true, "b"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(matches_of(c.pattern, c.subject, c.ignore_case, c.multiline, c.global), c.expected)
        << c.name;
  }
}

TEST(RegexEngine, InvalidPatternFindsNothing) {
  // Each of these fails: an unclosed group, reversed bounds, a reversed range, a quantifier on a
  // quantifier, and a lookbehind of unbounded length.
  for (const std::string pattern : {"(", "a{2,1}", "[z-a]", "a**", "(?<=a+)b"}) {
    RegexEngine engine;
    EXPECT_FALSE(engine.compile(pattern, true, true)) << pattern;
    EXPECT_TRUE(engine.find("abc", true).empty()) << pattern;
    // A failed compile leaves no groups behind.
    EXPECT_EQ(engine.group_count(), 0) << pattern;
  }
}

TEST(RegexEngine, GroupsAndUnsetGroups) {
  RegexEngine engine;
  ASSERT_TRUE(engine.compile("(a)|(b)", true, true));
  EXPECT_EQ(engine.group_count(), 2);
  const std::vector<RegexMatch> found = engine.find("xb", true);
  ASSERT_EQ(found.size(), 1u);
  // groups is indexed from 0 for group 1, so groups[0] is "(a)", which took no part in the match.
  EXPECT_FALSE(found[0].groups[0].matched);
  EXPECT_TRUE(found[0].groups[1].matched);
  // Group 2 matched the "b" at byte 1.
  EXPECT_EQ(found[0].groups[1].start, 1u);
}

TEST(RegexEngine, ReplaceSubstitutions) {
  struct Case {
    const char* name;
    std::string pattern, subject, replacement, expected;
  };
  // "$n" for a group the pattern lacks, and "$0", stay literal, as does a lone "$" at the end.
  // "$10" with only one group reads as "$1" followed by "0". An empty pattern matches at every
  // gap, giving "-a-b-".
  const std::vector<Case> cases = {
      {"every match", "o", "foo", "0", "f00"},
      {"groups", "(\\w)(\\d)", "a1 b2", "$2$1", "1a 2b"},
      {"whole match and dollar", "\\d", "a1", "[$&$$]", "a[1$]"},
      {"before and after", "b", "abc", "<$`|$'>", "a<a|c>c"},
      {"unknown group stays literal", "(a)", "a", "$2$0$", "$2$0$"},
      {"two digits only when such a group exists", "(a)", "a", "$10", "a0"},
      {"unset group is empty", "(x)?a", "a", "[$1]", "[]"},
      {"empty pattern matches between characters", "", "ab", "-", "-a-b-"},
  };
  for (const auto& c : cases) {
    RegexEngine engine;
    ASSERT_TRUE(engine.compile(c.pattern, true, true)) << c.name;
    EXPECT_EQ(engine.replace(c.subject, engine.find(c.subject, true), c.replacement), c.expected)
        << c.name;
  }
}

TEST(RegexEngine, CatastrophicPatternGivesUpQuickly) {
  RegexEngine engine;
  ASSERT_TRUE(engine.compile("(a+)+$", true, true));
  // With multiline on, the first line "aa" matches ending at byte 2. The second line is 40 letters
  // and then "!", so "(a+)+$" backtracks without bound there; once the limit stops the search, the
  // third line is never reached.
  const std::string subject = "aa\n" + std::string(40, 'a') + "!\naaa";
  const auto started = std::chrono::steady_clock::now();
  const std::vector<RegexMatch> found = engine.find(subject, true);
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(2));
  // The scan ends where the limit struck, keeping the match found before.
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].whole.end, 2u);
}

// The match limit holds at each start position; a pattern that nearly matches
// at every one of them is held by the whole search's time bound instead.
TEST(RegexEngine, SearchNearlyMatchingEverywhereEndsWithWhatItFound) {
  RegexEngine engine;
  // The subject is about 256 KiB of 18-digit runs. No run reaches \d{25}, but "(\d+)*" still
  // backtracks hard at each start. The per-start limit stops each failure, and the time bound on
  // the whole search ends the scan while keeping the "<b>" match at bytes 1 to 4.
  ASSERT_TRUE(engine.compile("<b>|(\\d+)*\\d{25}", true, true));
  std::string subject = "a<b>";
  while (subject.size() < 256 * 1024) subject += "123456789012345678 ";
  const auto started = std::chrono::steady_clock::now();
  const std::vector<RegexMatch> found = engine.find(subject, true);
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(60));
  ASSERT_GE(found.size(), 1u);
  EXPECT_EQ(found[0].whole.start, 1u);
  EXPECT_EQ(found[0].whole.end, 4u);
}

TEST(RegexEngine, DeepBacktrackingOnLongSubjectStillMatches) {
  RegexEngine engine;
  // The 100001-byte subject forces one repetition per character before "c" is reached. The match
  // must still cover the whole subject rather than fail on depth.
  ASSERT_TRUE(engine.compile("(a|b)*c", true, true));
  std::string subject;
  for (int k = 0; k < 50000; ++k) subject += "ab";
  subject += "c";
  const std::vector<RegexMatch> found = engine.find(subject, true);
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].whole.end - found[0].whole.start, subject.size());
}

TEST(RegexEngine, MalformedSubjectIsNeverMatchedInto) {
  // The 0xFF byte is never part of a match, so ".+" stops before it and starts again after it.
  EXPECT_EQ(matches_of(".+",
                       "ab\xFF"
                       "cd"),
            "ab|cd");
}

}  // namespace
