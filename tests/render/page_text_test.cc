/*
 * Checks that html_to_text and utf8_html_to_text turn a page into the text a browser shows. The
 * fixture test compares each html_cases page, converted to the ANSI code page, against its .txt
 * with LF turned into CRLF. The other tests compare the UTF-8 entry point with rendering the
 * page's GBK form, fix how each UTF-8 byte sequence comes back from GBK, check that head style and
 * script text is dropped without changing the body, and hold hostile pages to fixed outputs within
 * three seconds each.
 */
#include "render/page_text.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "test_util.h"
#include "text/code_page_test_pieces.h"
#include "text/conversions.h"

namespace {

// Each html_cases/NAME.html (UTF-8) renders to html_cases/NAME.txt: the text
// a browser shows, written with LF line ends and one final LF that is not
// part of the text.
TEST(HtmlToText, RendersLikeABrowser) {
  // Counts the .html files found, so the final check fails when the folder holds none.
  int cases = 0;
  for (const auto& entry : std::filesystem::directory_iterator(NOVEL_HTML_CASES_DIR)) {
    if (entry.path().extension() != ".html") continue;
    ++cases;
    std::filesystem::path expected_path = entry.path();
    expected_path.replace_extension(".txt");
    std::string expected = read_file(expected_path);
    // Only the one final LF is dropped, so a file ending in two LFs still expects one line end.
    if (!expected.empty() && expected.back() == '\n') expected.pop_back();
    // The renderer ends lines with CRLF, so each LF gets a CR before it: "a\nb" becomes "a\r\nb".
    std::string expected_crlf;
    for (const char c : expected) {
      if (c == '\n') expected_crlf += '\r';
      expected_crlf += c;
    }
    // html_to_text takes the page in the ANSI code page, so the UTF-8 fixture is converted first.
    std::string page = utf8_to_ansi(read_file(entry.path()));
    const std::string text = html_to_text(page);
    EXPECT_EQ(text, utf8_to_ansi(expected_crlf)) << entry.path().filename();
    // html_to_text also writes its result back into its argument, so page must now equal the
    // returned text.
    EXPECT_EQ(page, text) << "the caller's text is replaced";
    // The UTF-8 entry point, given the raw file bytes, must match the ANSI route exactly.
    EXPECT_EQ(utf8_html_to_text(read_file(entry.path())), text) << entry.path().filename();
  }
  EXPECT_GT(cases, 0);
}

// The UTF-8 page must render as its GBK text does, whatever it holds that
// GBK lacks or that is no UTF-8 at all.
TEST(HtmlToText, Utf8PageGivesTheTextOfItsGbkPage) {
  // The pieces mix markup, an entity, spaces, a pre block with CRLF, a table cell, multi-byte
  // sequences both whole and cut short, a lone invalid byte and a NUL byte, so random joins hit
  // the boundaries between them.
  const std::vector<std::string> pieces = {"<p>",
                                           "</p>",
                                           "<br>",
                                           "\xE7\xAB\xA0",
                                           "\xC2\xA0",
                                           "&nbsp;",
                                           "\xE2\x82\xAC",
                                           "\xF0\x9F\x98\x80",
                                           "\xFF",
                                           "\xE7\xAB",
                                           " ",
                                           "<pre> a\r\n",
                                           "</pre>",
                                           "<td>",
                                           "\xE3\x80\x80",
                                           std::string("\0", 1)};
  // A fixed seed makes the 300 pages the same on every run, so a failing round can be replayed
  // from its number.
  uint32_t seed = 5;
  for (int round = 0; round < 300; ++round) {
    const std::string page = mixed_pieces(pieces, seed);
    std::string gbk_page = utf8_to_ansi(page);
    ASSERT_EQ(utf8_html_to_text(page), html_to_text(gbk_page)) << "round " << round;
  }
}

// Each character of the page reaches the renderer as it comes back from
// GBK: what GBK holds unchanged, everything else as "?", byte by byte where
// it is no UTF-8 character.
TEST(HtmlToText, Utf8PageCharactersAsTheyComeBackFromGbk) {
  struct Case {
    const char* name;
    std::string page, text;
  };
  const std::vector<Case> cases = {
      {"character at the very end", "ab\xE7\xAB\xA0", "ab\xD5\xC2"},
      {"character cut short at the end", "\xE7\xAB\xA0\xE7\xAB", "\xD5\xC2??"},
      {"lone lead byte at the end", "\xE7\xAB\xA0\xE7", "\xD5\xC2?"},
      {"invalid byte right after a run", "\xE7\xAB\xA0\xFF\xE8\x8A\x82", "\xD5\xC2?\xBD\xDA"},
      {"character cut short before ASCII", "\xE7\xAB\xA0\xE7\xABxy", "\xD5\xC2??xy"},
      {"three-byte overlong form of a GBK character", "\xE7\xAB\xA0\xE0\x82\xB7\xE8\x8A\x82",
       "\xD5\xC2???\xBD\xDA"},
      {"surrogate", "\xE7\xAB\xA0\xED\xA0\x80\xE8\x8A\x82", "\xD5\xC2???\xBD\xDA"},
      {"character GBK lacks between two it holds", "\xE7\xAB\xA0\xE0\xB8\x81\xE8\x8A\x82",
       "\xD5\xC2?\xBD\xDA"},
      {"character outside the BMP whose low bits are a GBK one", "\xE7\xAB\xA0\xF0\xA4\xB8\x80",
       "\xD5\xC2?"},
      {"two-byte character GBK holds", "\xE7\xAB\xA0\xC2\xB7\xE8\x8A\x82",
       "\xD5\xC2\xA1\xA4\xBD\xDA"},
      {"zero byte ends the page", std::string("\xE7\xAB\xA0\0\xE8\x8A\x82", 7), "\xD5\xC2"},
  };
  // The cases fix these rules: a well-formed character GBK lacks gives one "?"; each byte of a
  // cut-short, overlong or surrogate sequence gives its own "?"; a stray byte gives one "?"
  // without swallowing the character after it; and a zero byte ends the page.
  for (const auto& c : cases) EXPECT_EQ(utf8_html_to_text(c.page), c.text) << c.name;
}

// Joins times copies of piece; times of zero or less gives an empty string.
std::string repeated(const std::string& piece, int times) {
  std::string text;
  for (int k = 0; k < times; ++k) text += piece;
  return text;
}

// The style and script text of the head is dropped before the parse; the
// body must come out as a full parse gives it.
TEST(HtmlToText, HeadTextDroppedUnseen) {
  struct Case {
    const char* name;
    std::string page, text;
  };
  const std::vector<Case> cases = {
      {"plain head",
       "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>t</title>"
       "<style>p{}</style><script>var a = '<p>';</script></head><body>shown",
       "shown"},
      {"end tag in other case", "<head><style>a</STYLE></head><body>shown<style>b</style>c",
       "shownc"},
      {"script that runs past its first end tag",
       "<head><script><!--<script></script>hidden</script></head><body>shown", "shown"},
      {"end tag without a delimiter is text", "<head><style>a</stylex>b</style>shown", "shown"},
      {"style in svg is markup", "<svg><style><p>shown</style>", "shown"},
      {"quoted > in a head tag", "<meta content=\"a>b\"><style>x</style>shown", "shown"},
  };
  for (const auto& c : cases) {
    // A copy, because html_to_text replaces the text it is given and the case is const.
    std::string page = c.page;
    EXPECT_EQ(html_to_text(page), c.text) << c.name;
  }
}

TEST(HtmlToText, HostilePagesEndQuickly) {
  struct Case {
    const char* name;
    std::string page, text;
  };
  // 4000 lines of "a" joined by CRLF with no final line end, which is what 4000 closed blocks or
  // 4000 list items render to.
  const std::string lines = repeated("a\r\n", 3999) + "a";
  const std::vector<Case> cases = {
      {"nesting within reach", repeated("<div>", 2500) + "x", "x"},
      {"nesting beyond reach", repeated("<div>", 100000) + "x", ""},
      {"unclosed formatting tags", repeated("<b><i>", 20000) + "y", ""},
      {"closed blocks do not add up", repeated("<div><span>a</span></div>", 4000), lines},
      {"siblings that close each other", "<ul>" + repeated("<li>a", 4000), lines},
      {"an end tag does not close past a block", repeated("<span><div>", 4000) + "z", ""},
      {"stray end tags under many open elements",
       repeated("<span>", 2900) + repeated("</x>", 500000) + "z", ""},
      {"a row of many cells", "<table><tr>" + repeated("<td>a", 50000) + "</table>",
       repeated("a\t", 49999) + "a"},
      {"tags inside a script are text", "<script>" + repeated("<div>", 5000) + "</SCRIPT>x", "x"},
      {"over the size cap", std::string(5 * 1024 * 1024, 'a'), ""},
  };
  for (const auto& c : cases) {
    std::string page = c.page;
    const auto started = std::chrono::steady_clock::now();
    // EXPECT_TRUE on == keeps a failure from printing strings that run to megabytes.
    EXPECT_TRUE(html_to_text(page) == c.text) << c.name;
    // Each page must render within three seconds of steady-clock time; the 5 MB case shows that a
    // page over the size cap renders to nothing.
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(3)) << c.name;
  }
}

}  // namespace
