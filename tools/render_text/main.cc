// novel-render FILE [--gbk]: prints the text the program makes of the HTML
// page in FILE (UTF-8) as UTF-8 with CR LF line ends. With --gbk the page
// goes the way a fetched chapter goes, through its GBK text, which is what a
// book holds; without, it is the renderer's own UTF-8 text.
//
// It shows a user, or the author of a site rule, what the program sees of a
// page, and lets the renderer be measured against a browser's text.
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>

#include "render/html_renderer.h"
#include "render/page_text.h"
#include "text/conversions.h"

int main(int argc, char** argv) {
  const bool gbk = argc == 3 && std::string_view(argv[2]) == "--gbk";
  if (argc != 2 && !gbk) {
    std::fprintf(stderr, "usage: novel-render FILE [--gbk]\n");
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "novel-render: cannot read %s\n", argv[1]);
    return 1;
  }
  const std::string page{std::istreambuf_iterator<char>(in), {}};
  const std::string text = gbk ? ansi_to_utf8(utf8_html_to_text(page)) : render_html_text(page);
  std::fwrite(text.data(), 1, text.size(), stdout);
  return std::fflush(stdout) == 0 ? 0 : 1;
}
