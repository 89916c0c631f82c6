#include "rules/content_selector.h"

#include <gtest/gtest.h>

namespace {

TEST(ContentSelector, ParsesTheLanguageAndRefusesTheRest) {
  struct Case {
    const char* text;
    bool valid;
    size_t parts;
    size_t error_position;  // when not valid
  };
  const Case cases[] = {
      {"", true, 0, 0},         {"#content", true, 1, 0},       {".book-text", true, 1, 0},
      {"div", true, 1, 0},      {"div.a.b#main", true, 1, 0},   {"  #main   p.body ", true, 2, 0},
      {"div > p", false, 0, 4}, {"p:first-child", false, 0, 1}, {"div#", false, 0, 4},
      {"#a#b", false, 0, 2},    {"[id=x]", false, 0, 0},        {"a, b", false, 0, 1},
  };
  for (const Case& c : cases) {
    ContentSelector selector;
    std::string error;
    size_t position = 99;
    EXPECT_EQ(parse_content_selector(c.text, &selector, &error, &position), c.valid) << c.text;
    if (c.valid) {
      EXPECT_EQ(selector.parts.size(), c.parts) << c.text;
    } else {
      EXPECT_FALSE(error.empty()) << c.text;
      EXPECT_EQ(position, c.error_position) << c.text;
      EXPECT_TRUE(selector.empty()) << c.text;
    }
  }
}

}  // namespace
