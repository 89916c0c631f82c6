#include "scrape/soft_block.h"

#include <array>

#include "text/conversions.h"
#include "text/regex_engine.h"

namespace {

constexpr std::array<std::string_view, 3> kCommonBlockTexts = {
    "访问太频繁",
    "请稍后再试",
    "操作过于频繁",
};

// Whether `text` (UTF-8) has fewer than `limit` characters; reads no further
// than the limit.
bool shorter_than(std::string_view text, size_t limit) {
  size_t characters = 0;
  for (const char byte : text) {
    // Continuation bytes (10xxxxxx) belong to the character before them.
    if ((static_cast<unsigned char>(byte) & 0xC0) != 0x80 && ++characters >= limit) return false;
  }
  return true;
}

}  // namespace

bool is_soft_block(std::string_view visible, const std::vector<std::string>& patterns) {
  if (!shorter_than(visible, kSoftBlockMaxChars)) return false;
  for (const std::string_view text : kCommonBlockTexts) {
    if (visible.find(text) != std::string_view::npos) return true;
  }
  for (const std::string& pattern : patterns) {
    RegexEngine engine;
    if (engine.compile(ansi_to_utf8(pattern), true, false) &&
        !engine.find(visible, false).empty()) {
      return true;
    }
  }
  return false;
}
