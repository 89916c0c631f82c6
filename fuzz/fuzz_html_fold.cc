// Folding a page's text runs ahead of its parse must never change what the
// page renders to, whatever its bytes.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "render/html_renderer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view page(reinterpret_cast<const char*>(data), size);
  if (render_html_text(page, TextRunFolding::kOn) != render_html_text(page, TextRunFolding::kOff)) {
    std::abort();
  }
  return 0;
}
