#include "rules/content_selector.h"

#include <gtest/gtest.h>

namespace {

// A selector loads exactly when the renderer can use it: what the page's own
// style sheets may write, which refuses names that start with a digit.
TEST(ContentSelector, ParsesWhatTheRendererUsesAndRefusesTheRest) {
  struct Case {
    const char* text;
    bool valid;
    size_t parts;           // compounds of the first selector, when valid
    size_t error_position;  // when not valid
  };
  const Case cases[] = {
      {"", true, 0, 0},        {"#content", true, 1, 0},      {".book-text", true, 1, 0},
      {"div", true, 1, 0},     {"div.a.b#main", true, 1, 0},  {"  #main   p.body ", true, 2, 0},
      {"div > p", true, 2, 0}, {"p:first-child", true, 1, 0}, {"div#", false, 0, 4},
      {"#a#b", true, 1, 0},    {"[id=x]", true, 1, 0},        {"a, b", true, 1, 0},
      {".2col", false, 0, 1},  {"#1a", false, 0, 1},          {"div >> p", false, 0, 5},
      {"a,", false, 0, 2},     {"p:nope", false, 0, 6},       {"  ", false, 0, 2},
  };
  for (const Case& c : cases) {
    ContentSelector selector;
    std::string error;
    size_t position = 99;
    EXPECT_EQ(parse_content_selector(c.text, &selector, &error, &position), c.valid) << c.text;
    if (c.valid) {
      const size_t parts = selector.empty() ? 0 : selector.selectors[0].compounds.size();
      EXPECT_EQ(parts, c.parts) << c.text;
    } else {
      EXPECT_FALSE(error.empty()) << c.text;
      EXPECT_EQ(position, c.error_position) << c.text;
      EXPECT_TRUE(selector.empty()) << c.text;
    }
  }
}

}  // namespace
