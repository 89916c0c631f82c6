// Finding a chapter list must end quickly on any bytes, list each address
// once, and offer only a selector that picks exactly the addresses it found.
#include <cstdint>
#include <cstdlib>
#include <set>
#include <string>
#include <string_view>

#include "render/chapter_list_finder.h"
#include "render/css_selector.h"
#include "render/page_links.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view page(reinterpret_cast<const char*>(data), size);
  const FoundChapterList found = find_chapter_list(page);
  std::set<std::string> found_targets;
  for (const PageLink& chapter : found.chapters) {
    if (!found_targets.insert(chapter.target).second) std::abort();
  }
  if (found.chapters.empty() != found.container.empty()) std::abort();
  if (found.selector.empty()) return 0;
  const auto selectors = parse_css_selectors(found.selector);
  if (!selectors) std::abort();
  std::set<std::string> picked;
  for (const PageLink& link : select_links(page, *selectors, "href")) picked.insert(link.target);
  if (picked != found_targets) std::abort();
  return 0;
}
