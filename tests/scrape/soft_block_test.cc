/*
 * Tests is_soft_block, which decides whether a page's visible text is a short notice asking the
 * reader to slow down. It checks built-in phrases and a rule's own patterns. Length is counted in
 * characters against kSoftBlockMaxChars, so a long chapter quoting the same phrase is not taken as
 * a block.
 */
#include "scrape/soft_block.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "text/conversions.h"

namespace {

TEST(IsSoftBlock, AShortPageAskingToSlowDown) {
  const std::string chapter_line = "　　他笑着说：“访问太频繁，请稍后再试。”门开了。\r\n";
  std::string long_chapter;
  while (long_chapter.size() < 3 * 3 * kSoftBlockMaxChars) long_chapter += chapter_line;
  // Text that takes the page just under the bound, counted in characters,
  // with the five of 请稍后再试.
  const std::string under(kSoftBlockMaxChars - 1 - 5, 'x');
  // Rule patterns are given in GBK like the page text; one that does not compile matches nothing
  // rather than everything.
  const std::vector<std::string> rule = {utf8_to_ansi("系统繁忙.*秒")};
  struct Case {
    const char* name;
    std::string visible;
    std::vector<std::string> patterns;
    bool blocked;
  };
  const std::vector<Case> cases = {
      {"common text", "首页 书架\r\n访问太频繁，请稍后再试\r\n关于我们", {}, true},
      {"another common text", "操作过于频繁", {}, true},
      {"a rule's pattern", "系统繁忙，请30秒后刷新", rule, true},
      {"a rule's pattern, other case", "Too Many Visits", {"too many visits"}, true},
      {"a pattern that does not compile", "甲(", {"("}, false},
      {"a short chapter", "第1章 雾\r\n　　甲乙丙丁\r\n", rule, false},
      {"a chapter that says it", long_chapter, {}, false},
      {"just under the bound", under + "请稍后再试", {}, true},
      {"at the bound", under + "x请稍后再试", {}, false},
      {"nothing", "", {}, false},
  };
  for (const Case& c : cases) {
    // "at the bound" adds one character to "just under" (kSoftBlockMaxChars in all instead of one
    // less), so a page of exactly that many characters is already too long.
    EXPECT_EQ(is_soft_block(c.visible, c.patterns), c.blocked) << c.name;
  }
}

}  // namespace
