// A regular-expression engine over PCRE2, working on UTF-8 text.
//
// The stand-in must provide what RegexObject needs from a script-style
// regular-expression component: compile a pattern with case folding and
// multi-line anchors as options, find the first or every match with the
// spans of its groups, and replace matches with $-substitutions. Patterns are
// written as script regular expressions and mean what they mean there: the
// engine rewrites the few constructs PCRE2 reads otherwise (multi-line ^ and
// $ also at carriage returns, [] and [^], \v, octal and identity escapes,
// back references to unset groups) before compiling. Two differences are
// deliberate: "." is any character but a line feed, a carriage return
// included, and \s is ASCII white space only (\d and \w are ASCII in scripts
// too). Repeated groups keep PCRE2's rules: a pass does not reset the
// group's captures, and a pass that matches the empty text ends the loop.
// PCRE2 syntax that scripts reject, such as a++ or (?i), stays available, and
// a lookbehind must have a bounded length.
//
// Every search is bounded: a pathological pattern such as (a+)+$ gives up
// within milliseconds at one place, a whole search within 2 s plus 1 s per
// MiB of subject, and the search then ends with the matches found so far.
// Subjects may hold malformed UTF-8, which no match ever covers.
//
// A compiled engine is immutable; it may be shared between threads for
// searching. Each thread keeps its own search workspace.
#ifndef NOVEL_TEXT_REGEX_ENGINE_H_
#define NOVEL_TEXT_REGEX_ENGINE_H_

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

// Byte span [start, end) in the subject; `matched` is false for a group that
// took no part in the match.
struct RegexSpan {
  size_t start = 0;
  size_t end = 0;
  bool matched = false;
};

struct RegexMatch {
  RegexSpan whole;
  std::vector<RegexSpan> groups;  // groups[k] is group k + 1
};

class RegexEngine {
 public:
  RegexEngine();
  ~RegexEngine();
  RegexEngine(const RegexEngine&) = delete;
  RegexEngine& operator=(const RegexEngine&) = delete;

  // Compiles a UTF-8 pattern; false when it is not a valid pattern, after
  // which find() finds nothing.
  bool compile(std::string_view pattern, bool ignore_case, bool multiline);

  // The first match, or every match when `global`, in order. After an empty
  // match the search goes on one character later, as in a script: "a*?" finds
  // four empty matches in "aaa".
  std::vector<RegexMatch> find(std::string_view subject, bool global) const;

  // `subject` with each of `matches` (as find() gave them for it) replaced by
  // `replacement`, in which $1..$99, $<name>, $&, $`, $' and $$ stand for a
  // group, a named group, the match, the text before it, the text after it
  // and a dollar sign. Any other dollar stays as it is, as does $< in a
  // pattern without named groups; a group that took no part gives the empty
  // text.
  std::string replace(std::string_view subject, const std::vector<RegexMatch>& matches,
                      std::string_view replacement) const;

  // Capturing groups in the compiled pattern; 0 before a successful compile.
  int group_count() const { return group_count_; }

  // Why the last compile() failed, in PCRE2's words, and the character of the
  // pattern (from 0) where it noticed; empty and 0 after a success.
  const std::string& error_message() const { return error_message_; }
  size_t error_character() const { return error_character_; }

 private:
  struct Code;
  std::unique_ptr<Code> code_;
  int group_count_ = 0;
  std::string error_message_;
  size_t error_character_ = 0;
};

#endif  // NOVEL_TEXT_REGEX_ENGINE_H_
