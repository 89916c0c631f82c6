/*
 * Parses selector text into CssComplexSelector lists for the matcher, and lists the attributes
 * those selectors read. A SelectorParser walks the text with one cursor: parse_list splits on
 * commas, parse_complex joins compounds with combinators, and parse_compound gathers type, id,
 * class, attribute and pseudo-class parts. Functional pseudo-classes parse their arguments with a
 * nested parser one level deeper, capped at kMaxNesting. Specificity accumulates as three bytes,
 * ids in bits 16 to 23, classes, attributes and pseudo-classes in bits 8 to 15, types and
 * pseudo-elements in bits 0 to 7, each saturating at 255.
 */
#include "render/css_selector.h"

#include <algorithm>
#include <cstring>

#include "render/css_tokenizer.h"
#include "render/html_renderer_scan.h"

namespace {

using Kind = CssSimpleSelector::Kind;
using Match = CssSimpleSelector::Match;
using Pseudo = CssSimpleSelector::Pseudo;

// How deeply :not(), :is() and nth-child(of) may nest in a selector.
constexpr int kMaxNesting = 16;

// ASCII letters, digits, hyphen, underscore and every byte from 0x80 up, so UTF-8 encoded names
// pass through byte by byte.
bool is_name_character(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '_' || static_cast<unsigned char>(c) >= 0x80;
}

// The value of a hex digit in either case, or -1 for any other character, which callers use to end
// an escape.
int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  c = ascii_lower(c);
  return c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
}

void append_utf8(uint32_t code, std::string& out) {
  // Code point zero, values past U+10FFFF and surrogates are written as U+FFFD instead; otherwise
  // it is the usual one-to-four byte encoding, so 0xE9 gives 0xC3 0xA9.
  if (code == 0 || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) code = 0xFFFD;
  if (code < 0x80) {
    out.push_back(static_cast<char>(code));
  } else if (code < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (code >> 6)));
    out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
  } else if (code < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (code >> 12)));
    out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (code >> 18)));
    out.push_back(static_cast<char>(0x80 | ((code >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
  }
}

// Adds the three low bytes separately, capping each at 0xFF so a long run of classes never carries
// into the id byte: 0x00FF01 plus 0x000101 gives 0x00FF02. Bits above 23 are dropped.
uint32_t saturated_add(uint32_t specificity, uint32_t more) {
  uint32_t out = 0;
  for (int shift = 0; shift <= 16; shift += 8) {
    const uint32_t sum = ((specificity >> shift) & 0xFF) + ((more >> shift) & 0xFF);
    out |= std::min<uint32_t>(sum, 0xFF) << shift;
  }
  return out;
}

class SelectorParser {
 public:
  // `depth` counts how many functional pseudo-classes enclose this text.
  SelectorParser(std::string_view text, int depth) : text_(text), depth_(depth) {}

  // A selector list up to the end of the text or, nested, up to ')'.
  // `forgiving` drops invalid selectors alone.
  std::optional<std::vector<CssComplexSelector>> parse_list(bool forgiving) {
    std::vector<CssComplexSelector> list;
    while (true) {
      // Remembered so a forgiving list can rewind an invalid selector and skip it whole.
      const size_t start = at_;
      std::optional<CssComplexSelector> complex = parse_complex();
      skip_space();
      // A selector counts only if it ends at the text's end, a comma or a ')'; the ')' is left for
      // the caller that opened the parentheses.
      const bool at_separator = at_ >= text_.size() || peek() == ',' || peek() == ')';
      if (complex && at_separator) {
        list.push_back(std::move(*complex));
      } else if (!forgiving) {
        return std::nullopt;
      } else {
        // In a forgiving list, as in :is(a, !, b), the bad entry is skipped and its neighbours
        // kept.
        at_ = start;
        skip_to_separator();
      }
      if (at_ < text_.size() && peek() == ',') {
        ++at_;
        continue;
      }
      break;
    }
    // A strict list needs at least one selector; a forgiving one may come back empty, so :is() of
    // only invalid selectors matches nothing.
    if (list.empty() && !forgiving) return std::nullopt;
    return list;
  }

  size_t position() const { return at_; }

 private:
  char peek(size_t ahead = 0) const {
    // Reads past the end return '\0', which none of the checks here accept as a selector
    // character.
    return at_ + ahead < text_.size() ? text_[at_ + ahead] : '\0';
  }

  bool skip_space() {
    const size_t start = at_;
    while (at_ < text_.size() && is_collapsible_space(text_[at_])) ++at_;
    return at_ > start;
  }

  void skip_to_separator() {
    // Advances component by component, through css_skip_component, until it stands on a ',' or ')'
    // or reaches the end.
    while (at_ < text_.size() && peek() != ',' && peek() != ')')
      at_ = css_skip_component(text_, at_);
  }

  bool ident_starts_here() const {
    const char c = peek();
    // A leading hyphen starts an identifier only when followed by another hyphen, a non-digit name
    // character or an escape, so "-5" is not one but "-x" and "--x" are.
    if (c == '-') {
      const char n = peek(1);
      return n == '-' || (is_name_character(n) && !(n >= '0' && n <= '9')) || n == '\\';
    }
    return (is_name_character(c) && !(c >= '0' && c <= '9')) || c == '\\';
  }

  // An identifier with its escapes decoded; empty when none starts here.
  std::string parse_ident() {
    std::string out;
    if (!ident_starts_here()) return out;
    while (at_ < text_.size()) {
      const char c = text_[at_];
      if (c == '\\') {
        // A backslash at the end of the text or before a newline is not an escape and ends the
        // identifier.
        if (at_ + 1 >= text_.size() || text_[at_ + 1] == '\n') break;
        ++at_;
        if (hex_value(text_[at_]) >= 0) {
          uint32_t code = 0;
          // Up to six hex digits form a code point, and one following space is consumed as part of
          // the escape: "\31 a" reads as "1a".
          for (int digits = 0; digits < 6 && at_ < text_.size() && hex_value(text_[at_]) >= 0;
               ++digits) {
            code = code * 16 + static_cast<uint32_t>(hex_value(text_[at_++]));
          }
          if (at_ < text_.size() && is_collapsible_space(text_[at_])) ++at_;
          append_utf8(code, out);
        } else {
          // Any other escaped character stands for itself, so "\#" adds a '#'.
          out.push_back(text_[at_++]);
        }
      } else if (is_name_character(c)) {
        out.push_back(c);
        ++at_;
      } else {
        break;
      }
    }
    return out;
  }

  std::optional<std::string> parse_string() {
    const char quote = peek();
    std::string out;
    for (++at_; at_ < text_.size(); ++at_) {
      const char c = text_[at_];
      if (c == quote) {
        ++at_;
        return out;
      }
      // An unescaped newline ends the string as invalid, failing the attribute selector.
      if (c == '\n') return std::nullopt;
      if (c == '\\' && at_ + 1 < text_.size()) {
        ++at_;
        // A backslash before a newline continues the string onto the next line, adding nothing.
        if (text_[at_] == '\n') continue;
        if (hex_value(text_[at_]) >= 0) {
          uint32_t code = 0;
          for (int digits = 0; digits < 6 && at_ < text_.size() && hex_value(text_[at_]) >= 0;
               ++digits) {
            code = code * 16 + static_cast<uint32_t>(hex_value(text_[at_++]));
          }
          // The for loop's ++at_ runs next: stepping back one leaves the cursor on the first
          // character after the digits, while a following space stays ahead so the increment
          // passes it as the escape's end.
          if (!(at_ < text_.size() && is_collapsible_space(text_[at_]))) --at_;
          append_utf8(code, out);
          continue;
        }
      }
      out.push_back(text_[at_]);
    }
    return out;  // a string closed by the end of the text
  }

  std::optional<CssComplexSelector> parse_complex() {
    CssComplexSelector complex;
    complex.compounds.reserve(4);
    skip_space();
    // The first compound gets kDescendant, which the matcher never reads because no compound comes
    // before it.
    CssCombinator combinator = CssCombinator::kDescendant;
    while (true) {
      std::optional<CssCompound> compound = parse_compound(complex);
      if (!compound) return std::nullopt;
      // A combinator is stored on the compound to its right.
      compound->combinator = combinator;
      complex.compounds.push_back(std::move(*compound));
      const bool spaced = skip_space();
      const char c = peek();
      if (c == '>' || c == '+' || c == '~') {
        combinator = c == '>'   ? CssCombinator::kChild
                     : c == '+' ? CssCombinator::kNextSibling
                                : CssCombinator::kLaterSibling;
        ++at_;
        skip_space();
      } else if (spaced && at_ < text_.size() && c != ',' && c != ')') {
        combinator = CssCombinator::kDescendant;
      } else {
        return complex;
      }
      // Runs only when another compound is about to follow, so a pseudo-element in any but the
      // last compound fails the selector.
      if (complex.pseudo_element) return std::nullopt;  // nothing may follow one
    }
  }

  std::optional<CssCompound> parse_compound(CssComplexSelector& complex) {
    CssCompound compound;
    // A namespace prefix of "*|" or "|" is read past; others are unknown.
    if ((peek() == '*' || peek() == '|') && (peek(1) == '|' || peek() == '|')) {
      at_ += peek() == '|' ? 1 : 2;
    }
    bool any = false;
    if (peek() == '*') {
      ++at_;
      any = true;
    } else if (ident_starts_here()) {
      any = true;
      const std::string name = lowered_ascii(parse_ident());
      // A prefix such as "svg|rect" names a namespace this parser does not handle, so the selector
      // fails.
      if (peek() == '|') return std::nullopt;
      CssSimpleSelector type;
      type.kind = Kind::kType;
      // Type names are lowered and mapped to gumbo's tag enum; the name is kept only for tags
      // gumbo does not know.
      type.tag = gumbo_tag_enum(name.c_str());
      if (type.tag == GUMBO_TAG_UNKNOWN) type.name = name;
      compound.simples.push_back(std::move(type));
      complex.specificity = saturated_add(complex.specificity, 1);
    }
    while (at_ < text_.size()) {
      const char c = peek();
      if (c == '#' || c == '.') {
        ++at_;
        std::string name = parse_ident();
        // A '#' or '.' with no identifier after it, as in "a.", fails the compound.
        if (name.empty()) return std::nullopt;
        CssSimpleSelector simple;
        simple.kind = c == '#' ? Kind::kId : Kind::kClass;
        simple.name = lowered_ascii(name);
        compound.simples.push_back(std::move(simple));
        // An id adds to bits 16 to 23, a class to bits 8 to 15.
        complex.specificity = saturated_add(complex.specificity, c == '#' ? 1 << 16 : 1 << 8);
      } else if (c == '[') {
        if (!parse_attribute(compound)) return std::nullopt;
        complex.specificity = saturated_add(complex.specificity, 1 << 8);
      } else if (c == ':') {
        if (!parse_pseudo(compound, complex)) return std::nullopt;
      } else {
        break;
      }
      any = true;
    }
    // A compound must hold something, so a selector starting with '>' or ending in a combinator
    // fails here.
    if (!any) return std::nullopt;
    return compound;
  }

  bool parse_attribute(CssCompound& compound) {
    ++at_;
    skip_space();
    // Namespace prefixes "*|" and "|" on the attribute name are skipped; any other prefix leaves
    // '|' where an operator is expected, and "[ns|a]" fails below.
    if (peek() == '*' && peek(1) == '|') at_ += 2;
    if (peek() == '|') ++at_;
    CssSimpleSelector simple;
    simple.kind = Kind::kAttribute;
    simple.name = lowered_ascii(parse_ident());
    if (simple.name.empty()) return false;
    skip_space();
    const char c = peek();
    if (c != ']') {
      if (c == '=') {
        simple.match = Match::kEquals;
        ++at_;
      } else if (peek(1) == '=' && std::strchr("~|^$*", c) != nullptr && c != '\0') {
        simple.match = c == '~'   ? Match::kWord
                       : c == '|' ? Match::kDashPrefix
                       : c == '^' ? Match::kPrefix
                       : c == '$' ? Match::kSuffix
                                  : Match::kContains;
        at_ += 2;
      } else {
        return false;
      }
      skip_space();
      if (peek() == '"' || peek() == '\'') {
        std::optional<std::string> value = parse_string();
        if (!value) return false;
        simple.value = std::move(*value);
      } else {
        // An unquoted value must be an identifier: [a=1] fails while [a="1"] passes, and only a
        // quoted value may be empty.
        simple.value = parse_ident();
        if (simple.value.empty()) return false;
      }
      skip_space();
      // An optional i or s flag after the value; only i turns on case folding.
      if (ascii_lower(peek()) == 'i' || ascii_lower(peek()) == 's') {
        simple.ignore_case = ascii_lower(peek()) == 'i';
        ++at_;
        skip_space();
      }
    }
    // Both the bare [name] form and the valued form must end with ']'.
    if (peek() != ']') return false;
    ++at_;
    compound.simples.push_back(std::move(simple));
    return true;
  }

  // An+B, with "odd", "even", and the signs and spaces it allows.
  bool parse_nth(CssSimpleSelector& simple) {
    skip_space();
    // Reads one word of name characters and '+'; since '-' is a name character, "2n-1" and "-n+3"
    // come as one word, while "2n + 1" stops after "2n".
    const size_t start = at_;
    while (at_ < text_.size() && (is_name_character(peek()) || peek() == '+')) ++at_;
    std::string word = lowered_ascii(text_.substr(start, at_ - start));
    if (word == "odd") {
      simple.a = 2;
      simple.b = 1;
      return true;
    }
    if (word == "even") {
      simple.a = 2;
      simple.b = 0;
      return true;
    }
    const size_t n = word.find('n');
    // At most six digits are taken, which keeps the value within int.
    const auto number = [](std::string_view digits, int& value) {
      if (digits.empty() || digits.size() > 6) return false;
      value = 0;
      for (const char d : digits) {
        if (d < '0' || d > '9') return false;
        value = value * 10 + (d - '0');
      }
      return true;
    };
    // With no 'n', a plain integer such as "+5" or "-2" sets b, and a is 0.
    if (n == std::string::npos) {
      std::string_view digits = word;
      const bool negative = !digits.empty() && digits[0] == '-';
      if (!digits.empty() && (digits[0] == '-' || digits[0] == '+')) digits.remove_prefix(1);
      if (!number(digits, simple.b)) return false;
      if (negative) simple.b = -simple.b;
      simple.a = 0;
      return true;
    }
    std::string_view a_part = std::string_view(word).substr(0, n);
    // A bare 'n', "+n" or "-n" has an implied coefficient of 1 or -1: "-n+3" gives a = -1, then b
    // = 3 from the rest of the word.
    if (a_part.empty() || a_part == "+") {
      simple.a = 1;
    } else if (a_part == "-") {
      simple.a = -1;
    } else {
      const bool negative = a_part[0] == '-';
      if (a_part[0] == '-' || a_part[0] == '+') a_part.remove_prefix(1);
      if (!number(a_part, simple.a)) return false;
      if (negative) simple.a = -simple.a;
    }
    std::string_view rest = std::string_view(word).substr(n + 1);
    simple.b = 0;
    if (!rest.empty()) {  // "2n-1" reads as one word
      const bool negative = rest[0] == '-';
      // Anything after 'n' in the same word must be a signed number.
      if (rest[0] != '-' && rest[0] != '+') return false;
      rest.remove_prefix(1);
      if (!number(rest, simple.b)) return false;
      if (negative) simple.b = -simple.b;
      return true;
    }
    // Spaced form: after "2n" a separate sign and digits may follow, so "2n + 1" gives b = 1;
    // without a sign b stays 0.
    skip_space();
    if (peek() == '+' || peek() == '-') {
      const bool negative = peek() == '-';
      ++at_;
      skip_space();
      const size_t digits_start = at_;
      while (at_ < text_.size() && peek() >= '0' && peek() <= '9') ++at_;
      if (!number(text_.substr(digits_start, at_ - digits_start), simple.b)) return false;
      if (negative) simple.b = -simple.b;
    }
    return true;
  }

  // The selector list inside a pseudo-class's parentheses, up to and past ')'.
  std::optional<std::vector<CssComplexSelector>> parse_arguments(bool forgiving) {
    // Beyond sixteen levels of nesting the pseudo-class fails, which bounds recursion on deeply
    // nested input.
    if (depth_ >= kMaxNesting) return std::nullopt;
    // The inner parser sees the text from the cursor on, and its position is added back to move
    // past what it read.
    SelectorParser inner(text_.substr(at_), depth_ + 1);
    std::optional<std::vector<CssComplexSelector>> list = inner.parse_list(forgiving);
    at_ += inner.position();
    skip_space();
    if (!list || peek() != ')') return std::nullopt;
    ++at_;
    return list;
  }

  // A list counts as its most specific member, which sets the specificity of :is(), :not() and
  // nth-child(of S).
  static uint32_t largest_specificity(const std::vector<CssComplexSelector>& list) {
    uint32_t largest = 0;
    for (const CssComplexSelector& selector : list)
      largest = std::max(largest, selector.specificity);
    return largest;
  }

  bool parse_pseudo(CssCompound& compound, CssComplexSelector& complex) {
    ++at_;
    // A double colon marks a pseudo-element; the four pseudo-elements of CSS 2 are also accepted
    // after one colon.
    const bool element = peek() == ':';
    if (element) ++at_;
    const std::string name = lowered_ascii(parse_ident());
    if (name.empty()) return false;
    const bool function = peek() == '(';
    if (function) ++at_;
    static constexpr std::string_view kLegacyElements[] = {"before", "after", "first-line",
                                                           "first-letter"};
    if (element || std::find(std::begin(kLegacyElements), std::end(kLegacyElements), name) !=
                       std::end(kLegacyElements)) {
      return parse_pseudo_element(name, function, element, complex);
    }
    CssSimpleSelector simple;
    simple.kind = Kind::kPseudo;
    // Pseudo-classes default to class-level specificity.
    uint32_t specificity = 1 << 8;
    if (function) {
      if (name == "not" || name == "is" || name == "where" || name == "matches" ||
          name == "-webkit-any") {
        // Only :is() and :where() forgive invalid entries; in :not(), :matches() or :-webkit-any()
        // one bad entry fails the whole selector.
        const bool forgiving = name == "is" || name == "where";
        std::optional<std::vector<CssComplexSelector>> list = parse_arguments(forgiving);
        if (!list) return false;
        // :matches() and :-webkit-any() become kIs, and :where() adds no specificity.
        simple.kind = name == "not" ? Kind::kNot : Kind::kIs;
        specificity = name == "where" ? 0 : largest_specificity(*list);
        simple.arguments = std::move(*list);
      } else if (name == "nth-child" || name == "nth-last-child" || name == "nth-of-type" ||
                 name == "nth-last-of-type") {
        simple.pseudo = name == "nth-child"        ? Pseudo::kNthChild
                        : name == "nth-last-child" ? Pseudo::kNthLastChild
                        : name == "nth-of-type"    ? Pseudo::kNthOfType
                                                   : Pseudo::kNthLastOfType;
        if (!parse_nth(simple)) return false;
        skip_space();
        // nth-child and nth-last-child may be followed by "of", white space and a selector list;
        // the nth-of-type forms take none.
        const bool of = (name == "nth-child" || name == "nth-last-child") &&
                        ascii_lower(peek()) == 'o' && ascii_lower(peek(1)) == 'f' &&
                        is_collapsible_space(peek(2));
        if (of) {
          at_ += 2;
          std::optional<std::vector<CssComplexSelector>> list = parse_arguments(false);
          if (!list) return false;
          specificity = saturated_add(specificity, largest_specificity(*list));
          simple.arguments = std::move(*list);
        } else {
          if (peek() != ')') return false;
          ++at_;
        }
      } else if (name == "has" || name == "lang" || name == "dir" || name == "host" ||
                 name == "host-context" || name == "state") {
        // These take arguments that are skipped unparsed, and the pseudo-class never matches.
        simple.kind = Kind::kNever;
        skip_function_arguments();
      } else {
        // Any other functional pseudo-class fails the selector.
        return false;
      }
    } else if (!plain_pseudo_class(name, simple)) {
      return false;
    }
    complex.specificity = saturated_add(complex.specificity, specificity);
    compound.simples.push_back(std::move(simple));
    return true;
  }

  void skip_function_arguments() {
    // Counts parentheses so nested ones inside the arguments are passed over; stops just past the
    // ')' that closes the function, or at the end of the text.
    int open = 1;
    while (at_ < text_.size() && open > 0) {
      if (peek() == ')') {
        --open;
        ++at_;
      } else if (peek() == '(') {
        ++open;
        ++at_;
      } else {
        at_ = css_skip_component(text_, at_);
      }
    }
  }

  static bool plain_pseudo_class(const std::string& name, CssSimpleSelector& simple) {
    // :scope is read as :root, and the three link names all as :link.
    static constexpr std::pair<std::string_view, Pseudo> kStructural[] = {
        {"root", Pseudo::kRoot},
        {"scope", Pseudo::kRoot},
        {"empty", Pseudo::kEmpty},
        {"link", Pseudo::kLink},
        {"any-link", Pseudo::kLink},
        {"-webkit-any-link", Pseudo::kLink},
        {"first-child", Pseudo::kFirstChild},
        {"last-child", Pseudo::kLastChild},
        {"only-child", Pseudo::kOnlyChild},
        {"first-of-type", Pseudo::kFirstOfType},
        {"last-of-type", Pseudo::kLastOfType},
        {"only-of-type", Pseudo::kOnlyOfType},
        {"defined", Pseudo::kDefined},
    };
    for (const auto& [known, pseudo] : kStructural) {
      if (name == known) {
        simple.pseudo = pseudo;
        return true;
      }
    }
    // States that an element of a page nobody is using is never in.
    static constexpr std::string_view kStates[] = {
        "hover",
        "active",
        "focus",
        "focus-visible",
        "focus-within",
        "visited",
        "target",
        "checked",
        "indeterminate",
        "placeholder-shown",
        "autofill",
        "-webkit-autofill",
        "invalid",
        "valid",
        "user-invalid",
        "user-valid",
        "required",
        "optional",
        "read-only",
        "read-write",
        "disabled",
        "enabled",
        "default",
        "in-range",
        "out-of-range",
        "fullscreen",
        "modal",
        "popover-open",
        "playing",
        "paused",
        "open",
        "closed",
        "blank",
        "current",
        "past",
        "future",
        "target-within",
        "-webkit-full-screen",
        "host",
        "first",
        "left",
        "right",
        "picture-in-picture",
        "muted",
    };
    // Such a pseudo-class parses but becomes kNever, so it keeps its specificity and never
    // matches, and :not() of it matches every element.
    if (std::find(std::begin(kStates), std::end(kStates), name) != std::end(kStates)) {
      simple.kind = Kind::kNever;
      return true;
    }
    // An unlisted pseudo-class fails the whole selector, as a browser drops a rule it cannot
    // parse.
    return false;
  }

  bool parse_pseudo_element(const std::string& name, bool function, bool double_colon,
                            CssComplexSelector& complex) {
    static constexpr std::string_view kElements[] = {
        "before",
        "after",
        "first-line",
        "first-letter",
        "marker",
        "placeholder",
        "selection",
        "backdrop",
        "file-selector-button",
        "cue",
        "spelling-error",
        "grammar-error",
        "target-text",
        "search-text",
        "part",
        "slotted",
        "highlight",
        "view-transition",
        "details-content",
        "picker",
        "picker-icon",
        "checkmark",
        "column",
        "scroll-marker",
        "scroll-button",
    };
    // Any "-webkit-" name is accepted only after a double colon; other unknown pseudo-elements
    // fail the selector.
    const bool known =
        std::find(std::begin(kElements), std::end(kElements), name) != std::end(kElements) ||
        (double_colon && name.starts_with("-webkit-"));
    if (!known) return false;
    if (function) skip_function_arguments();
    // The flag makes CssMatcher::matches reject the selector, so a rule styling a pseudo-element
    // never applies to an element; it adds type-level specificity.
    complex.pseudo_element = true;
    complex.specificity = saturated_add(complex.specificity, 1);
    return true;
  }

  std::string_view text_;
  size_t at_ = 0;
  // Nesting level, compared against kMaxNesting before each nested parse.
  int depth_;
};

}  // namespace

// Parses a whole selector list strictly: any invalid selector, or text left over, fails it all,
// and `stopped_at` then gets the cursor position.
std::optional<std::vector<CssComplexSelector>> parse_css_selectors(std::string_view text,
                                                                   size_t* stopped_at) {
  std::string without_comments;
  std::string_view plain = text;
  if (text.find("/*") != std::string_view::npos) {
    without_comments = css_without_comments(text);
    plain = without_comments;
  }
  SelectorParser parser(plain, 0);
  std::optional<std::vector<CssComplexSelector>> list = parser.parse_list(false);
  if (!list || parser.position() != plain.size()) {
    // The min keeps the reported offset within the text.
    if (stopped_at != nullptr) *stopped_at = std::min(parser.position(), plain.size());
    return std::nullopt;
  }
  return list;
}

namespace {

// Adds the name once; the lists are short, so a linear search is enough.
void add_read(std::string_view name, std::vector<std::string>& reads) {
  if (std::find(reads.begin(), reads.end(), name) == reads.end()) reads.emplace_back(name);
}

}  // namespace

// Appends, without duplicates, each attribute name the selectors' tests read: "id" for ids,
// "class" for classes, "href" for :link, and the named attribute for attribute selectors; type
// selectors add nothing.
void css_selector_reads(const std::vector<CssComplexSelector>& list,
                        std::vector<std::string>& reads) {
  for (const CssComplexSelector& complex : list) {
    for (const CssCompound& compound : complex.compounds) {
      for (const CssSimpleSelector& simple : compound.simples) {
        if (simple.kind == Kind::kId) add_read("id", reads);
        if (simple.kind == Kind::kClass) add_read("class", reads);
        if (simple.kind == Kind::kAttribute) add_read(simple.name, reads);
        if (simple.kind == Kind::kPseudo && simple.pseudo == Pseudo::kLink) {
          add_read("href", reads);
        }
        // Recurses into the lists of :not(), :is() and nth-child(of S); for other simple selectors
        // the list is empty.
        css_selector_reads(simple.arguments, reads);
      }
    }
  }
}
