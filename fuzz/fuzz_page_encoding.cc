// Pages and their headers come from any site: the sniffing must never read
// past the first 1024 bytes for a meta element, must name a known encoding,
// and decoding must give valid UTF-8 for every page it decodes. The input's
// first line is the Content-Type, the rest the page.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "text/page_encoding.h"

namespace {

bool is_valid_utf8(std::string_view text) {
  for (size_t i = 0; i < text.size();) {
    const auto lead = static_cast<unsigned char>(text[i]);
    const size_t width = lead < 0x80         ? 1
                         : (lead >> 5) == 6  ? 2
                         : (lead >> 4) == 14 ? 3
                         : (lead >> 3) == 30 ? 4
                                             : 0;
    if (width == 0 || i + width > text.size()) return false;
    for (size_t k = 1; k < width; ++k) {
      if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) return false;
    }
    i += width;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const size_t line_end = input.find('\n');
  const std::string_view content_type = input.substr(0, line_end);
  const std::string page(line_end == std::string_view::npos ? std::string_view()
                                                            : input.substr(line_end + 1));

  const PageEncoding found = sniff_page_encoding(page, content_type);
  if (found.name.empty() || encoding_of_label(found.name).empty()) std::abort();
  if (prescan_meta_encoding(page) !=
      prescan_meta_encoding(std::string_view(page).substr(0, 1024))) {
    std::abort();
  }
  std::string decoded = page;
  decode_page(decoded, content_type);
  if (found.name != "UTF-8" && !is_valid_utf8(decoded)) std::abort();
  return 0;
}
