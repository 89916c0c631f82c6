/*
 * Checks the CSS layer the renderer uses. parse_css_selectors turns text into a selector list or
 * rejects it. css_media_matches and css_supports settle conditions against one fixed screen, and
 * first_css_match finds the first element a list names in a gumbo tree. The last test goes through
 * render_html_text, where a sheet that is too large or too costly to match leaves the page with
 * none of its CSS.
 */
#include <gtest/gtest.h>
#include <gumbo.h>

#include <clocale>
#include <string>

#include "render/css_conditions.h"
#include "render/css_matcher.h"
#include "render/css_selector.h"
#include "render/html_renderer.h"

namespace {

constexpr uint32_t kNone = 0xFFFFFFFF;  // an invalid list

// Expected parse of one selector text; specificity packs ids, classes and types one byte each, so
// "#a .b > c + d ~ e", with one id, one class and three types, expects 0x010103.
struct SelectorCase {
  const char* text;
  uint32_t specificity;  // of the first selector; kNone when the list is invalid
};

// :where adds nothing, while :is and :not take their most specific argument, so ".a:not(#b, .c)"
// gives 0x010100. A forgiving :is drops its bad ".a!" argument, yet ":not(.a!)" rejects the whole
// list, as do dangling combinators, unknown pseudo-classes and any namespace prefix but *.
TEST(CssSelectors, ParseWithSpecificityOrAreRejected) {
  const SelectorCase kCases[] = {
      {"div", 0x000001},
      {"#a .b > c + d ~ e", 0x010103},
      {"*|* [href^='http' i]", 0x000100},
      {".a:not(#b, .c)", 0x010100},
      {":where(#a) .b", 0x000100},
      {":is(#a, .b) p", 0x010001},
      {"li:nth-child(2n+1 of .x)", 0x000201},
      {"p:nth-last-of-type( -n + 3 )", 0x000101},
      {"a::before", 0x000002},
      {"p:first-line", 0x000002},
      {":is(.a!, .b)", 0x000100},
      {".\\31 23", 0x000100},
      {"a:hover, b", 0x000101},
      {".a!", kNone},
      {"a[", kNone},
      {"a::-moz-selection", kNone},
      {"p:unknown-state", kNone},
      {"a >", kNone},
      {"> a", kNone},
      {"", kNone},
      {"a,,b", kNone},
      {".5x", kNone},
      {"a:nth-child(x)", kNone},
      {":not(.a!)", kNone},
      {"svg|rect", kNone},
  };
  for (const SelectorCase& c : kCases) {
    const auto list = parse_css_selectors(c.text);
    // ASSERT rather than EXPECT, because front() is only read when a list came back.
    ASSERT_EQ(list.has_value(), c.specificity != kNone) << c.text;
    if (list) {
      EXPECT_EQ(list->front().specificity, c.specificity) << c.text;
    }
  }
}

// Media queries sit at the edges of the 1280 by 1024 screen, so max-width 1279px and min-width
// 1280.5px fail while height < 1025px holds. A comma list holds when any query does: portrait
// fails but hover matches.
const std::pair<const char*, bool> kMedia[] = {
    {"", true},
    {"screen", true},
    {"print", false},
    {"not print", true},
    {"only screen and (min-width: 768px)", true},
    {"screen and (max-width: 1279px)", false},
    {"(min-width: 80em)", true},
    {"(min-width: 81em)", false},
    {"(width >= 1280px) and (height < 1025px)", true},
    {"(400px <= width <= 700px)", false},
    {"(orientation: portrait), (hover: hover)", true},
    {"(prefers-color-scheme: dark)", false},
    {"(-webkit-min-device-pixel-ratio: 2)", false},
    {"(min-resolution: 96dpi)", true},
    {"(made-up-feature)", false},
    {"tv, SCREEN /* any case */", true},
    {"(min-width: 991.98px)", true},
    {"(min-width: 1280.5px)", false},
    {"(max-width: +1280.5px)", true},
    {"(min-aspect-ratio: 1.2/1)", true},
    {"(max-resolution: 1.5dppx)", true},
};

TEST(CssConditions, SettledForAScreenOf1280By1024) {
  for (const auto& [query, holds] : kMedia) EXPECT_EQ(css_media_matches(query), holds) << query;
  // A property the renderer does not know, such as a vendor-prefixed one, is false, so "and"
  // fails, "or" holds on its other side, and unparsable text is false.
  const std::pair<const char*, bool> kSupports[] = {
      {"(display: grid)", true},
      {"not (display: grid)", false},
      {"(display: grid) and (-ms-grid-row: 1)", false},
      {"(-moz-appearance: none) or (gap: 1px)", true},
      {"selector(:has(a))", true},
      {"garbage", false},
  };
  for (const auto& [condition, holds] : kSupports) {
    EXPECT_EQ(css_supports(condition), holds) << condition;
  }
}

// The window takes its locale from the environment; numbers in queries
// still read with a point there.
TEST(CssConditions, NumbersReadAlikeUnderACommaDecimalLocale) {
  // Copied into a std::string because the pointer setlocale returns may be overwritten by the
  // later calls.
  const std::string before = std::setlocale(LC_NUMERIC, nullptr);
  bool comma = false;
  for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "ru_RU.UTF-8", "de_DE"}) {
    // setlocale returns null for a locale that is not installed; a name is kept only when its
    // decimal point really is a comma.
    if (std::setlocale(LC_NUMERIC, name) != nullptr && *std::localeconv()->decimal_point == ',') {
      comma = true;
      break;
    }
  }
  if (!comma) {
    // Restored before skipping, since GTEST_SKIP returns from the test and the restore at the end
    // would not run.
    std::setlocale(LC_NUMERIC, before.c_str());
    GTEST_SKIP() << "no comma-decimal locale is installed";
  }
  // The same table as before, whose fractional values such as 991.98px and 1.2/1 must read
  // identically under a comma locale.
  for (const auto& [query, holds] : kMedia) EXPECT_EQ(css_media_matches(query), holds) << query;
  std::setlocale(LC_NUMERIC, before.c_str());
}

// What a site rule does with a selector: pick the first element it names,
// attributes read as the page has them.
TEST(CssSelectors, PickTheFirstElementTheyName) {
  const std::string page =
      "<html class=page><body><div class=nav><p>nav</p></div>"
      "<div id=Content class='text main'><p>first</p><p class=x>second</p></div></body></html>";
  GumboOutput* output = gumbo_parse_with_options(&kGumboDefaultOptions, page.data(), page.size());
  const std::pair<const char*, const char*> kCases[] = {
      {"#content p", "first"}, {"div.text p.x", "second"},
      {".nav > p", "nav"},     {"html.page .main p:last-child", "second"},
      {"p.missing", nullptr},
  };
  // "#content p" must find the paragraph under the div whose id is written Content, so id matching
  // here ignores case; "p.missing" names nothing and expects null.
  for (const auto& [selector, text] : kCases) {
    const auto list = parse_css_selectors(selector);
    ASSERT_TRUE(list) << selector;
    const GumboNode* found = first_css_match(output->document, *list, 10000);
    if (text == nullptr) {
      EXPECT_EQ(found, nullptr) << selector;
      continue;
    }
    ASSERT_NE(found, nullptr) << selector;
    const auto* child = static_cast<const GumboNode*>(found->v.element.children.data[0]);
    EXPECT_STREQ(child->v.text.text, text) << selector;
  }
  gumbo_destroy_output(&kGumboDefaultOptions, output);
}

// A page that hides its html or body until a script runs renders as if it
// did not; sheets too large, or too costly to match, leave the page without
// its CSS rather than slow.
TEST(PageStyles, HiddenBodiesAndHostileSheetsRenderTheText) {
  std::string nested;
  for (int k = 0; k < 60; ++k) nested += "<div>";
  nested += "<p class=x>deep</p>";
  // One descendant selector with 25 combinators over a 60-deep tree makes the sheet too costly, so
  // even the cheap .y rule is dropped and both paragraphs show.
  std::string costly = "<style>.y{display:none} .nope";
  for (int k = 0; k < 25; ++k) costly += " div";
  costly += " .x{display:none}</style><p class=y>shown</p>" + nested;
  const std::string large =
      "<style>.x{display:none}" + std::string(2'200'000, ' ') + "</style><p class=x>large</p>";
  // Each rule cheap for each element, the page too costly as a whole.
  std::string many = "<style>.y{display:none}";
  std::string links;
  for (int k = 0; k < 3000; ++k) {
    many += "[data-i='" + std::to_string(k) + "'] a{display:none}";
    links += "<a>x</a>";
  }
  many += "</style><p class=y>many</p><div>" + links + "</div>";
  const std::pair<std::string, std::string> kCases[] = {
      {"<style>html{display:none}</style><p>text</p>", "text"},
      {"<style>body{visibility:hidden}</style><p>text</p>", "text"},
      {"<body style='display:none'><p>text</p></body>", "text"},
      {costly, "shown\r\n\r\ndeep"},
      {large, "large"},
      {many, "many\r\n\r\n" + std::string(3000, 'x')},
  };
  for (const auto& [page, text] : kCases) {
    EXPECT_EQ(render_html_text(page), text) << page.substr(0, 60);
  }
}

}  // namespace
