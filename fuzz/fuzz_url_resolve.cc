// Links, <base href> values and page addresses come from pages: whatever
// the bytes, a resolved address is an absolute http(s) address without
// blanks or control bytes, resolving it again changes nothing, and a link
// either gives an address or says why not.
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "web/url_resolve.h"

namespace {

bool is_clean_web_address(std::string_view address) {
  if (!address.starts_with("http://") && !address.starts_with("https://")) return false;
  for (unsigned char c : address) {
    if (c <= 0x20 || c >= 0x7F) return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The first line is the base, the rest the reference.
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const size_t newline = input.find('\n');
  const std::string_view base = input.substr(0, newline);
  const std::string_view reference =
      newline == std::string_view::npos ? std::string_view() : input.substr(newline + 1);

  const std::optional<std::string> resolved = resolve_url(base, reference);
  if (resolved) {
    if (!is_clean_web_address(*resolved)) std::abort();
    if (resolve_url(*resolved, "") != resolved) std::abort();
  }

  std::string error;
  const std::string address = link_address(base, reference, &error);
  if (address.empty() == error.empty()) std::abort();

  error.clear();
  const std::string page = page_base(base, reference, &error);
  if (page.empty() && !base.empty() && error.empty()) std::abort();
  return 0;
}
