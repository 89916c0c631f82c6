#include "render/css_declarations.h"

#include <optional>

#include "render/css_tokenizer.h"
#include "render/html_renderer_scan.h"

namespace {

// Maps a declaration name, in any ASCII case, to the property it sets; any other name gives
// nothing, which is how every unrelated declaration is skipped.
std::optional<CssProperty> property_named(std::string_view name) {
  if (equals_ignoring_ascii_case(name, "display")) return CssProperty::kDisplay;
  if (equals_ignoring_ascii_case(name, "visibility")) return CssProperty::kVisibility;
  if (equals_ignoring_ascii_case(name, "text-transform")) return CssProperty::kTextTransform;
  if (equals_ignoring_ascii_case(name, "float")) return CssProperty::kFloat;
  if (equals_ignoring_ascii_case(name, "position")) return CssProperty::kPosition;
  return std::nullopt;
}

}  // namespace

// Builds the key for the value tables: each run of collapsible space becomes one space, leading
// and trailing runs are dropped and letters are lowered, so "  Inline   Flow " becomes "inline
// flow".
std::string css_keywords_of(std::string_view value) {
  std::string out;
  bool space = false;
  for (const char c : value) {
    if (is_collapsible_space(c)) {
      // A run of space only sets a pending flag, and only once something has been written, so
      // leading space never appears; a trailing run is never flushed because no character follows
      // it.
      space = !out.empty();
      continue;
    }
    if (space) out.push_back(' ');
    space = false;
    out.push_back(ascii_lower(c));
  }
  return out;
}

namespace {

// Linear search for the exact keyword string; the tables hold a few dozen entries at most, and a
// miss means the declaration is dropped.
template <size_t N>
std::optional<uint8_t> look_up(const std::pair<std::string_view, uint8_t> (&table)[N],
                               std::string_view keywords) {
  for (const auto& [known, value] : table) {
    if (keywords == known) return value;
  }
  return std::nullopt;
}

// Every property's values are stored as plain bytes so one table type and one CssValue field serve
// all four enums; the property tells which enum a byte belongs to.
constexpr uint8_t raw(CssDisplay d) { return static_cast<uint8_t>(d); }
constexpr uint8_t raw(CssVisibility v) { return static_cast<uint8_t>(v); }
constexpr uint8_t raw(CssTextTransform t) { return static_cast<uint8_t>(t); }
constexpr uint8_t raw(CssSwitch s) { return static_cast<uint8_t>(s); }

// The value a declaration sets, or nothing for one a browser would drop.
std::optional<uint8_t> value_of(CssProperty property, std::string_view text) {
  // Values are compared after normalising, so case and spacing never decide a match; anything not
  // listed, such as "flow inline" in that order or a var() reference, finds no entry.
  const std::string keywords = css_keywords_of(text);
  switch (property) {
    case CssProperty::kDisplay: {
      static constexpr std::pair<std::string_view, uint8_t> kDisplays[] = {
          {"none", raw(CssDisplay::kNone)},
          {"inline", raw(CssDisplay::kInline)},
          {"inline flow", raw(CssDisplay::kInline)},
          {"initial", raw(CssDisplay::kInline)},
          {"unset", raw(CssDisplay::kInline)},
          {"block", raw(CssDisplay::kBlock)},
          {"block flow", raw(CssDisplay::kBlock)},
          {"flow-root", raw(CssDisplay::kBlock)},
          {"block flow-root", raw(CssDisplay::kBlock)},
          {"list-item", raw(CssDisplay::kBlock)},
          {"block list-item", raw(CssDisplay::kBlock)},
          {"table", raw(CssDisplay::kBlock)},
          {"table-caption", raw(CssDisplay::kBlock)},
          {"table-row-group", raw(CssDisplay::kBlock)},
          {"table-header-group", raw(CssDisplay::kBlock)},
          {"table-footer-group", raw(CssDisplay::kBlock)},
          {"inline-block", raw(CssDisplay::kInlineBlock)},
          {"inline flow-root", raw(CssDisplay::kInlineBlock)},
          {"inline-table", raw(CssDisplay::kInlineBlock)},
          {"inline-list-item", raw(CssDisplay::kInline)},
          {"contents", raw(CssDisplay::kContents)},
          {"flex", raw(CssDisplay::kFlex)},
          {"grid", raw(CssDisplay::kFlex)},
          {"block flex", raw(CssDisplay::kFlex)},
          {"block grid", raw(CssDisplay::kFlex)},
          // Pages use the old box almost only to clamp text to a few lines,
          // which a browser lays out as a block of lines.
          {"-webkit-box", raw(CssDisplay::kBlock)},
          {"-webkit-flex", raw(CssDisplay::kFlex)},
          {"-ms-flexbox", raw(CssDisplay::kFlex)},
          {"-ms-grid", raw(CssDisplay::kFlex)},
          {"inline-flex", raw(CssDisplay::kInlineFlex)},
          {"inline-grid", raw(CssDisplay::kInlineFlex)},
          {"inline flex", raw(CssDisplay::kInlineFlex)},
          {"inline grid", raw(CssDisplay::kInlineFlex)},
          {"-webkit-inline-box", raw(CssDisplay::kInlineBlock)},
          {"-webkit-inline-flex", raw(CssDisplay::kInlineFlex)},
          {"-ms-inline-flexbox", raw(CssDisplay::kInlineFlex)},
          {"table-row", raw(CssDisplay::kTableRow)},
          {"table-cell", raw(CssDisplay::kTableCell)},
          {"revert", raw(CssDisplay::kUnset)},
          {"revert-layer", raw(CssDisplay::kUnset)},
      };
      // Several keyword forms share one value: "grid", "flex" and "block flex" all give kFlex, and
      // "revert" gives kUnset, so the element keeps its own layout.
      return look_up(kDisplays, keywords);
    }
    case CssProperty::kVisibility: {
      static constexpr std::pair<std::string_view, uint8_t> kVisibilities[] = {
          {"visible", raw(CssVisibility::kVisible)}, {"initial", raw(CssVisibility::kVisible)},
          {"hidden", raw(CssVisibility::kHidden)},   {"collapse", raw(CssVisibility::kHidden)},
          {"inherit", raw(CssVisibility::kUnset)},   {"unset", raw(CssVisibility::kUnset)},
      };
      return look_up(kVisibilities, keywords);
    }
    case CssProperty::kTextTransform: {
      static constexpr std::pair<std::string_view, uint8_t> kTransforms[] = {
          {"none", raw(CssTextTransform::kNone)},
          {"initial", raw(CssTextTransform::kNone)},
          {"full-width", raw(CssTextTransform::kNone)},
          {"full-size-kana", raw(CssTextTransform::kNone)},
          {"uppercase", raw(CssTextTransform::kUppercase)},
          {"lowercase", raw(CssTextTransform::kLowercase)},
          {"capitalize", raw(CssTextTransform::kCapitalize)},
          {"inherit", raw(CssTextTransform::kUnset)},
          {"unset", raw(CssTextTransform::kUnset)},
      };
      return look_up(kTransforms, keywords);
    }
    case CssProperty::kFloat: {
      static constexpr std::pair<std::string_view, uint8_t> kFloats[] = {
          {"none", raw(CssSwitch::kOff)},      {"initial", raw(CssSwitch::kOff)},
          {"unset", raw(CssSwitch::kOff)},     {"left", raw(CssSwitch::kOn)},
          {"right", raw(CssSwitch::kOn)},      {"inline-start", raw(CssSwitch::kOn)},
          {"inline-end", raw(CssSwitch::kOn)}, {"inherit", raw(CssSwitch::kUnset)},
      };
      return look_up(kFloats, keywords);
    }
    case CssProperty::kPosition: {
      static constexpr std::pair<std::string_view, uint8_t> kPositions[] = {
          {"static", raw(CssSwitch::kOff)},    {"relative", raw(CssSwitch::kOff)},
          {"sticky", raw(CssSwitch::kOff)},    {"-webkit-sticky", raw(CssSwitch::kOff)},
          {"initial", raw(CssSwitch::kOff)},   {"unset", raw(CssSwitch::kOff)},
          {"absolute", raw(CssSwitch::kOn)},   {"fixed", raw(CssSwitch::kOn)},
          {"inherit", raw(CssSwitch::kUnset)},
      };
      return look_up(kPositions, keywords);
    }
  }
  // Reached only for a property with no case above; the five cases cover every enumerator of
  // CssProperty, so this only keeps every path returning.
  return std::nullopt;
}

// Whether a declaration of the block may name one of the properties: the
// name before some ':' is one of them. Most rules of a large sheet set none
// and are passed over on this alone.
bool may_set_a_property(std::string_view block) {
  // Tries each colon in turn rather than parsing, so a colon inside a value can only add false
  // hits, which the full read afterwards discards.
  for (size_t colon = block.find(':'); colon != std::string_view::npos;
       colon = block.find(':', colon + 1)) {
    // Steps back over space before the colon, then over letters and hyphens, to isolate the word
    // ending there; in "color:red; display :none" the second colon yields "display".
    size_t end = colon;
    while (end > 0 && is_collapsible_space(block[end - 1])) --end;
    size_t begin = end;
    while (begin > 0 && (is_ascii_letter(block[begin - 1]) || block[begin - 1] == '-')) --begin;
    // The known names run from five letters ("float") to fourteen ("text-transform"), so other
    // lengths are rejected before the case-insensitive comparison.
    if (end - begin >= 5 && end - begin <= 14 && property_named(block.substr(begin, end - begin))) {
      return true;
    }
  }
  return false;
}

}  // namespace

// The result keeps declaration order and duplicates, with the important flag as the reader
// reported it, leaving which one wins to the caller.
std::vector<CssValue> css_values_of_block(std::string_view block) {
  std::vector<CssValue> values;
  // Cheap screen first: a block with no candidate name costs one scan for colons and allocates
  // nothing.
  if (!may_set_a_property(block)) return values;
  std::string plain;
  // The stripped copy lives in `plain`, which must outlive the reader because `block` then views
  // it.
  if (block.find("/*") != std::string_view::npos) {
    plain = css_without_comments(block);
    block = plain;
  }
  CssDeclarationReader reader(block);
  CssDeclaration declaration;
  while (reader.next(declaration)) {
    const std::optional<CssProperty> property = property_named(declaration.name);
    if (!property) continue;
    const std::optional<uint8_t> value = value_of(*property, declaration.value);
    // A known property with an unknown value is dropped here, as a browser drops an invalid
    // declaration.
    if (value) values.push_back({*property, *value, declaration.important});
  }
  return values;
}
