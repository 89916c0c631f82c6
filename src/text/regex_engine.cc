#include "text/regex_engine.h"

#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <algorithm>
#include <chrono>
#include <tuple>
#include <utility>

#include "platform/ascii.h"

namespace {

// Bounds on one search call. The match limit stops exponential backtracking
// such as (a+)+$ after a few milliseconds, far beyond what a pattern over a
// catalogue page needs; depth and heap bound the interpreter's memory.
constexpr uint32_t kMatchLimit = 2'000'000;
constexpr uint32_t kDepthLimit = 200'000;
constexpr uint32_t kHeapLimitKib = 64 * 1024;
// PCRE2 applies the match limit at each start position anew, so a pattern
// that nearly matches everywhere can still cost seconds per kilobyte. A
// search therefore asks for matches starting within a window of this many
// bytes at a time and looks at its clock between windows: it gives up, like
// a limit, after a base time plus a time per MiB of subject, far beyond what
// any pattern needs that finds the links of a catalogue.
constexpr size_t kStartWindowBytes = 256;
constexpr auto kSearchTimeBase = std::chrono::seconds(2);
constexpr auto kSearchTimePerMib = std::chrono::seconds(1);
// The JIT's default 32 KiB stack fails on patterns such as (a|b)*c over a long
// subject; such a search falls back to the interpreter when even this fails.
constexpr size_t kJitStackStart = 32 * 1024;
constexpr size_t kJitStackMax = 4 * 1024 * 1024;

// The calling thread's match context and JIT stack, made on first use.
class SearchWorkspace {
 public:
  SearchWorkspace() {
    context_ = pcre2_match_context_create(nullptr);
    if (context_ == nullptr) return;
    pcre2_set_match_limit(context_, kMatchLimit);
    pcre2_set_depth_limit(context_, kDepthLimit);
    pcre2_set_heap_limit(context_, kHeapLimitKib);
    jit_stack_ = pcre2_jit_stack_create(kJitStackStart, kJitStackMax, nullptr);
    if (jit_stack_ != nullptr) pcre2_jit_stack_assign(context_, nullptr, jit_stack_);
  }
  ~SearchWorkspace() {
    pcre2_jit_stack_free(jit_stack_);
    pcre2_match_context_free(context_);
  }
  SearchWorkspace(const SearchWorkspace&) = delete;
  SearchWorkspace& operator=(const SearchWorkspace&) = delete;

  pcre2_match_context* context() const { return context_; }

 private:
  pcre2_match_context* context_ = nullptr;
  pcre2_jit_stack* jit_stack_ = nullptr;
};

pcre2_match_context* thread_match_context() {
  thread_local SearchWorkspace workspace;
  return workspace.context();
}

std::chrono::steady_clock::time_point search_deadline(size_t subject_size) {
  const auto mib = static_cast<int64_t>(subject_size >> 20);
  return std::chrono::steady_clock::now() + kSearchTimeBase + mib * kSearchTimePerMib;
}

// The first character boundary at or after `offset`: neither a window nor the
// search after an empty match starts inside a character.
size_t character_start(std::string_view subject, size_t offset) {
  while (offset < subject.size() && (static_cast<unsigned char>(subject[offset]) & 0xC0) == 0x80) {
    ++offset;
  }
  return offset;
}

// Pattern translation. PCRE2 reads a few constructs unlike a script engine;
// the pattern is rewritten so that they mean what they mean in a script.

// A script's ^ and $ in multi-line mode: at the subject's ends and beside any
// line terminator, a carriage return included, also between CR and LF.
constexpr std::string_view kLineStart = "(?<![^\\n\\r\\u2028\\u2029])";
constexpr std::string_view kLineEnd = "(?![^\\n\\r\\u2028\\u2029])";

bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_octal(char c) { return c >= '0' && c <= '7'; }
bool is_class_escape(char c) {
  return std::string_view("dDsSwW").find(c) != std::string_view::npos;
}

// One pass over a script pattern that writes the PCRE2 pattern meaning the
// same under the options compile() sets.
class PatternTranslator {
 public:
  PatternTranslator(std::string_view pattern, bool multiline)
      : pattern_(pattern), multiline_(multiline) {
    count_groups();
  }

  std::string run() {
    out_.reserve(pattern_.size() + 16);
    for (at_ = 0; at_ < pattern_.size(); ++at_) {
      const char c = pattern_[at_];
      const bool class_escape_before = class_escape_before_;
      class_escape_before_ = false;
      if (c == '\\' && at_ + 1 < pattern_.size()) {
        ++at_;
        escape();
      } else if (in_class_) {
        in_class_ = c != ']';
        // A class escape cannot end a range, so a hyphen beside one is a
        // hyphen; [ never opens a POSIX class such as [:alpha:].
        const bool escape_after = at_ + 2 < pattern_.size() && pattern_[at_ + 1] == '\\' &&
                                  is_class_escape(pattern_[at_ + 2]);
        if (c == '[' || (c == '-' && (class_escape_before || escape_after))) out_ += '\\';
        out_ += c;
      } else if (pattern_.substr(at_).starts_with("[]")) {
        // The class that never matches. PCRE2's own [] fails a whole
        // quantified item such as []? and has no length in a lookbehind.
        out_ += "(?:(?!))";
        ++at_;
      } else if (c == '[') {
        in_class_ = true;
        out_ += c;
      } else if (multiline_ && c == '^') {
        out_ += kLineStart;
      } else if (multiline_ && c == '$') {
        out_ += kLineEnd;
      } else {
        out_ += c;
      }
    }
    return std::move(out_);
  }

 private:
  // Capturing groups as a script counts them for its back references: every
  // "(" outside a class except (?: and the lookarounds.
  void count_groups() {
    bool in_class = false;
    for (size_t at = 0; at < pattern_.size(); ++at) {
      const char c = pattern_[at];
      const std::string_view rest = pattern_.substr(at + 1);
      const bool named =
          rest.starts_with("?P<") || rest.starts_with("?'") ||
          (rest.starts_with("?<") && !rest.starts_with("?<=") && !rest.starts_with("?<!"));
      if (c == '\\') {
        ++at;
      } else if (in_class) {
        in_class = c != ']';
      } else if (c == '[') {
        in_class = true;
      } else if (c == '(' && (named || !rest.starts_with('?'))) {
        ++groups_;
        named_groups_ = named_groups_ || named;
      }
    }
  }

  void append_hex(unsigned value) {
    constexpr char kHex[] = "0123456789ABCDEF";
    out_ += "\\x";
    out_ += kHex[(value >> 4) & 0xF];
    out_ += kHex[value & 0xF];
  }

  // The escape whose character after the backslash is at at_; leaves at_ on
  // its last character. A letter that names nothing in a script stands for
  // itself there, so PCRE2's own escapes (\h, \Q, \z, ...) become that
  // letter. \S \W \D outside a class become negated classes, which also keeps
  // them clear of a JIT fault with invalid-UTF subjects.
  void escape() {
    const char c = pattern_[at_];
    const char next = at_ + 1 < pattern_.size() ? pattern_[at_ + 1] : '\0';
    const std::string_view kept = in_class_ ? "bdDfnrsStuwWx" : "bBdfnrstuwx";
    if (is_digit(c)) {
      digits();
    } else if (!is_ascii_letter(c)) {
      out_ += '\\';
      out_ += c;
    } else if (c == 'v') {
      append_hex(0x0B);
    } else if (!in_class_ && (c == 'S' || c == 'W' || c == 'D')) {
      out_ += "[^\\";
      out_ += static_cast<char>(c - 'A' + 'a');
      out_ += ']';
    } else if (c == 'c' && in_class_ && (is_digit(next) || next == '_')) {
      append_hex(static_cast<unsigned char>(next) % 32);
      ++at_;
    } else if (const size_t close = c == 'k' && !in_class_ && named_groups_
                                        ? pattern_.find('>', at_)
                                        : std::string_view::npos;
               close != std::string_view::npos) {
      back_reference(pattern_.substr(at_ - 1, close - at_ + 2));
      at_ = close;
    } else if ((c == 'c' && is_ascii_letter(next)) || kept.find(c) != std::string_view::npos) {
      out_ += '\\';
      out_ += c;
      class_escape_before_ = in_class_ && is_class_escape(c);
    } else if (c == 'c') {
      out_ += "\\\\c";
    } else {
      out_ += c;
    }
  }

  // PCRE2's JIT fails a back reference to an unset group under a counted
  // quantifier such as {1,2}; as a group of its own it matches the empty text.
  void back_reference(std::string_view reference) {
    out_ += "(?:";
    out_ += reference;
    out_ += ')';
  }

  // An escape of digits: a back reference when that many groups exist
  // outside a class, else an octal escape of up to three digits, or the digit
  // itself for 8 and 9.
  void digits() {
    const size_t start = at_;
    if (!in_class_ && pattern_[start] != '0') {
      size_t end = start;
      int number = 0;
      while (end < pattern_.size() && is_digit(pattern_[end]) && number <= groups_) {
        number = number * 10 + (pattern_[end++] - '0');
      }
      if (number <= groups_) {
        back_reference("\\g{" + std::to_string(number) + "}");
        at_ = end - 1;
        return;
      }
    }
    if (!is_octal(pattern_[start])) {
      out_ += pattern_[start];
      return;
    }
    const size_t most = pattern_[start] <= '3' ? 3 : 2;
    unsigned value = 0;
    size_t end = start;
    while (end < pattern_.size() && end - start < most && is_octal(pattern_[end])) {
      value = value * 8 + static_cast<unsigned>(pattern_[end++] - '0');
    }
    append_hex(value);
    at_ = end - 1;
  }

  std::string_view pattern_;
  bool multiline_;
  int groups_ = 0;
  bool named_groups_ = false;
  size_t at_ = 0;
  bool in_class_ = false;
  bool class_escape_before_ = false;
  std::string out_;
};

void append_span(std::string& out, std::string_view subject, const RegexSpan& span) {
  if (span.matched) out.append(subject.substr(span.start, span.end - span.start));
}

void append_group(std::string& out, std::string_view subject, const RegexMatch& match, int group) {
  if (group >= 1 && static_cast<size_t>(group) <= match.groups.size()) {
    append_span(out, subject, match.groups[static_cast<size_t>(group) - 1]);
  }
}

// PCRE2's message for a failed compile and the character (from 0) of
// `pattern` where it failed. `error` and `offset` are the translated
// pattern's; where the pattern as written fails too, its own error names the
// place the user wrote.
std::pair<std::string, size_t> compile_error(std::string_view pattern, int error, size_t offset,
                                             uint32_t options, pcre2_compile_context* context) {
  int own_error = 0;
  PCRE2_SIZE own_offset = 0;
  pcre2_code* own = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern.data()), pattern.size(),
                                  options, &own_error, &own_offset, context);
  if (own == nullptr) {
    error = own_error;
    offset = own_offset;
  } else {
    pcre2_code_free(own);
  }
  PCRE2_UCHAR message[256];
  if (pcre2_get_error_message(error, message, sizeof message) < 0) message[0] = 0;
  size_t character = 0;
  for (size_t i = 0; i < std::min(offset, pattern.size()); ++i) {
    if ((static_cast<unsigned char>(pattern[i]) & 0xC0) != 0x80) ++character;
  }
  return {reinterpret_cast<const char*>(message), character};
}

}  // namespace

struct RegexEngine::Code {
  pcre2_code* code = nullptr;
  ~Code() { pcre2_code_free(code); }
};

RegexEngine::RegexEngine() = default;
RegexEngine::~RegexEngine() = default;

bool RegexEngine::compile(std::string_view pattern, bool ignore_case, bool multiline) {
  code_.reset();
  group_count_ = 0;
  error_message_.clear();
  error_character_ = 0;
  pcre2_compile_context* context = pcre2_compile_context_create(nullptr);
  if (context == nullptr) return false;
  pcre2_set_newline(context, PCRE2_NEWLINE_LF);
  // Multi-line anchors are lookarounds in the translated pattern, so ^ and $
  // themselves always mean the subject's ends.
  uint32_t options = PCRE2_UTF | PCRE2_MATCH_INVALID_UTF | PCRE2_ALT_BSUX |
                     PCRE2_ALLOW_EMPTY_CLASS | PCRE2_MATCH_UNSET_BACKREF | PCRE2_DOLLAR_ENDONLY |
                     PCRE2_NEVER_BACKSLASH_C | PCRE2_USE_OFFSET_LIMIT;
  if (ignore_case) options |= PCRE2_CASELESS;
  const std::string translated = PatternTranslator(pattern, multiline).run();
  int error = 0;
  PCRE2_SIZE error_offset = 0;
  pcre2_code* code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(translated.data()),
                                   translated.size(), options, &error, &error_offset, context);
  if (code == nullptr) {
    std::tie(error_message_, error_character_) =
        compile_error(pattern, error, error_offset, options, context);
    pcre2_compile_context_free(context);
    return false;
  }
  pcre2_compile_context_free(context);

  auto compiled = std::make_unique<Code>();
  compiled->code = code;
  // Without the JIT (unsupported machine, no memory) pcre2_match interprets.
  pcre2_jit_compile(code, PCRE2_JIT_COMPLETE);
  uint32_t captures = 0;
  pcre2_pattern_info(code, PCRE2_INFO_CAPTURECOUNT, &captures);
  group_count_ = static_cast<int>(captures);
  code_ = std::move(compiled);
  return true;
}

std::vector<RegexMatch> RegexEngine::find(std::string_view subject, bool global) const {
  std::vector<RegexMatch> matches;
  pcre2_match_context* context = thread_match_context();
  if (!code_ || context == nullptr) return matches;
  pcre2_match_data* data = pcre2_match_data_create_from_pattern(code_->code, nullptr);
  if (data == nullptr) return matches;

  const auto* bytes = reinterpret_cast<PCRE2_SPTR>(subject.data());
  const auto deadline = search_deadline(subject.size());
  size_t offset = 0;
  while (offset <= subject.size()) {
    if (std::chrono::steady_clock::now() > deadline) break;
    const size_t window_end = offset + kStartWindowBytes;
    pcre2_set_offset_limit(context, window_end);
    int rc = pcre2_match(code_->code, bytes, subject.size(), offset, 0, data, context);
    if (rc == PCRE2_ERROR_JIT_STACKLIMIT) {
      rc = pcre2_match(code_->code, bytes, subject.size(), offset, PCRE2_NO_JIT, data, context);
    }
    if (rc == PCRE2_ERROR_NOMATCH && window_end < subject.size()) {
      offset = character_start(subject, window_end + 1);
      continue;
    }
    if (rc < 0) break;  // no further match, or a limit was hit

    const PCRE2_SIZE* ovector = pcre2_get_ovector_pointer(data);
    if (ovector[0] > ovector[1]) break;  // \K in a lookaround; nothing sane to report
    RegexMatch match;
    match.whole = {ovector[0], ovector[1], true};
    match.groups.resize(static_cast<size_t>(group_count_));
    const int sets = rc == 0 ? static_cast<int>(pcre2_get_ovector_count(data)) : rc;
    for (int k = 1; k < sets && k <= group_count_; ++k) {
      if (ovector[2 * k] != PCRE2_UNSET)
        match.groups[k - 1] = {ovector[2 * k], ovector[2 * k + 1], true};
    }
    matches.push_back(std::move(match));
    if (!global) break;
    // As in a script, the next search starts where this match ended, one
    // character later after an empty match, and may find an empty match there.
    offset = ovector[0] == ovector[1] ? character_start(subject, ovector[1] + 1) : ovector[1];
  }
  pcre2_match_data_free(data);
  return matches;
}

std::string RegexEngine::replace(std::string_view subject, const std::vector<RegexMatch>& matches,
                                 std::string_view replacement) const {
  std::string out;
  out.reserve(subject.size());
  uint32_t names = 0;
  if (code_) pcre2_pattern_info(code_->code, PCRE2_INFO_NAMECOUNT, &names);
  size_t copied = 0;
  for (const RegexMatch& match : matches) {
    out.append(subject.substr(copied, match.whole.start - copied));
    for (size_t at = 0; at < replacement.size(); ++at) {
      const char c = replacement[at];
      const char next = at + 1 < replacement.size() ? replacement[at + 1] : '\0';
      if (c != '$' || next == '\0') {
        out.push_back(c);
      } else if (next == '$') {
        out.push_back('$');
        ++at;
      } else if (next == '&') {
        append_span(out, subject, match.whole);
        ++at;
      } else if (next == '`') {
        out.append(subject.substr(0, match.whole.start));
        ++at;
      } else if (next == '\'') {
        out.append(subject.substr(match.whole.end));
        ++at;
      } else if (const size_t close = next == '<' && names > 0 ? replacement.find('>', at + 2)
                                                               : std::string_view::npos;
                 close != std::string_view::npos) {
        // A name no group has gives the empty text.
        const std::string name(replacement.substr(at + 2, close - at - 2));
        append_group(out, subject, match,
                     pcre2_substring_number_from_name(code_->code,
                                                      reinterpret_cast<PCRE2_SPTR>(name.c_str())));
        at = close;
      } else if (next >= '0' && next <= '9') {
        // Two digits when they name a group, else one digit when it does.
        const char after = at + 2 < replacement.size() ? replacement[at + 2] : '\0';
        const int one = next - '0';
        const int two = (after >= '0' && after <= '9') ? one * 10 + (after - '0') : 0;
        if (two >= 1 && two <= group_count_) {
          append_group(out, subject, match, two);
          at += 2;
        } else if (one >= 1 && one <= group_count_) {
          append_group(out, subject, match, one);
          ++at;
        } else {
          out.push_back(c);
        }
      } else {
        out.push_back(c);
      }
    }
    copied = match.whole.end;
  }
  out.append(subject.substr(copied));
  return out;
}
