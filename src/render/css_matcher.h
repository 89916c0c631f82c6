// Matches parsed selectors (css_selector.h) against the elements of a page
// parsed by gumbo, right to left, within a budget of steps: a hostile sheet
// can make matching one element take time exponential in its selectors'
// length, and a matcher out of steps stops matching at all.
//
// As a page's body stands in for the document it is set into, the matcher
// may read the page's html and body elements as bare (their attributes lost,
// as a browser loses them); otherwise attributes are read as they are.
//
// Used by the cascade (css_cascade.h) and by whoever picks an element out of
// a page by a selector. Not thread-safe; one matcher per walk.
#ifndef NOVEL_RENDER_CSS_MATCHER_H_
#define NOVEL_RENDER_CSS_MATCHER_H_

#include <gumbo.h>

#include <cstddef>
#include <string_view>
#include <vector>

#include "render/css_selector.h"

class CssMatcher {
 public:
  // `bare_root_and_body`: the html and body elements have no attributes.
  CssMatcher(size_t steps, bool bare_root_and_body)
      : steps_left_(steps), bare_root_and_body_(bare_root_and_body) {}

  // Whether `element` (an element or template node) matches `selector`.
  // False once the steps are spent.
  bool matches(const CssComplexSelector& selector, const GumboNode* element);

  // Whether the steps ran out: what was matched since may be wrong.
  bool exhausted() const { return steps_left_ == 0; }
  void set_steps(size_t steps) { steps_left_ = steps; }
  size_t steps_left() const { return steps_left_; }

  // The value of attribute `name` (lower case) of `element` as the matcher
  // sees it, or null.
  const char* attribute(const GumboNode* element, std::string_view name) const;
  // Whether the matcher reads `element` as having no attributes.
  bool bare(const GumboNode* element) const {
    return bare_root_and_body_ &&
           (element->v.element.tag == GUMBO_TAG_HTML || element->v.element.tag == GUMBO_TAG_BODY);
  }

 private:
  bool matches_from(const CssComplexSelector& selector, size_t compound, const GumboNode* element);
  bool matches_compound(const CssCompound& compound, const GumboNode* element);
  bool matches_simple(const CssSimpleSelector& simple, const GumboNode* element);
  bool matches_any(const std::vector<CssComplexSelector>& list, const GumboNode* element);
  bool matches_pseudo(const CssSimpleSelector& simple, const GumboNode* element);
  bool spend(size_t steps = 1);

  size_t steps_left_;
  bool bare_root_and_body_;
};

// Whether `node` is an element (or a template, which is one too).
bool is_css_element(const GumboNode* node);

// The element's tag name as the page wrote it (in any case), for elements
// gumbo does not know; empty for those it knows.
std::string_view unknown_tag_name(const GumboElement& element);

// The first element under `root` (itself included), in document order,
// that matches one of `selectors`; null when none does or the steps run out.
const GumboNode* first_css_match(const GumboNode* root,
                                 const std::vector<CssComplexSelector>& selectors, size_t steps);

#endif  // NOVEL_RENDER_CSS_MATCHER_H_
