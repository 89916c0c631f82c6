/*
 * Settles @media query lists and @supports conditions against one fixed screen: 1280 by 1024 CSS
 * pixels, a 16px font, a pixel ratio of 1, light colours, a fine hovering pointer. ConditionReader
 * walks "not", "and" and "or" over parenthesised parts and hands the innermost text to a test. For
 * @media that test is media_feature, which takes plain, min-/max- and range forms. For @supports
 * it is supports_declaration. Both entry points lower the text and drop its comments first. A
 * condition holds only when the reader neither failed nor stopped short of the end.
 */
#include "render/css_conditions.h"

#include <charconv>
#include <string>
#include <system_error>
#include <vector>

#include "render/css_tokenizer.h"
#include "render/html_renderer_scan.h"

namespace {

// The fixed screen every query is judged by; its aspect-ratio is 1280/1024 = 1.25.
constexpr double kViewportWidth = 1280;
constexpr double kViewportHeight = 1024;
constexpr double kFontSize = 16;  // the default, for em and rem

std::string lowered_without_comments(std::string_view text) {
  return lowered_ascii(css_without_comments(text));
}

// Reads conditions of the form "not (...)", "(...) and (...)", "(...) or
// (...)" with a test for what stands inside the parentheses.
class ConditionReader {
 public:
  explicit ConditionReader(std::string_view text) : text_(text) {}

  // "and" and "or" chain left to right with no precedence. in_parens runs before the value is
  // combined, so each operand is read past even when the result is already settled. "not" takes
  // one part and returns, so "not (a) and (b)" leaves "and (b)" unread, and callers that check
  // at_end then reject it.
  template <typename Test>
  bool condition(Test test) {
    skip_space();
    if (word_ahead("not")) {
      at_ += 3;
      return !in_parens(test);
    }
    bool value = in_parens(test);
    while (true) {
      skip_space();
      if (word_ahead("and")) {
        at_ += 3;
        value = in_parens(test) && value;
      } else if (word_ahead("or")) {
        at_ += 2;
        value = in_parens(test) || value;
      } else {
        return value;
      }
    }
  }

  bool at_end() {
    skip_space();
    return at_ >= text_.size();
  }
  bool failed() const { return failed_; }

  void skip_space() {
    while (at_ < text_.size() && is_collapsible_space(text_[at_])) ++at_;
  }
  // Only a whole word counts: "notch" or "order" is not read as "not" or "or", because the word
  // must end in space, '(' or the text's end.
  bool word_ahead(std::string_view word) const {
    if (text_.compare(at_, word.size(), word) != 0) return false;
    const size_t after = at_ + word.size();
    return after >= text_.size() || is_collapsible_space(text_[after]) || text_[after] == '(';
  }
  // The next word, read past.
  std::string_view word() {
    skip_space();
    const size_t start = at_;
    while (at_ < text_.size() && !is_collapsible_space(text_[at_]) && text_[at_] != '(' &&
           text_[at_] != ')')
      ++at_;
    return text_.substr(start, at_ - start);
  }

 private:
  template <typename Test>
  bool in_parens(Test test) {
    skip_space();
    // A part that is not in parentheses must be a name followed at once by '('. Only selector(...)
    // then holds. A bare word or a missing '(' sets failed.
    if (at_ >= text_.size() || text_[at_] != '(') {
      // A function such as selector(...) stands for itself.
      const size_t start = at_;
      while (at_ < text_.size() && text_[at_] != '(' && !is_collapsible_space(text_[at_])) ++at_;
      if (at_ >= text_.size() || text_[at_] != '(' || at_ == start) {
        failed_ = true;
        return false;
      }
      const std::string_view name = text_.substr(start, at_ - start);
      at_ = css_skip_component(text_, at_);
      return name == "selector";
    }
    const size_t end = css_skip_component(text_, at_);
    // The inside runs from after '(' to the component's end, less its closing ')' when there is
    // one, so an unclosed group still yields its text.
    std::string_view inside = text_.substr(at_ + 1, end - at_ - 1);
    if (!inside.empty() && inside.back() == ')') inside.remove_suffix(1);
    at_ = end;
    const std::string_view trimmed = css_trim(inside);
    // "((a) or (b))" and "(not (a))" are read as nested conditions when they parse to the end;
    // otherwise the whole inside goes to the test as one feature.
    if (!trimmed.empty() && (trimmed[0] == '(' || trimmed.starts_with("not"))) {
      ConditionReader nested(trimmed);
      const bool value = nested.condition(test);
      if (!nested.failed() && nested.at_end()) return value;
    }
    return test(trimmed);
  }

  std::string_view text_;
  size_t at_ = 0;
  bool failed_ = false;
};

// Reads the number that `text` starts with, a decimal point whatever the C
// locale says, and leaves in `rest` what follows it. False when none does.
bool read_number(std::string_view text, double& number, std::string_view& rest) {
  // A sign of '+' is read as strtod reads it; std::from_chars takes only '-'.
  if (text.size() > 1 && text[0] == '+' && text[1] != '+' && text[1] != '-') {
    text.remove_prefix(1);
  }
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
  if (error != std::errc()) return false;
  rest = text.substr(static_cast<size_t>(end - text.data()));
  return true;
}

// A length in CSS pixels, or a negative value when it is none.
double length_of(std::string_view value) {
  double number = 0;
  std::string_view unit;
  if (!read_number(css_trim(value), number, unit)) return -1;
  unit = css_trim(unit);
  // A bare number is a length only when it is 0, so "(min-width: 600)" holds no length and fails.
  // Examples: 2em = 32, 12pt = 16, 2.54cm = 96.
  if (unit == "px" || (unit.empty() && number == 0)) return number;
  if (unit == "em" || unit == "rem") return number * kFontSize;
  if (unit == "pt") return number * 96 / 72;
  if (unit == "vw") return number * kViewportWidth / 100;
  if (unit == "vh") return number * kViewportHeight / 100;
  if (unit == "cm") return number * 96 / 2.54;
  if (unit == "mm") return number * 96 / 25.4;
  if (unit == "in") return number * 96;
  return -1;
}

// A plain number, a ratio "a/b", a resolution in dppx or dpi.
double number_of(std::string_view value) {
  double number = 0;
  std::string_view rest;
  if (!read_number(css_trim(value), number, rest)) return -1;
  rest = css_trim(rest);
  // "16/9" gives about 1.78; a divisor of zero or less gives -1.
  if (!rest.empty() && rest[0] == '/') {
    double below = 0;
    std::string_view after_divisor;
    if (!read_number(css_trim(rest.substr(1)), below, after_divisor)) return -1;
    return below > 0 ? number / below : -1;
  }
  // 192dpi gives a pixel ratio of 2.
  if (rest == "dpi") return number / 96;
  if (rest == "dpcm") return number * 2.54 / 96;
  if (rest == "dppx" || rest == "x" || rest.empty()) return number;
  return -1;
}

// The value of a numeric feature, or a negative value when it is unknown.
double feature_value(std::string_view name, bool& is_length) {
  // is_length tells the caller whether the other side is read by length_of or number_of. Features
  // that are 0 here, such as monochrome, fail a bare test.
  is_length = true;
  if (name == "width" || name == "device-width") return kViewportWidth;
  if (name == "height" || name == "device-height") return kViewportHeight;
  is_length = false;
  if (name == "aspect-ratio" || name == "device-aspect-ratio")
    return kViewportWidth / kViewportHeight;
  if (name == "resolution" || name == "-webkit-device-pixel-ratio" ||
      name == "device-pixel-ratio") {
    return 1;
  }
  if (name == "color") return 8;
  if (name == "monochrome" || name == "color-index" || name == "grid") return 0;
  return -1;
}

bool compare(double left, std::string_view op, double right) {
  if (op == "<") return left < right;
  if (op == "<=") return left <= right;
  if (op == ">") return left > right;
  if (op == ">=") return left >= right;
  // "==" and any operator not listed are false.
  return op == "=" && left == right;
}

// "name: value" or "name" for a keyword feature.
bool keyword_feature(std::string_view name, std::string_view value) {
  // With no value, a feature holds when its fixed value is neither none nor no-preference:
  // "(hover)" holds, "(forced-colors)" does not. A given value must match exactly, so
  // "(orientation: portrait)" fails.
  struct Known {
    std::string_view name;
    std::string_view value;  // the value that holds; empty: any value but none/0
  };
  static constexpr Known kKnown[] = {
      {"orientation", "landscape"},
      {"prefers-color-scheme", "light"},
      {"prefers-reduced-motion", "no-preference"},
      {"prefers-reduced-transparency", "no-preference"},
      {"prefers-contrast", "no-preference"},
      {"forced-colors", "none"},
      {"inverted-colors", "none"},
      {"hover", "hover"},
      {"any-hover", "hover"},
      {"pointer", "fine"},
      {"any-pointer", "fine"},
      {"scan", "progressive"},
      {"display-mode", "browser"},
      {"scripting", "enabled"},
      {"update", "fast"},
      {"dynamic-range", "standard"},
      {"video-dynamic-range", "standard"},
      {"overflow-block", "scroll"},
      {"overflow-inline", "scroll"},
      {"color-gamut", "srgb"},
  };
  for (const Known& known : kKnown) {
    if (name != known.name) continue;
    if (value.empty()) return known.value != "none" && known.value != "no-preference";
    return value == known.value;
  }
  return false;
}

bool media_feature(std::string_view feature) {
  // Range form: "width >= 600px", "400px < width < 800px".
  const size_t op_at = feature.find_first_of("<>=");
  if (op_at != std::string_view::npos && feature.find(':') == std::string_view::npos) {
    std::vector<std::string_view> parts;
    std::vector<std::string_view> ops;
    size_t at = 0;
    while (at < feature.size()) {
      const size_t op = feature.find_first_of("<>=", at);
      parts.push_back(css_trim(feature.substr(at, op == std::string_view::npos ? op : op - at)));
      if (op == std::string_view::npos) break;
      size_t op_end = op + 1;
      if (op_end < feature.size() && feature[op_end] == '=') ++op_end;
      ops.push_back(feature.substr(op, op_end - op));
      at = op_end;
    }
    if (parts.size() != ops.size() + 1 || parts.size() < 2 || parts.size() > 3) return false;
    size_t name_index = parts.size();
    bool is_length = false;
    double value = -1;
    // The first part naming a known numeric feature is the name; with none the feature fails.
    for (size_t k = 0; k < parts.size(); ++k) {
      const double v = feature_value(parts[k], is_length);
      if (v >= 0) {
        name_index = k;
        value = v;
        break;
      }
    }
    if (name_index == parts.size()) return false;
    bool holds = true;
    // An operator right after the name reads "name op bound"; one before it reads "bound op name".
    // Example: "400px < width < 800px" tests 400 < 1280, which holds, then 1280 < 800, which
    // fails.
    for (size_t k = 0; k < ops.size(); ++k) {
      const size_t other = k == name_index ? k + 1 : k;
      const double bound = is_length ? length_of(parts[other]) : number_of(parts[other]);
      if (bound < 0) return false;
      holds = holds &&
              (k == name_index ? compare(value, ops[k], bound) : compare(bound, ops[k], value));
    }
    return holds;
  }
  const size_t colon = feature.find(':');
  std::string_view name = css_trim(feature.substr(0, colon));
  const std::string_view value =
      colon == std::string_view::npos ? std::string_view() : css_trim(feature.substr(colon + 1));
  std::string_view op = "=";
  // "min-" becomes >= and "max-" becomes <=. Of the -webkit- forms only device-pixel-ratio
  // survives, as resolution: "-webkit-min-device-pixel-ratio: 2" tests 1 >= 2 and fails. Any other
  // -webkit- name becomes empty and fails.
  for (const std::string_view prefix : {"min-", "max-", "-webkit-min-", "-webkit-max-"}) {
    if (name.starts_with(prefix)) {
      op = prefix.find("min") != std::string_view::npos ? ">=" : "<=";
      name.remove_prefix(prefix.size());
      if (prefix.starts_with("-webkit-")) name = name == "device-pixel-ratio" ? "resolution" : "";
      break;
    }
  }
  if (name.starts_with("min--moz-") || name.starts_with("max--moz-")) return false;
  bool is_length = false;
  const double actual = feature_value(name, is_length);
  if (actual >= 0) {
    // A bare numeric feature holds when its value is nonzero: "(color)" holds, while a bare
    // "(min-width)" fails.
    if (value.empty()) return op == "=" && actual != 0;
    const double wanted = is_length ? length_of(value) : number_of(value);
    return wanted >= 0 && compare(actual, op, wanted);
  }
  // Keyword features take no min-/max- prefix.
  return op == "=" && keyword_feature(name, value);
}

bool media_query(std::string_view query) {
  ConditionReader reader(query);
  reader.skip_space();
  // A query that starts with '(' is a condition alone, with no media type.
  if (!query.empty() && css_trim(query)[0] == '(') {
    const bool value = reader.condition(media_feature);
    return !reader.failed() && reader.at_end() && value;
  }
  bool negated = false;
  std::string_view type = reader.word();
  if (type == "not" || type == "only") {
    negated = type == "not";
    type = reader.word();
  }
  // Only all and screen hold. The other listed types are known but false, and an unknown type
  // fails the whole query even under "not": "not print" holds, "not foo" does not.
  bool value = type == "all" || type == "screen";
  if (type != "all" && type != "screen" && type != "print" && type != "speech" && type != "tv" &&
      type != "projection" && type != "handheld" && type != "braille" && type != "embossed" &&
      type != "aural" && type != "tty") {
    return false;
  }
  // After the type, only "and" and a condition may follow. "not" negates the type and the
  // condition together: "not screen and (min-width: 2000px)" holds.
  if (!reader.at_end()) {
    if (reader.word() != "and") return false;
    const bool condition = reader.condition(media_feature);
    if (reader.failed() || !reader.at_end()) return false;
    value = value && condition;
  }
  return negated ? !value : value;
}

// Any "name: value" with both sides filled holds unless the name has a -moz-, -ms- or -o- prefix;
// the value itself is not judged, so "(display: grid)" holds.
bool supports_declaration(std::string_view inside) {
  const size_t colon = inside.find(':');
  if (colon == std::string_view::npos) return false;
  const std::string_view name = css_trim(inside.substr(0, colon));
  if (name.empty() || css_trim(inside.substr(colon + 1)).empty()) return false;
  return !name.starts_with("-moz-") && !name.starts_with("-ms-") && !name.starts_with("-o-");
}

}  // namespace

bool css_media_matches(std::string_view queries) {
  const std::string text = lowered_without_comments(queries);
  // An empty or blank list matches.
  if (css_trim(text).empty()) return true;
  size_t at = 0;
  // The list splits at commas outside brackets and parentheses, and one matching query is enough.
  // A trailing comma adds an empty query, which has no known type and so fails.
  while (at <= text.size()) {
    size_t comma = at;
    while (comma < text.size() && text[comma] != ',') comma = css_skip_component(text, comma);
    if (media_query(css_trim(std::string_view(text).substr(at, comma - at)))) return true;
    at = comma + 1;
  }
  return false;
}

bool css_supports(std::string_view condition) {
  const std::string text = lowered_without_comments(condition);
  ConditionReader reader(text);
  const bool value = reader.condition(supports_declaration);
  return !reader.failed() && reader.at_end() && value;
}
