// A gumbo parse that a failed assertion inside gumbo ends as a refused page
// instead of ending the program. gumbo as packaged keeps its assertions, and
// some malformed pages (nested select, table and foreign elements around a
// stray </body>) reach states its tree builder asserts cannot happen; from a
// stranger's page, that must cost the page, not the book.
//
// Used by the HTML renderer. Safe to call from any thread; a failed
// assertion anywhere else still aborts as before.
#ifndef NOVEL_RENDER_HTML_PARSE_GUARD_H_
#define NOVEL_RENDER_HTML_PARSE_GUARD_H_

#include <gumbo.h>

#include <string_view>

// gumbo_parse_with_options of `html`, or null when gumbo failed one of its
// assertions on it. Whatever the failed parse had allocated came from the
// allocator in `options` and is left to it.
GumboOutput* parse_guarded(const GumboOptions& options, std::string_view html);

class ParseArena;

// `html` parsed as the modules that read a page's tree parse it: the tree in
// `arena` (it lives as long as the arena), no errors recorded (recording
// them costs quadratic time on deeply nested unclosed tags). Null for a page
// over kMaxHtmlBytes, one nested too deep to parse in good time, or one
// that fails a gumbo assertion.
GumboOutput* parse_page_in_arena(std::string_view html, ParseArena& arena);

#endif  // NOVEL_RENDER_HTML_PARSE_GUARD_H_
