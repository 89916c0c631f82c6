// The text a reader sees of a whole HTML page, as the program's GBK text:
// the renderer (render/html_renderer.h) between the two code-page
// conversions (text/conversions.h). A chapter page goes through
// utf8_html_to_text; html_to_text is the same for a page already in GBK.
//
// Stateless; safe to call from any thread.
#ifndef NOVEL_RENDER_PAGE_TEXT_H_
#define NOVEL_RENDER_PAGE_TEXT_H_

#include <string>
#include <string_view>

#include "render/html_renderer.h"

// The text a reader sees of the HTML page in `text`, lines ended by CR LF;
// `text` is replaced by the same result. A page larger than a few MiB gives
// the empty text.
std::string html_to_text(std::string& text);

// html_to_text of utf8_to_ansi(`page`), the same text, without the GBK page
// in between: the renderer reads UTF-8, so the page goes there directly,
// each character as it would come back from GBK. With `content`, the text of
// the element of the page it chooses (the whole page when it chooses none).
std::string utf8_html_to_text(std::string_view page, const ContentChoice& content = {});

#endif  // NOVEL_RENDER_PAGE_TEXT_H_
