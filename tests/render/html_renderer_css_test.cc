#include "render/html_renderer.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "test_util.h"

namespace {

// The text with LF line ends and without the spaces and tabs that end a
// line, which a browser's text keeps and a reader never sees.
std::string plain_lines(const std::string& text) {
  std::string out;
  for (size_t at = 0; at < text.size(); ++at) {
    if (text[at] == '\r') continue;
    if (text[at] == '\n') {
      while (!out.empty() && (out.back() == ' ' || out.back() == '\t')) out.pop_back();
    }
    out.push_back(text[at]);
  }
  while (!out.empty() && (out.back() == ' ' || out.back() == '\t' || out.back() == '\n'))
    out.pop_back();
  return out;
}

// Each css_cases/NAME.html renders, folded and not, to css_cases/NAME.txt:
// the text a browser gives for it (regenerate.py there writes them).
TEST(PageStyles, RenderAsABrowserShowsThem) {
  int cases = 0;
  for (const auto& entry : std::filesystem::directory_iterator(NOVEL_CSS_CASES_DIR)) {
    if (entry.path().extension() != ".html") continue;
    ++cases;
    std::filesystem::path expected_path = entry.path();
    expected_path.replace_extension(".txt");
    const std::string expected = plain_lines(read_file(expected_path));
    const std::string page = read_file(entry.path());
    EXPECT_EQ(plain_lines(render_html_text(page, TextRunFolding::kOn)), expected)
        << entry.path().filename();
    EXPECT_EQ(plain_lines(render_html_text(page, TextRunFolding::kOff)), expected)
        << entry.path().filename();
  }
  EXPECT_GT(cases, 0);
}

}  // namespace
