// The attributes whose values the HTML renderer reads on its own, whatever
// the page's style sheets say. The fold (html_renderer_fold.h), which drops
// or folds attributes ahead of the parse, never touches these; the names a
// page's style sheets read it learns from the sheets themselves.
//
// Constants only; safe to use from any thread.
#ifndef NOVEL_RENDER_HTML_RENDERER_ATTRIBUTES_H_
#define NOVEL_RENDER_HTML_RENDERER_ATTRIBUTES_H_

#include <array>
#include <string_view>

// Each is NUL-terminated, as gumbo's lookups want.
inline constexpr std::string_view kHiddenAttribute = "hidden";  // hides an element
inline constexpr std::string_view kStyleAttribute = "style";    // its own declarations
inline constexpr std::string_view kMediaAttribute = "media";    // when a style sheet applies
inline constexpr std::string_view kTypeAttribute = "type";      // a hidden input has no box

inline constexpr std::array kRendererAttributes = {kHiddenAttribute, kStyleAttribute,
                                                   kMediaAttribute, kTypeAttribute};

#endif  // NOVEL_RENDER_HTML_RENDERER_ATTRIBUTES_H_
