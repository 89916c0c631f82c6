// The texts of a link as a pattern takes them out of a catalogue page: the
// address with its character references decoded, and the visible text of a
// piece of markup. The collection driver uses them for chapter addresses and
// titles found by pattern, where no HTML parser has read the page.
//
// Pure functions; safe from any thread.
#ifndef NOVEL_SCRAPE_LINK_TEXT_H_
#define NOVEL_SCRAPE_LINK_TEXT_H_

#include <string>
#include <string_view>

// `text` (GBK) with its character references (&amp; &lt; &gt; &quot; &apos;
// &nbsp; &#NN; &#xHH;) replaced by the characters they stand for; any other
// "&" stays as it is.
std::string decode_character_references(std::string_view text);

// The visible text of the GBK markup `text`: tags (an unclosed one up to the
// end) removed, character references decoded, white space at both ends
// trimmed and runs of it squeezed to one space.
std::string markup_visible_text(std::string_view text);

#endif  // NOVEL_SCRAPE_LINK_TEXT_H_
