// A page's own style sheets, as far as they change the text a reader sees:
// the rules that set display, visibility, text-transform, float or position,
// with @media (css_conditions.h), @supports and @layer settled, indexed by
// the id, class or tag their selectors end in, and the cascade of those
// declarations for one element (specificity, order, layers, !important and
// the element's style attribute).
//
// The fold (html_renderer_fold.h) hands the cascade the sheets as its scan
// meets them, which tells it which attributes the sheets' selectors read;
// the renderer then names the sheets that apply, in document order, and asks
// for each element's style as it walks the page. Sheets over kMaxCssBytes
// in all, or an element costing more than kMaxMatchSteps to match (or the
// page more than kMaxPageMatchSteps), leave the
// page without its CSS (`usable` turns false) rather than slow.
//
// Parsed sheets, and the indexes of the last two sets of sheets applied,
// are kept a while per thread, as the chapters of a site share their sheets.
// Not thread-safe; one cascade per rendered page.
#ifndef NOVEL_RENDER_CSS_CASCADE_H_
#define NOVEL_RENDER_CSS_CASCADE_H_

#include <gumbo.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "render/css_declarations.h"
#include "render/css_matcher.h"
#include "render/css_selector.h"
#include "render/html_renderer_fold.h"

constexpr size_t kMaxCssBytes = 2 * 1024 * 1024;
constexpr size_t kMaxMatchSteps = 200'000;
constexpr size_t kMaxPageMatchSteps = 20'000'000;

// The cascaded values of one element; kUnset where nothing is declared.
struct CssStyle {
  CssDisplay display = CssDisplay::kUnset;
  CssVisibility visibility = CssVisibility::kUnset;            // unset: inherited
  CssTextTransform text_transform = CssTextTransform::kUnset;  // unset: inherited
  CssSwitch floated = CssSwitch::kUnset;
  CssSwitch out_of_flow = CssSwitch::kUnset;  // absolute or fixed position
};

struct CssSheet;
struct CssIndex;

class CssCascade : public StyleSheetReads {
 public:
  CssCascade();
  ~CssCascade() override;

  // StyleSheetReads: parses the sheet (once per view) and learns what it reads.
  void add_style_sheet(std::string_view text) override;
  bool reads_attribute(std::string_view name) const override;

  // Makes `text` the next sheet that applies, in document order.
  void apply_style_sheet(std::string_view text);
  // Builds the index of the applying sheets' rules. REQUIRES: called once,
  // after the last apply_style_sheet.
  void finish();

  // Whether the page has rules to apply and stayed within its bounds.
  bool usable() const;
  // Whether the sheets went over a bound: the page is then to be rendered
  // without its CSS.
  bool over_bounds() const { return !usable_; }

  // The style of `element` from the sheets and its style attribute. Turns
  // `usable` false when matching costs too much.
  CssStyle style_of(const GumboNode* element);

 private:
  std::shared_ptr<const CssSheet> parsed(std::string_view text);

  std::unordered_map<const char*, std::shared_ptr<const CssSheet>> sheets_;  // by the text's start
  std::vector<std::shared_ptr<const CssSheet>> applied_;
  std::vector<std::string> read_attributes_;
  size_t css_bytes_ = 0;
  size_t match_steps_ = 0;  // spent on the page so far
  bool usable_ = true;
  CssMatcher matcher_;
  std::shared_ptr<const CssIndex> index_;  // of the applied sheets' rules, once finished
  std::vector<uint32_t> candidates_;
};

#endif  // NOVEL_RENDER_CSS_CASCADE_H_
