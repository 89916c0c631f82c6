/*
 * Maps configuration names to the page-shape enums. Each parser matches the lowercase names
 * exactly and returns nullopt for any other spelling.
 */
#include "demo_site/page_shape.h"

std::optional<LinkForm> link_form_from_name(std::string_view name) {
  if (name == "host") return LinkForm::kHost;
  if (name == "relative") return LinkForm::kRelative;
  if (name == "rooted") return LinkForm::kRooted;
  if (name == "base") return LinkForm::kBase;
  return std::nullopt;
}

// No name maps to LatestBlock::kNone, so "none" yields nullopt.
std::optional<LatestBlock> latest_block_from_name(std::string_view name) {
  if (name == "above") return LatestBlock::kAbove;
  if (name == "below") return LatestBlock::kBelow;
  return std::nullopt;
}

std::optional<TocPaging> toc_paging_from_name(std::string_view name) {
  if (name == "select") return TocPaging::kSelect;
  if (name == "next") return TocPaging::kNext;
  if (name == "both") return TocPaging::kBoth;
  return std::nullopt;
}
