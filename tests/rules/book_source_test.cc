// Importing files of shared book sources: what a usable source becomes, why
// the others are skipped, and that no bad source or file stops the rest.
#include "rules/book_source.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "demo_site/other_layout.h"
#include "rules/book_source_reader.h"
#include "test_util.h"

namespace {

// One usable source and one of each kind the importer skips.
constexpr const char* kMixed = R"([
  {"bookSourceName": "墨舟书屋", "bookSourceUrl": "https://book.mozhou.example/",
   "bookSourceType": 0, "weight": 5, "searchUrl": "/s?q={{key}}",
   "header": "{\"User-Agent\": \"Reader/1.0\", \"Referer\": \"https://book.mozhou.example/\"}",
   "concurrentRate": "5/1000",
   "ruleBookInfo": {"name": "tag.h1@text", "tocUrl": "text.完整目录@href", "kind": "tag.b@text"},
   "ruleToc": {"chapterList": "-id.list@tag.dd", "chapterName": "tag.a@text",
               "chapterUrl": "tag.a@href", "nextTocUrl": "text.下一页@href", "isVip": ""},
   "ruleContent": {"content": "id.content@textNodes", "nextContentUrl": "text.下一页@href",
                   "replaceRegex": "##广告.*"}},
  {"bookSourceName": "脚本", "bookSourceUrl": "https://a.mozhou.example",
   "ruleToc": {"chapterList": "@js:result"}, "ruleContent": {"content": "id.c@text"}},
  {"bookSourceName": "接口", "bookSourceUrl": "https://b.mozhou.example",
   "ruleToc": {"chapterList": "$.data[*]"}, "ruleContent": {"content": "$.text"}},
  {"bookSourceName": "登录", "bookSourceUrl": "https://c.mozhou.example", "loginUrl": "/login",
   "ruleToc": {"chapterList": "tag.dd"}, "ruleContent": {"content": "id.c@text"}},
  {"bookSourceName": "网页", "bookSourceUrl": "https://d.mozhou.example",
   "ruleToc": {"chapterList": "tag.dd", "chapterUrl": "tag.a@href,{\"webView\":true}"},
   "ruleContent": {"content": "id.c@text"}},
  {"bookSourceName": "有声", "bookSourceUrl": "https://e.mozhou.example", "bookSourceType": 1},
  {"bookSourceName": "只搜索", "bookSourceUrl": "https://f.mozhou.example",
   "ruleSearch": {"bookList": "tag.li"}},
  {"bookSourceName": "坏正则", "bookSourceUrl": "https://g.mozhou.example",
   "ruleToc": {"chapterList": "tag.dd"}, "ruleContent": {"content": "id.c@text##(广告"}},
  {"bookSourceName": "坏选择器", "bookSourceUrl": "https://h.mozhou.example",
   "ruleToc": {"chapterList": "@css:dd[["}, "ruleContent": {"content": "id.c@text"}},
  {"bookSourceName": "重复", "bookSourceUrl": "http://book.mozhou.example:8080/x",
   "ruleToc": {"chapterList": "tag.dd"}, "ruleContent": {"content": "id.c@text"}},
  {"bookSourceName": "无网址", "bookSourceUrl": "",
   "ruleToc": {"chapterList": "tag.dd"}, "ruleContent": {"content": "id.c@text"}},
  {"bookSourceName": "坏头", "bookSourceUrl": "https://i.mozhou.example", "header": "[1]",
   "ruleToc": {"chapterList": "tag.dd"}, "ruleContent": {"content": "id.c@text"}},
  42
])";

// Of the thirteen items in kMixed, only the first is imported; every other item, including the
// bare number, lands under one named reason.
TEST(BookSource, ImportsTheUsableSourceAndGroupsTheReasonsForTheRest) {
  const BookSourceImport import = import_book_sources(kMixed, "mixed.json", ".");
  // Printing report() on failure shows every skip reason at once.
  ASSERT_EQ(import.sources.size(), 1u) << import.report();
  const BookSource& source = import.sources[0];
  EXPECT_EQ(source.name, "墨舟书屋");
  // Only the host is kept from bookSourceUrl: the scheme, the path and the trailing slash are
  // dropped.
  EXPECT_EQ(source.site.hosts, std::vector<std::string>{"book.mozhou.example"});
  EXPECT_EQ(source.site.source, "mixed.json");
  // The header object's JSON text becomes "Name: value" lines in name order, not file order:
  // Referer comes before User-Agent.
  EXPECT_EQ(source.site.headers, (std::vector<std::string>{"Referer: https://book.mozhou.example/",
                                                           "User-Agent: Reader/1.0"}));
  // The rate "5/1000" comes out as 5.0 requests per second.
  EXPECT_DOUBLE_EQ(source.requests_per_second, 5.0);
  EXPECT_TRUE(source.rules.chapter_list.reverse);
  EXPECT_FALSE(source.rules.next_toc_url.empty());
  EXPECT_FALSE(source.rules.replace_regex.empty());
  // The "##" pattern removes from the marker to the end of its line but leaves the newline, so
  // "正文\n广告：来点击" gives "正文\n".
  EXPECT_EQ(apply_source_replacement(source.rules.replace_regex, "正文\n广告：来点击"), "正文\n");

  // Each reason maps to its skipped entries in item order; an entry may name only the source or
  // add the field and the detail.
  const std::map<std::string, std::vector<std::string>> expected = {
      {"a script (@js:, <js>, {{...}})", {"脚本: ruleToc.chapterList: a script"}},
      {"JSONPath ($. or @json:)", {"接口: ruleToc.chapterList: JSONPath"}},
      {"a login", {"登录"}},
      {"webView", {"网页: ruleToc.chapterUrl"}},
      {"not a text source", {"有声"}},
      {"search only (no chapter list or content rule)", {"只搜索"}},
      {"a rule outside the supported subset",
       {"坏选择器: ruleToc.chapterList: selector 'dd[[' is outside the CSS subset"}},
      {"no usable bookSourceUrl", {"无网址: ''"}},
      {"a header that is not an object of texts", {"坏头"}},
      {"not a source object", {"mixed.json: item 12"}},
      {"duplicate host", {"重复 (book.mozhou.example: '墨舟书屋' kept, the first one)"}},
  };
  // Only the listed reasons are checked; the pattern reason is handled apart below because its
  // text ends with the regex library's own message.
  for (const auto& [reason, names] : expected) {
    const auto found = import.skipped.find(reason);
    ASSERT_NE(found, import.skipped.end()) << reason << "\n" << import.report();
    EXPECT_EQ(found->second, names) << reason;
  }
  // Only the start is compared, through rfind at position 0, since the message after it comes from
  // the regex engine.
  ASSERT_EQ(import.skipped.count("a pattern that does not compile"), 1u) << import.report();
  EXPECT_EQ(import.skipped.at("a pattern that does not compile")[0].rfind(
                "坏正则: ruleContent.content: pattern '(广告' does not compile", 0),
            0u);
  // 12 is every item but the first: the eleven reasons above plus the one pattern that does not
  // compile.
  EXPECT_EQ(import.skipped_count(), 12u);

  // Unused fields are gathered per file and sorted, across skipped items too: ruleSearch comes
  // only from the skipped search-only source, while the empty isVip is not listed.
  EXPECT_EQ(import.ignored_fields.at("mixed.json"),
            (std::set<std::string>{"ruleBookInfo.kind", "ruleSearch", "searchUrl", "weight"}));
  const std::string report = import.report();
  // The report opens with a summary line giving the imported and skipped counts, followed by the
  // details.
  EXPECT_EQ(report.rfind("导入 1 个书源，跳过 12 个\n", 0), 0u) << report;
  EXPECT_NE(
      report.find("mixed.json: fields not used: ruleBookInfo.kind ruleSearch searchUrl weight"),
      std::string::npos)
      << report;
}

// A file may hold one source object, a list of sources, or a sourceUrls list naming other files;
// each form must import.
TEST(BookSource, ReadsEveryLayoutOfAFile) {
  TempDir dir;
  const std::string source =
      R"({"bookSourceName": "%s", "bookSourceUrl": "https://%s.mozhou.example",
          "ruleToc": {"chapterList": "tag.dd"}, "ruleContent": {"content": "id.c@text"}})";
  // Fills both "%s" slots, the name and the host label, by replacing the first one twice.
  auto named = [&](const std::string& name) {
    std::string text = source;
    text.replace(text.find("%s"), 2, name);
    text.replace(text.find("%s"), 2, name);
    return text;
  };
  // Older files hold each rule section as JSON text.
  const std::string old_style =
      R"({"bookSourceName": "old", "bookSourceUrl": "https://old.mozhou.example",
          "ruleToc": "{\"chapterList\": \"tag.dd\"}", "ruleContent": "{\"content\": \"id.c@text\"}"})";
  write_file(dir.file("one.json"), named("one"));
  write_file(dir.file("list.json"), "[" + named("two") + "," + old_style + "]");
  std::filesystem::create_directory(dir.file("sub"));
  // A sourceUrls file reached through another is not followed, so "one" is not imported a second
  // time.
  write_file(dir.file("sub/nested.json"), R"({"sourceUrls": ["../one.json"]})");
  // The list mixes a relative path, an absolute path, a URL, a missing file and the nested list;
  // relative paths resolve from the listing file's folder.
  write_file(dir.file("urls.json"),
             R"({"sourceUrls": ["one.json", ")" + dir.file("list.json") +
                 R"(", "https://book.mozhou.example/s.json", "missing.json", "sub/nested.json"]})");

  const BookSourceImport single = import_book_source_file(dir.file("one.json"));
  ASSERT_EQ(single.sources.size(), 1u) << single.report();
  EXPECT_EQ(single.sources[0].site.hosts[0], "one.mozhou.example");

  const BookSourceImport listed = import_book_source_file(dir.file("urls.json"));
  std::vector<std::string> names;
  for (const BookSource& s : listed.sources) names.push_back(s.name);
  // Sources come in list order, and the old-style item with string rule sections imports like the
  // others.
  EXPECT_EQ(names, (std::vector<std::string>{"one", "two", "old"})) << listed.report();
  const std::string report = listed.report();
  EXPECT_NE(report.find("'https://book.mozhou.example/s.json' is not a local file"),
            std::string::npos)
      << report;
  EXPECT_NE(report.find("missing.json: cannot be read"), std::string::npos) << report;
  EXPECT_NE(report.find("nested.json: a sourceUrls list here is not followed"), std::string::npos)
      << report;
}

TEST(BookSource, BadFilesAreRefusedWithTheirLine) {
  TempDir dir;
  // The JSON breaks off mid-object, so the whole file is refused and no source is taken from it.
  write_file(dir.file("broken.json"), R"([{"bookSourceUrl": "https://a.mozhou.example",)");
  const BookSourceImport broken = import_book_source_file(dir.file("broken.json"));
  EXPECT_TRUE(broken.sources.empty());
  EXPECT_NE(broken.report().find("broken.json: not valid JSON at byte"), std::string::npos)
      << broken.report();

  // Over 50 MB: refused by its size, never read.
  const std::string huge = dir.file("huge.json");
  write_file(huge, "[");
  // resize_file grows the file to one byte past 50 MB without writing the data, so only the size
  // check can refuse it.
  std::filesystem::resize_file(huge, 50ull * 1024 * 1024 + 1);
  const BookSourceImport refused = import_book_source_file(huge);
  EXPECT_NE(refused.report().find("huge.json: over 50 MB, not read"), std::string::npos)
      << refused.report();
  // A refused file counts as neither imported nor skipped.
  EXPECT_EQ(refused.report().rfind("导入 0 个书源，跳过 0 个\n", 0), 0u);
}

// book_source_host lowercases the host and drops the scheme, userinfo, port, path, query, fragment
// and a ",{...}" options tail. It gives an empty result for no host, a single-label name or an
// underscore.
TEST(BookSource, HostOfTheSourceAddress) {
  const std::pair<const char*, const char*> cases[] = {
      {"https://www.mozhou.example", "www.mozhou.example"},
      {"http://Book.Mozhou.Example:8080/path?q#frag", "book.mozhou.example"},
      {"https://read.mozhou.example#🎃", "read.mozhou.example"},
      {"read.mozhou.example/book", "read.mozhou.example"},
      {"https://user@book.mozhou.example/", "book.mozhou.example"},
      {"https://book.mozhou.example,{\"charset\":\"gbk\"}", "book.mozhou.example"},
      {"", ""},
      {"https://", ""},
      {"localhost", ""},
      {"https://bad_host.mozhou.example", ""},
  };
  for (const auto& [url, host] : cases) EXPECT_EQ(book_source_host(url), host) << url;
}

// A source written for the demo site's other layout reads its every chapter
// row and the chapter's exact paragraphs.
TEST(BookSource, SourceForTheOtherLayoutReadsTheExactBook) {
  // A source in the shared format, read against pages built for the other layout.
  const BookSourceImport import = import_book_sources(R"({
      "bookSourceName": "青竹", "bookSourceUrl": "http://127.0.0.1",
      "ruleBookInfo": {"name": "id.info@tag.h1@text", "author": "id.info@tag.p@text##作者："},
      "ruleToc": {"chapterList": "id.list@dd", "chapterName": "a@text", "chapterUrl": "a@href"},
      "ruleContent": {"content": "id.content@textNodes", "replaceRegex": "##请记住本书.*\\n?"}})",
                                                      "other.json", ".");
  ASSERT_EQ(import.sources.size(), 1u) << import.report();
  const BookSourceRules& rules = import.sources[0].rules;
  // Builds a generated book with 12 chapters, which the catalogue must list as 12 rows.
  const GeneratedBook book(12, 3);

  const SourcePage catalogue(other_layout_catalogue_page(book, "127.0.0.1:8080"));
  EXPECT_EQ(source_text(rules.name, catalogue), book.title());
  // The "##" part of the author rule strips the label text from the front of the paragraph.
  EXPECT_EQ(source_text(rules.author, catalogue), "雨巷");
  const std::vector<const GumboNode*> rows = select_source_elements(rules.chapter_list, catalogue);
  ASSERT_EQ(rows.size(), 12u);
  for (int chapter = 1; chapter <= 12; ++chapter) {
    const GumboNode* row = rows[static_cast<size_t>(chapter - 1)];
    EXPECT_EQ(source_text(rules.chapter_name, catalogue, row), book.chapter_title(chapter));
    EXPECT_EQ(source_text(rules.chapter_url, catalogue, row),
              "//127.0.0.1:8080" + book.chapter_path(chapter));

    const SourcePage page(other_layout_chapter_page(book, chapter));
    std::string expected;
    for (const std::string& paragraph : book.chapter_text(chapter).paragraphs) {
      // Each paragraph is indented with two ideographic spaces and joined with "\n", with no final
      // newline; the replaceRegex removes the site's reminder line together with its newline.
      expected += (expected.empty() ? "" : "\n") + ("　　" + paragraph);
    }
    EXPECT_EQ(apply_source_replacement(rules.replace_regex, source_text(rules.content, page)),
              expected)
        << chapter;
  }
}

}  // namespace
