// How the HTML renderer lays out each element of a page, as far as its text
// goes: the layout an element gets from its tag, before the page's style
// sheets have a say. Used by the renderer's tree walk and by the scan that
// bounds what the parser is handed (html_renderer_scan.h).
//
// Stateless; safe to call from any thread.
#ifndef NOVEL_RENDER_HTML_RENDERER_LAYOUT_H_
#define NOVEL_RENDER_HTML_RENDERER_LAYOUT_H_

#include <gumbo.h>

// How an element takes part in the rendered text.
enum class Layout {
  kHidden,     // neither it nor its content is shown
  kInline,     // its content flows in the current line
  kBlock,      // on lines of its own
  kParagraph,  // on lines of its own, with an empty line before and after
  kPreformatted,
  kTableRow,   // followed by a line break unless it is the table's last row
  kTableCell,  // followed by a tab unless it is the row's last cell
  kLineBreak,
  kContents,     // no box of its own: its content as if in its parent's place
  kInlineBlock,  // in the line as one box, its content lines of its own
};

// The layout a browser's own style sheet gives elements with `tag`.
Layout layout_of_tag(GumboTag tag);

#endif  // NOVEL_RENDER_HTML_RENDERER_LAYOUT_H_
