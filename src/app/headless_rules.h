// Site rules in the headless mode: the rules folder read at start, a rule file
// named with --rule, the patterns a rule gives when the command line gives
// none, and --preview, which shows one chapter cleaned by the rule instead of
// collecting the book.
//
// Used by run_headless on its thread; not for concurrent use.
#ifndef NOVEL_APP_HEADLESS_RULES_H_
#define NOVEL_APP_HEADLESS_RULES_H_

#include <cstdio>

#include "app/headless.h"

class Program;

// Loads the rules folder into the program's rule book (a rule file that cannot
// be used is named on `err` and left out) and the --rule file, which then
// applies whatever the host. Sets the two pattern boxes: the command line's
// patterns where given, else the chosen rule's, else the window's defaults.
// False, with the reason on `err`, when the --rule file cannot be used.
bool set_up_site_rules(const HeadlessOptions& options, Program& program, FILE* err);

// After a Match: fetches chapter `options.preview_chapter` of the matched
// list, prints its cleaned text (UTF-8) on `out` and what each part of the
// rule found on `err`. Writes no file.
ExitStatus run_preview(const HeadlessOptions& options, Program& program, FILE* out, FILE* err);

#endif  // NOVEL_APP_HEADLESS_RULES_H_
