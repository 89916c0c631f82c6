/*
 * Checks apply_site_rule on rendered GBK text, with cut pairs, remove_lines patterns and replace
 * pairs, and checks how RuleFindings and describe_findings report each entry that found nothing.
 */
#include "rules/rule_cleaning.h"

#include <gtest/gtest.h>

#include "rules/rule_loader.h"
#include "text/conversions.h"

namespace {

// Rendered text reaches the rule in the ANSI code page, so each sample is converted first.
std::string gbk(const char* utf8) { return utf8_to_ansi(utf8); }

TEST(RuleCleaning, TheBuiltInRuleCutsTheSiteHeaderAndFooter) {
  const std::string rendered =
      gbk("墨舟女生网 首页 可以在个人中心书架里查看\r\n\r\n第一章\r\n\r\n\r\n正文一行\r\n举报 "
          "阅读指南\r\n");
  EXPECT_EQ(apply_site_rule(rendered, built_in_site_rule()), gbk("\r\n第一章\r\n正文一行\r\n\r\n"));
}

TEST(RuleCleaning, RemovesLinesReplacesAndReportsWhatFoundNothing) {
  SiteRule rule;
  std::string error;
  ASSERT_TRUE(parse_site_rule(R"({
      "cut": [["上一章", "下一章"], ["没有这个", "记号"]],
      "remove_lines": ["请记住本书首发域名", "^广告", "从未出现"],
      "replace": [["笔趣", "书"], ["无此文字", "x"]]
    })",
                              "rule.json", &rule, &error))
      << error;
  const std::string rendered =
      gbk("上一章 目录 下一章\r\n第二章 笔趣\r\n请记住本书首发域名：example.com\r\n正文\r\n广告 "
          "买一送一\r\n结尾 广告不在行首\r\n");
  RuleFindings findings;
  // The second pair's first marker is missing: the cut empties the text, as
  // the built-in cut does on a page that lacks its marker.
  EXPECT_EQ(apply_site_rule(rendered, rule, &findings), "\r\n");
  EXPECT_EQ(findings.cut_misses, (std::vector<int>{0, 1}));

  rule.cut.pop_back();
  EXPECT_EQ(apply_site_rule(rendered, rule, &findings),
            gbk("第二章 书\r\n正文\r\n结尾 广告不在行首\r\n"));
  // Each call fills findings afresh: the second call reports only pair 0 instead of adding to the
  // first call's list.
  EXPECT_EQ(findings.cut_misses, (std::vector<int>{0}));
  // "^广告" anchors at the line start, so the line with the marker mid-line stays, and the pattern
  // that never appears counts 0.
  EXPECT_EQ(findings.lines_removed, (std::vector<int>{1, 1, 0}));
  EXPECT_EQ(findings.replacements_made, (std::vector<int>{1, 0}));

  findings.content_found = false;
  rule.content_text = "#content";
  // Only entries that found nothing are described; the cut miss of pair 0 is not among the three
  // lines.
  const std::vector<std::string> said = describe_findings(rule, findings);
  ASSERT_EQ(said.size(), 3u);
  EXPECT_EQ(said[0], "content \"#content\": no element matched, the whole page was used");
  EXPECT_EQ(said[1], "remove_lines[2]: no line matched");
  EXPECT_EQ(said[2], "replace[1]: \"无此文字\" not found");
}

}  // namespace
