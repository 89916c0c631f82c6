// The book-source rule language on the page shapes its rules are written
// for: a catalogue with a latest block, a book page's meta tags, a chapter
// page with <br> paragraphs and a next-page link.
#include "rules/source_rule.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <utility>
#include <vector>

namespace {

constexpr const char* kPage = R"(<html><head><title>山海记</title>
<meta property="og:novel:author" content="墨舟">
<script>var x = 1;</script></head><body>
<div class="odd book"><a href="/book/7/">全文阅读山海记</a></div>
<div class="odd"><a href="/top">排行</a></div>
<dl id="list"><dt>最新章节</dt><dd><a href="3.html">第三章 归来</a></dd>
<dt>正文</dt><dd><a href="1.html">第一章 开始</a></dd><dd><a href="2.html">第二章 远行</a></dd>
<dd><a href="3.html">第三章 归来</a></dd></dl>
<div id="content">　　第一段<br>　　第二段<p>第三段</p></div>
<div class="page"><a href="1_2.html">下一页</a><a href="2.html">下一章</a></div>
</body></html>)";

std::string joined(const std::vector<std::string>& texts) {
  std::string out;
  for (const std::string& text : texts) out += (out.empty() ? "" : "|") + text;
  return out;
}

TEST(SourceRule, TextRulesTakeWhatTheirStepsPick) {
  struct Case {
    const char* expression;
    const char* texts;  // each text, joined by '|'
  };
  const Case cases[] = {
      // Steps, positions and exclusions.
      {"id.list@tag.dd@tag.a@text", "第三章 归来|第一章 开始|第二章 远行|第三章 归来"},
      {"id.list@tag.dd.0@tag.a@text", "第三章 归来"},
      {"id.list@tag.dd.-1@tag.a@href", "3.html"},
      {"id.list@tag.dd!0@tag.a@href", "1.html|2.html|3.html"},
      {"id.list@tag.dd!0:-1@tag.a@href", "1.html|2.html"},
      {"id.list@tag.dd.1:3@tag.a@href", "1.html|3.html"},
      {"id.list@tag.dd[1:2]@tag.a@href", "1.html|2.html"},
      {"id.list@tag.dd[1:]@tag.a@href", "1.html|2.html|3.html"},
      {"id.list@tag.dd[-1:0]@tag.a@href", "3.html|2.html|1.html|3.html"},
      {"id.list@tag.dd[0:3:2]@tag.a@href", "3.html|2.html"},
      {"id.list@tag.dd[!0,-1]@tag.a@href", "1.html|2.html"},
      {"id.list@tag.dd[0,2]@tag.a@href", "3.html|2.html"},
      {"id.list@tag.dd.9@tag.a@href", ""},
      {"class.none[1:]@text", ""},
      {"id.list@children.0@text", "最新章节"},
      {"class.odd.0@tag.a.0@text##全文阅读", "山海记"},
      {"class.book odd@tag.a@href", "/book/7/"},
      {"text.下一页@href", "1_2.html"},
      {"class.page@tag.a.1@text", "下一章"},
      // The last step.
      {"id.content@textNodes", "　　第一段\n　　第二段"},
      {"id.content@ownText", "　　第一段　　第二段"},
      {"id.content@text", "　　第一段 　　第二段 第三段"},
      {"id.content@html", "<div id=\"content\">　　第一段<br>　　第二段<p>第三段</p></div>"},
      {"tag.meta@content", "墨舟"},
      // CSS, in the default syntax and after @css:.
      {"#list dd a@href", "3.html|1.html|2.html|3.html"},
      {"@css:#list > dd:nth-of-type(2) > a@text", "第一章 开始"},
      {"@@tag.dt.1@text", "正文"},
      // XPath.
      {"//dl[@id=\"list\"]/dd/a/@href", "3.html|1.html|2.html|3.html"},
      {"//dl[@id='list']/dd[2]/a/text()", "第一章 开始"},
      {"//dd[last()]/a/text()", "第三章 归来"},
      {"//div[contains(@class,'page')]/a[1]/@href", "1_2.html"},
      {"@XPath://meta[@property=\"og:novel:author\"]/@content", "墨舟"},
      {"//title", "山海记"},
      // Regex replacement, global and first match only.
      {"id.list@tag.dd@tag.a@href##\\.html##.htm", "3.htm|1.htm|2.htm|3.htm"},
      {"##og:novel:author\" content=\"([^\"]+)\"##作者$1###", "作者墨舟"},
      {"tag.title@text##^(.)(.)##$2$1###", "海山"},
      {"tag.title@text##不在##x###", ""},
      // Joins.
      {"tag.h1@text||tag.title@text", "山海记"},
      {"tag.title@text||class.odd@text", "山海记"},
      {"tag.title@text&&tag.dt.0@text", "山海记|最新章节"},
  };
  const SourcePage page(kPage);
  for (const Case& c : cases) {
    SourceRule rule;
    SourceRuleError error;
    ASSERT_TRUE(parse_source_rule(c.expression, SourceRuleUse::kText, &rule, &error))
        << c.expression << ": " << error.message;
    EXPECT_EQ(joined(source_texts(rule, page)), c.texts) << c.expression;
  }
}

// A list rule picks the chapters; each row's name and address come from
// rules read on its element, and a leading '-' turns the list round.
TEST(SourceRule, ListRulesGiveElementsForRowRules) {
  struct Case {
    const char* list;
    const char* rows;  // "name>address" each, joined by '|'
  };
  const Case cases[] = {
      {"id.list@dd", "第三章 归来>3.html|第一章 开始>1.html|第二章 远行>2.html|第三章 归来>3.html"},
      {"id.list@tag.dd[1:]", "第一章 开始>1.html|第二章 远行>2.html|第三章 归来>3.html"},
      {"-id.list@tag.dd[1:]", "第三章 归来>3.html|第二章 远行>2.html|第一章 开始>1.html"},
      {"//dl/dd[position]", ""},
      {"@css:dd:not(:first-of-type)", "第一章 开始>1.html|第二章 远行>2.html|第三章 归来>3.html"},
      {"class.nothing||id.list@tag.dd.0", "第三章 归来>3.html"},
  };
  SourceRule name, address;
  SourceRuleError error;
  ASSERT_TRUE(parse_source_rule("tag.a@text", SourceRuleUse::kText, &name, &error));
  ASSERT_TRUE(parse_source_rule("a@href", SourceRuleUse::kText, &address, &error));
  const SourcePage page(kPage);
  for (const Case& c : cases) {
    SourceRule list;
    if (!parse_source_rule(c.list, SourceRuleUse::kList, &list, &error)) {
      EXPECT_STREQ(c.rows, "") << c.list << ": " << error.message;
      continue;
    }
    std::vector<std::string> rows;
    for (const GumboNode* element : select_source_elements(list, page)) {
      rows.push_back(source_text(name, page, element) + ">" + source_text(address, page, element));
    }
    EXPECT_EQ(joined(rows), c.rows) << c.list;
  }
}

TEST(SourceRule, RefusesWhatTheSubsetLacksWithItsKind) {
  using Kind = SourceRuleError::Kind;
  struct Case {
    const char* expression;
    Kind kind;
  };
  const Case cases[] = {
      {"@js:result.trim()", Kind::kScript},
      {"tag.a@text<js>result</js>", Kind::kScript},
      {"id.content@html@js:result.replace(/x/g, '')", Kind::kScript},
      {"{{baseUrl}}/list.html", Kind::kScript},
      {"$.data.list", Kind::kJsonPath},
      {"@json:$.name", Kind::kJsonPath},
      {"tag.a@text##(unclosed", Kind::kPattern},
      {"@css:a[@text", Kind::kUnsupported},
      {"//a[position()>1]/@href", Kind::kUnsupported},
      {"tag.a!x@text", Kind::kUnsupported},
      {":<a href=\"([^\"]+)\">##$1", Kind::kUnsupported},
      {"tag.a@text&&tag.b@text||tag.c@text", Kind::kUnsupported},
      {"tag.a@text%%tag.b@text", Kind::kUnsupported},
      {"@put:{bid:\"tag.a@href\"}tag.b@text", Kind::kUnsupported},
      {"tag.a@", Kind::kUnsupported},
  };
  for (const Case& c : cases) {
    SourceRule rule;
    SourceRuleError error;
    EXPECT_FALSE(parse_source_rule(c.expression, SourceRuleUse::kText, &rule, &error))
        << c.expression;
    EXPECT_EQ(error.kind, c.kind) << c.expression << ": " << error.message;
    EXPECT_FALSE(error.message.empty()) << c.expression;
  }
}

// Every walk is a loop over a stack, and one rule's walks are bounded: on a
// page nested deep, steps from nested contexts would otherwise walk the same
// elements again for each (a billion times here), so the rule ends with
// what it found while its budget lasted.
TEST(SourceRule, DeepPagesCostBoundedWork) {
  const std::pair<int, const char*> cases[] = {
      {100000, "tag.div.-1@tag.a@href"},
      {1500, "tag.div@tag.div@tag.div@tag.a@href"},
      {1500, "//div//div//div//a/@href"},
  };
  for (const auto& [depth, expression] : cases) {
    SourceRule rule;
    SourceRuleError error;
    ASSERT_TRUE(parse_source_rule(expression, SourceRuleUse::kText, &rule, &error)) << expression;
    std::string html;
    for (int k = 0; k < depth; ++k) html += "<div>";
    const SourcePage page(html + "<a href=\"x\">x</a>");
    const auto started = std::chrono::steady_clock::now();
    source_texts(rule, page);
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5)) << expression;
  }
}

}  // namespace
