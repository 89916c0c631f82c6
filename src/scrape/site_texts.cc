/*
 * Converts the fixed UTF-8 window texts to GBK once, on the first call, and hands out references
 * to the converted copies.
 */
#include "scrape/site_texts.h"

#include <array>

#include "text/conversions.h"

namespace {

// In the order of SiteText.
constexpr std::array<const char*, 5> kUtf8Texts = {
    "墨舟中文网小说采集器V1.0", "已匹配", "章！", "正在重试第", "次…",
};

}  // namespace

const std::string& site_text(SiteText which) {
  static const std::array<std::string, kUtf8Texts.size()> texts = [] {
    std::array<std::string, kUtf8Texts.size()> converted;
    for (size_t i = 0; i < kUtf8Texts.size(); ++i) converted[i] = utf8_to_ansi(kUtf8Texts[i]);
    return converted;
  }();
  // The enum's value is the index, so kUtf8Texts must keep SiteText's order.
  return texts[static_cast<size_t>(which)];
}
