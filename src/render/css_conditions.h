// The conditions of a style sheet's @media and @supports rules and of a
// style element's media attribute, settled for the screen the renderer
// stands in for: 1280 by 1024 CSS pixels at one device pixel per pixel, a
// mouse, light colours, scripting on. A feature it does not know makes a
// media query false, as in a browser.
//
// Stateless; safe to call from any thread.
#ifndef NOVEL_RENDER_CSS_CONDITIONS_H_
#define NOVEL_RENDER_CSS_CONDITIONS_H_

#include <string_view>

// Whether the media query list `queries` (empty: all media) holds.
bool css_media_matches(std::string_view queries);

// Whether the @supports condition `condition` holds: declarations of any
// property but another browser's own (-moz-, -ms-, -o-) are taken as
// supported, and so are selector() tests.
bool css_supports(std::string_view condition);

#endif  // NOVEL_RENDER_CSS_CONDITIONS_H_
