// The declarations of style sheets and style attributes that change a
// page's text: display, visibility, text-transform, float and position, read
// from a rule's block with their values as keywords, and those a browser
// would drop (an unknown value, say) left out. Used by the cascade
// (css_cascade.h).
//
// Stateless; safe to call from any thread.
#ifndef NOVEL_RENDER_CSS_DECLARATIONS_H_
#define NOVEL_RENDER_CSS_DECLARATIONS_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

enum class CssDisplay : uint8_t {
  kUnset,  // no declaration: the element's own layout
  kNone,
  kInline,
  kBlock,
  kInlineBlock,  // and the other inline-level boxes with content of their own
  kContents,
  kFlex,  // a block whose children become blocks
  kInlineFlex,
  kTableRow,
  kTableCell,
};
enum class CssVisibility : uint8_t { kUnset, kVisible, kHidden };
enum class CssTextTransform : uint8_t { kUnset, kNone, kUppercase, kLowercase, kCapitalize };
enum class CssSwitch : uint8_t { kUnset, kOff, kOn };

enum class CssProperty : uint8_t { kDisplay, kVisibility, kTextTransform, kFloat, kPosition };
constexpr size_t kCssProperties = 5;

struct CssValue {
  CssProperty property;
  uint8_t value;
  bool important;
};

// The declarations of `block` that set one of the properties, in order.
std::vector<CssValue> css_values_of_block(std::string_view block);

// The keywords of `text` in lower case, single spaces between them.
std::string css_keywords_of(std::string_view text);

#endif  // NOVEL_RENDER_CSS_DECLARATIONS_H_
