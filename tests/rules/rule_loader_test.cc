/*
 * Checks parse_site_rule and load_site_rules: every key is read, search texts and patterns are
 * turned into the ANSI code page, defaults are restored for absent keys, and each error names the
 * file, the key path and the fault. A failed parse leaves the target rule as it was. A folder load
 * keeps the valid .json rules and reports the rest, and rule_serves_host matches a host or any
 * subdomain of it.
 */
#include "rules/rule_loader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "test_util.h"
#include "text/conversions.h"

namespace {

TEST(RuleLoader, ReadsEveryKey) {
  const char* json = R"({
    "hosts": ["example.com", "m.example.org"],
    "link_pattern": "<a href=\"/book/1/(\\d+).html\">[^<]*</a>",
    "address_pattern": "/book/1/\\d+\\.html",
    "content": "div#content",
    "cut": [["请记住本书首发域名", "。"]],
    "remove_lines": ["^广告"],
    "replace": [["&nbsp;", " "], ["笔趣", ""]],
    "headers": ["User-Agent: Reader/1.0", "Referer: https://example.com/"]
  })";
  SiteRule rule;
  std::string error;
  ASSERT_TRUE(parse_site_rule(json, "example.json", &rule, &error)) << error;
  EXPECT_EQ(rule.source, "example.json");
  EXPECT_EQ(rule.hosts, (std::vector<std::string>{"example.com", "m.example.org"}));
  EXPECT_EQ(rule.address_pattern, "/book/1/\\d+\\.html");
  // "div#content" parses into one selector with one compound holding two simples, the tag and then
  // the id.
  ASSERT_EQ(rule.content.selectors.size(), 1u);
  ASSERT_EQ(rule.content.selectors[0].compounds.size(), 1u);
  const std::vector<CssSimpleSelector>& simples = rule.content.selectors[0].compounds[0].simples;
  ASSERT_EQ(simples.size(), 2u);
  EXPECT_EQ(simples[1].kind, CssSimpleSelector::Kind::kId);
  EXPECT_EQ(simples[1].name, "content");
  ASSERT_EQ(rule.cut.size(), 1u);
  // Cut, remove_lines and replace texts are stored in the ANSI code page, so they match rendered
  // text byte for byte.
  EXPECT_EQ(rule.cut[0].first, utf8_to_ansi("请记住本书首发域名"));
  EXPECT_EQ(rule.remove_lines, (std::vector<std::string>{utf8_to_ansi("^广告")}));
  ASSERT_EQ(rule.replace.size(), 2u);
  EXPECT_EQ(rule.replace[1].from, utf8_to_ansi("笔趣"));
  // Headers are joined with CRLF, with none after the last one.
  EXPECT_EQ(rule_header_text(rule), "User-Agent: Reader/1.0\r\nReferer: https://example.com/");
}

TEST(RuleLoader, ReadsTheCatalogueAndChapterPageKeys) {
  const char* json = R"({
    "toc": "#list dd a",
    "toc_attr": "value",
    "toc_reverse": true,
    "toc_next": "a.next",
    "toc_url": "#more a",
    "next_page": "#pager a.next",
    "title": "div.bookname h1",
    "blocked_text": ["访问太频繁", "^请稍后"]
  })";
  SiteRule rule;
  std::string error;
  ASSERT_TRUE(parse_site_rule(json, "m.json", &rule, &error)) << error;
  EXPECT_EQ(rule.toc.text, "#list dd a");
  ASSERT_EQ(rule.toc.parsed.selectors.size(), 1u);
  EXPECT_EQ(rule.toc.parsed.selectors[0].compounds.size(), 3u);
  EXPECT_EQ(rule.toc_attribute, "value");
  EXPECT_TRUE(rule.toc_reverse);
  const RuleSelector* selectors[] = {&rule.toc_next, &rule.toc_url, &rule.next_page, &rule.title};
  const char* texts[] = {"a.next", "#more a", "#pager a.next", "div.bookname h1"};
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(selectors[i]->text, texts[i]);
    EXPECT_FALSE(selectors[i]->parsed.empty()) << texts[i];
  }
  EXPECT_EQ(rule.blocked_text,
            (std::vector<std::string>{utf8_to_ansi("访问太频繁"), utf8_to_ansi("^请稍后")}));

  // Parsing "{}" into the same rule resets toc and gives toc_attr its default "href" and
  // toc_reverse false.
  ASSERT_TRUE(parse_site_rule("{}", "plain.json", &rule, &error)) << error;
  EXPECT_TRUE(rule.toc.empty());
  EXPECT_EQ(rule.toc_attribute, "href");
  EXPECT_FALSE(rule.toc_reverse);
}

// An absent cut takes the built-in pairs, while an explicit empty list means no cut at all.
TEST(RuleLoader, AbsentCutMeansTheBuiltInPairsAndAnEmptyListNone) {
  SiteRule rule;
  std::string error;
  ASSERT_TRUE(parse_site_rule(R"({"hosts": ["a.example"]})", "a", &rule, &error)) << error;
  EXPECT_EQ(rule.cut.size(), built_in_site_rule().cut.size());
  ASSERT_TRUE(parse_site_rule(R"({"cut": []})", "a", &rule, &error)) << error;
  EXPECT_TRUE(rule.cut.empty());
}

TEST(RuleLoader, NamesTheFileKeyAndPositionOfWhatIsWrong) {
  struct Case {
    const char* json;
    const char* message_start;
  };
  // Messages start "file: key 'path': ", with list indexes in brackets; toc excludes link_pattern
  // and address_pattern, and the last case is a number far beyond double range.
  const Case cases[] = {
      {R"({"host": ["a"]})", "bad.json: key 'host': unknown key"},
      {R"({"hosts": "a"})", "bad.json: key 'hosts': a list is needed"},
      {R"({"hosts": ["a/b"]})", "bad.json: key 'hosts[0]': a host name"},
      {R"({"link_pattern": "(unclosed"})", "bad.json: key 'link_pattern': "},
      {R"({"remove_lines": ["ok", "[a-"]})", "bad.json: key 'remove_lines[1]': "},
      {R"({"content": "div >> p"})",
       "bad.json: key 'content': unsupported selector syntax near '>' at position 5"},
      // The page's renderer could not use it: the whole page would be taken.
      {R"({"content": ".2col"})",
       "bad.json: key 'content': unsupported selector syntax near '2' at position 1"},
      {R"({"toc": "#list dd a", "link_pattern": "<a[^>]*>"})",
       "bad.json: key 'toc': cannot be used together with 'link_pattern'"},
      {R"({"address_pattern": "\\d+", "toc": "dd a"})",
       "bad.json: key 'toc': cannot be used together with 'address_pattern'"},
      {R"({"toc": "#list >> a"})", "bad.json: key 'toc': unsupported selector syntax"},
      {R"({"title": 1})", "bad.json: key 'title': a text is needed"},
      {R"({"next_page": "#"})", "bad.json: key 'next_page': "},
      {R"({"toc_attr": ""})", "bad.json: key 'toc_attr': an attribute name"},
      {R"({"toc_attr": "href x"})", "bad.json: key 'toc_attr': an attribute name"},
      {R"({"toc_reverse": "yes"})", "bad.json: key 'toc_reverse': true or false is needed"},
      {R"({"blocked_text": "slow"})", "bad.json: key 'blocked_text': a list is needed"},
      {R"({"blocked_text": ["(x"]})", "bad.json: key 'blocked_text[0]': "},
      {R"({"cut": [["only one"]]})", "bad.json: key 'cut[0]': a pair [first, second] is needed"},
      {R"({"cut": [["", "x"]]})",
       "bad.json: key 'cut[0][0]': the first text of a pair must not be empty"},
      {R"({"replace": [[1, "x"]]})", "bad.json: key 'replace[0][0]': a text is needed"},
      {R"({"headers": ["User-Agent Reader"]})",
       "bad.json: key 'headers[0]': a \"Name: value\" line is needed"},
      {"{\"headers\": [\"X-A: 1\\r\\nX-B: 2\"]}", "bad.json: key 'headers[0]'"},
      {R"(["hosts"])", "bad.json: key '': the file must hold one JSON object"},
      {R"({"hosts": ["a"],})", "bad.json: not valid JSON at byte 17"},
      {"444444544444444444444444444444E44444", "bad.json: not usable JSON"},
  };
  for (const Case& c : cases) {
    SiteRule rule;
    rule.source = "untouched";
    std::string error;
    EXPECT_FALSE(parse_site_rule(c.json, "bad.json", &rule, &error)) << c.json;
    EXPECT_EQ(error.rfind(c.message_start, 0), 0u) << c.json << "\n" << error;
    // The parse works apart from the target, so on failure even source keeps its earlier value.
    EXPECT_EQ(rule.source, "untouched") << "a bad rule is never applied half: " << c.json;
  }
}

TEST(RuleLoader, LoadsTheFolderAndPicksARuleByHostSuffix) {
  const TempDir folder("rules_test");
  auto write = [&](const char* name, const char* text) { write_file(folder.file(name), text); };
  write("a.json", R"({"hosts": ["example.com"], "content": "#content"})");
  write("b.json", R"({"hosts": ["other.example"], "oops": 1})");
  write("c.json", R"({"content": "#text"})");
  // notes.txt is neither loaded nor reported, so only .json files count.
  write("notes.txt", "not a rule");

  std::vector<std::string> errors;
  const std::vector<SiteRule> rules = load_site_rules(folder.path(), &errors);
  ASSERT_EQ(rules.size(), 1u);
  // b.json fails on an unknown key and c.json on the missing hosts; the test expects the errors in
  // file-name order.
  ASSERT_EQ(errors.size(), 2u);
  EXPECT_NE(errors[0].find("b.json: key 'oops'"), std::string::npos);
  EXPECT_NE(errors[1].find("c.json: key 'hosts'"), std::string::npos);

  struct Case {
    const char* host;
    bool served;
  };
  // A host matches when it equals a listed host or ends with "." plus it, ignoring case and port;
  // "badexample.com", "example.com.evil" and the empty host do not.
  const Case cases[] = {{"example.com", true},        {"www.example.com", true},
                        {"M.Example.COM:8080", true}, {"badexample.com", false},
                        {"example.com.evil", false},  {"", false}};
  for (const Case& c : cases) {
    EXPECT_EQ(rule_serves_host(rules[0], c.host), c.served) << c.host;
  }

  // A folder that does not exist gives no rules.
  EXPECT_TRUE(load_site_rules(folder.file("missing"), &errors).empty());
}

}  // namespace
