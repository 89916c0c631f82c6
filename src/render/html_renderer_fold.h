// Folding of a page's plain text runs ahead of its parse, for the HTML
// renderer. gumbo hands its tree builder one token per character of text,
// which is most of its time on a chapter page; a run of text folded into one
// placeholder character costs one token, and the renderer puts the run back
// when it meets the placeholder in a text node. Attributes that nothing
// reads but the tree builder's equality test of formatting elements (href,
// src, class and the like, unless a rule of the page's style sheets reads
// them) go from other elements altogether, and on formatting elements their
// values fold the same way, equal values into one placeholder. The content
// of script elements, which the renderer never shows and the tokenizer
// hands over a character at a time, goes too; that of a style element folds
// into one placeholder.
//
// A run is text the tokenizer reads as characters whatever state it is in:
// no '<', '>' or '&', no byte it would replace or drop (NUL, CR, controls,
// invalid UTF-8, noncharacters), and neither starting nor ending in white
// space, '-' or ']' (which is what the tree builder and the script and CDATA
// states look at). Runs are found only where a scan that follows tags,
// comments and raw-text elements as the tokenizer does is sure to be in
// text, and no further than it can be sure: from SVG, MathML, plaintext, a
// script holding "<!--", a raw-text tag inside a select or a numeric
// character reference beyond Unicode on, nothing is folded. Pages with a
// frameset, whose rules drop text but keep its white space, and pages
// already holding placeholder characters, or references to them, are not
// folded.
//
// Stateless; safe to call from any thread.
#ifndef NOVEL_RENDER_HTML_RENDERER_FOLD_H_
#define NOVEL_RENDER_HTML_RENDERER_FOLD_H_

#include <string>
#include <string_view>
#include <vector>

// What a page's style sheets read of its attributes, learnt as the fold's
// scan meets the sheets: the fold leaves those attributes as they are.
class StyleSheetReads {
 public:
  virtual ~StyleSheetReads() = default;
  // Takes in the text of a style element, a view into the page. The same
  // sheet may come more than once.
  virtual void add_style_sheet(std::string_view text) = 0;
  // Whether a rule of the sheets taken in so far reads the attribute `name`
  // (in any case).
  virtual bool reads_attribute(std::string_view name) const = 0;
};

struct FoldedPage {
  std::string markup;                  // the page, each run a placeholder
  std::vector<std::string_view> runs;  // run k, a view into the page
};

// Folds the runs of `html` into `out`; false, with `out` left alone, when
// nothing is worth folding. The runs stay views into `html`; the text of a
// style element is one run. `reads`, when given, learns the style sheets.
bool fold_text_runs(std::string_view html, FoldedPage& out, StyleSheetReads* reads = nullptr);

// `text` (from a node of the folded page's tree) with each placeholder
// replaced by its run, appended to `out`.
void unfold_text_runs(std::string_view text, const std::vector<std::string_view>& runs,
                      std::string& out);

// Whether `text` may hold a placeholder: a cheap test before unfolding.
bool has_folded_run(std::string_view text);

// The run that `text` stands for when it is a single placeholder (as the
// text of a folded style element is), the very view in `runs`; else empty.
std::string_view single_folded_run(std::string_view text,
                                   const std::vector<std::string_view>& runs);

#endif  // NOVEL_RENDER_HTML_RENDERER_FOLD_H_
