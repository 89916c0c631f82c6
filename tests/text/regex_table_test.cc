// RegexObject against a table of results a script engine gave for the same
// patterns and subjects (tools/regex_table/make_table.mjs writes the table).
// Texts in the table are UTF-8; the object gets them as GBK.
#include <gtest/gtest.h>

#include <string>

#include "text/conversions.h"
#include "text/regex_object.h"

namespace {

struct ScriptCase {
  const char* pattern;
  const char* subject;
  bool case_sensitive, multiline, global;
  const char* replacement;
  const char* matches;   // as render_matches gives them
  const char* replaced;  // the subject after replace(replacement)
  const char* deliberate_difference;
};

const ScriptCase kCases[] = {
#include "regex_table.inc"
};

std::string rendered_span(const std::string& text, int64_t position) {
  return std::to_string(position) + "[" + ansi_to_utf8(text) + "]";
}

// Each match as offset[text], its groups after it as {offset[text]} or {-}.
std::string render_matches(const RegexObject& regex) {
  std::string out;
  for (int64_t i = 1; i <= regex.match_count(); ++i) {
    if (i > 1) out += " ";
    int64_t position = -1;
    const std::string text = regex.match_text(i, &position);
    out += rendered_span(text, position);
    for (int64_t group = 1; group <= regex.submatch_count(); ++group) {
      const std::string group_text = regex.submatch_text(i, group, &position);
      out += position < 0 ? "{-}" : "{" + rendered_span(group_text, position) + "}";
    }
  }
  return out;
}

TEST(RegexObject, AgreesWithScriptEngineTable) {
  for (const ScriptCase& c : kCases) {
    const std::string name = std::string("/") + c.pattern + "/ over " +
                             testing::PrintToString(std::string(c.subject)) + " " +
                             c.deliberate_difference;
    RegexObject regex;
    EXPECT_TRUE(regex.execute(utf8_to_ansi(c.pattern), utf8_to_ansi(c.subject), c.case_sensitive,
                              c.multiline, c.global))
        << name;
    EXPECT_EQ(render_matches(regex), c.matches) << name;
    EXPECT_EQ(ansi_to_utf8(regex.replace(utf8_to_ansi(c.replacement))), c.replaced) << name;
  }
}

}  // namespace
