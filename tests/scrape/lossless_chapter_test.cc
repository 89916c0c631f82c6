/*
 * Checks that clean_chapter_page_both gives the same GBK row as clean_chapter_page, and adds
 * Unicode text only when GBK would lose characters. The Unicode text comes from
 * clean_rendered_unicode over the rendered HTML with the built-in site rule, and it must become
 * the row when converted to GBK. Pages come from a generated book, from the renderer's HTML cases
 * both raw and wrapped, and from pages built around the header and footer markers.
 */
#include "scrape/lossless_chapter.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "render/html_renderer.h"
#include "scrape/chapter_job.h"
#include "scrape/scrape_fixture.h"
#include "test_util.h"

namespace {

// Text that the cleaning cuts above and below a chapter; none of it appears in the cleaned results
// the last test expects.
const std::string kHeader = "<div>墨舟女生网</div><div>加入书架后可以在个人中心书架里查看</div>";
const std::string kFooter = "<div><a>举报</a></div><div>阅读指南</div>";

std::string page_of(const std::string& content) {
  return "<html><body>" + kHeader + content + kFooter + "</body></html>";
}

// Pages whose characters GBK holds: the demo book's, the renderer's own
// cases, and pages built to find where two cleanings could part.
std::vector<std::pair<std::string, std::string>> gbk_pages() {
  std::vector<std::pair<std::string, std::string>> pages;
  const GeneratedBook book(60, 11);
  for (int chapter = 1; chapter <= book.chapter_count(); ++chapter) {
    pages.emplace_back("demo " + std::to_string(chapter), book.chapter_page(chapter));
  }
  // Only .html files are read, and each counts twice: as it is and inside the markers.
  for (const auto& entry : std::filesystem::directory_iterator(NOVEL_HTML_CASES_DIR)) {
    if (entry.path().extension() != ".html") continue;
    const std::string bytes = read_file(entry.path());
    pages.emplace_back(entry.path().filename().string(), bytes);
    pages.emplace_back("wrapped " + entry.path().filename().string(), page_of(bytes));
  }
  // The built pages aim at edges: no-break spaces as lines and as indent, a missing marker, ASCII
  // next to a marker, text outside the cut spans, line breaks alone, and an empty page.
  const std::vector<std::pair<std::string, std::string>> built = {
      {"no-break space lines", page_of("<p>甲</p><p>&nbsp;&nbsp;</p><p> \xC2\xA0 </p><p>乙</p>")},
      {"no-break space indent", page_of("<p>&nbsp;&nbsp;甲</p>\xC2\xA0<br><br>乙")},
      {"no header marker", "<p>甲</p>" + kFooter},
      {"no second footer marker", page_of("<p>甲</p>") + "<p>举报</p><p>乙</p>"},
      {"ASCII markers in other case", "<p>A举报b</p>"},
      {"text around the spans", "<p>前</p>" + page_of("<pre>\n\n甲\n \n\n乙</pre>") + "<p>后</p>"},
      {"only line breaks", page_of("<br><br><br>")},
      {"empty", ""},
  };
  pages.insert(pages.end(), built.begin(), built.end());
  return pages;
}

TEST(CleanChapterPageBoth, UnicodeTextIsTheRowInGbkAndTheRowIsUnchanged) {
  for (const auto& [name, page] : gbk_pages()) {
    const std::string row = clean_chapter_page(page);
    const std::string unicode =
        clean_rendered_unicode(render_html_text(page), built_in_site_rule());
    EXPECT_EQ(utf8_to_ansi(unicode), row) << name;
    const CleanedChapter both = clean_chapter_page_both(page);
    EXPECT_EQ(both.text, row) << name;
    // An empty unicode field means the row holds everything, so the row converted to UTF-8 must
    // then equal the Unicode text.
    EXPECT_EQ(both.unicode.empty() ? ansi_to_utf8(both.text) : both.unicode, unicode) << name;
  }
}

TEST(CleanRenderedUnicode, CutsEachSpanOfTheRulesCutList) {
  SiteRule rule;
  // With no cut list the brackets stay, the leading line break is dropped, and one line break
  // closes the text.
  EXPECT_EQ(clean_rendered_unicode("\r\n甲[x]乙\r\n", rule), "甲[x]乙\r\n");
  // The cut markers are given in GBK, yet 《Y》 is still cut from the UTF-8 text, and the emoji
  // outside any span stays.
  rule.cut = {{"[", "]"}, {gbk("《"), gbk("》")}};
  EXPECT_EQ(clean_rendered_unicode("甲[x]乙《Y》丙😀", rule), "甲乙丙😀\r\n");
}

TEST(CleanChapterPageBoth, KeepsWhatGbkLosesBesideTheSameRow) {
  struct Case {
    const char* name;
    std::string page;
    std::string unicode;  // empty: the row holds it all
  };
  const std::vector<Case> cases = {
      {"emoji in the page", page_of("<p>甲😀</p>"), "\r\n甲😀\r\n\r\n"},
      {"emoji by reference", page_of("<p>&#x1F600;乙</p>"), "\r\n😀乙\r\n\r\n"},
      {"euro sign and rare character", page_of("<p>€龦</p>"), "\r\n€龦\r\n\r\n"},
      {"no-break space kept", page_of("<p>&nbsp;甲</p>"), "\r\n\xC2\xA0甲\r\n\r\n"},
      {"emoji only in a cut span",
       "<div>墨舟女生网😀</div><div>可以在个人中心书架里查看</div><p>丙</p>" + kFooter, ""},
      {"nothing GBK lacks", page_of("<p>丁</p>"), ""},
  };
  // The first four pages hold characters the row loses, so the Unicode field carries them; in the
  // last two nothing kept is lost, so the field stays empty.
  for (const Case& c : cases) {
    const CleanedChapter both = clean_chapter_page_both(c.page);
    EXPECT_EQ(both.text, clean_chapter_page(c.page)) << c.name;
    EXPECT_EQ(both.unicode, c.unicode) << c.name;
  }
}

}  // namespace
