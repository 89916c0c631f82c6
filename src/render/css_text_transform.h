// The text-transform property's case mappings over UTF-8 text, with the
// full Unicode mappings (ß to SS, final sigma) that browsers apply. Used by
// the HTML renderer on text a style sheet transforms.
//
// Stateless apart from the word state a caller carries; safe to call from
// any thread.
#ifndef NOVEL_RENDER_CSS_TEXT_TRANSFORM_H_
#define NOVEL_RENDER_CSS_TEXT_TRANSFORM_H_

#include <string>
#include <string_view>

enum class CaseMapping { kUpper, kLower, kCapitalize };

// `text` with `mapping` applied. For kCapitalize the first letter of each
// word goes to title case and the rest stays; `in_word` says whether the
// text continues a word, and is left saying whether it ends inside one.
std::string map_text_case(std::string_view text, CaseMapping mapping, bool& in_word);

#endif  // NOVEL_RENDER_CSS_TEXT_TRANSFORM_H_
