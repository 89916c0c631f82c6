/*
 * Turns one rule expression into a SourceRule by peeling it in a fixed order: trim, refuse what
 * lies outside the subset, read a list's leading sign, cut off the "##" tail, split on "&&" or
 * "||", then parse each operand as XPath, "@css:" or '@'-joined default steps. Each helper reports
 * failure through `fail`, which fills the SourceRuleError and returns false, so every caller can
 * return its result directly. parse_source_rule builds into a local rule and assigns it only on
 * success, so the caller's rule is untouched by a failed parse.
 */
#include <algorithm>
#include <cctype>
#include <charconv>
#include <utility>

#include "rules/source_rule.h"
#include "text/regex_engine.h"

namespace {

// Positions beyond this are no real page's; the bound keeps arithmetic safe.
constexpr int kMaxPosition = 1 << 20;

// `prefix` must already be lower case; only `text` is folded, byte by byte in ASCII.
bool starts_with_nocase(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (size_t k = 0; k < prefix.size(); ++k) {
    if (std::tolower(static_cast<unsigned char>(text[k])) != prefix[k]) return false;
  }
  return true;
}

std::string lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

std::string_view trim(std::string_view text) {
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front()))) {
    text.remove_prefix(1);
  }
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) {
    text.remove_suffix(1);
  }
  return text;
}

// Always gives at least one part; adjacent or trailing separators give empty parts, e.g.
// split("a@b@", "@") gives "a", "b" and "".
std::vector<std::string_view> split(std::string_view text, std::string_view separator) {
  std::vector<std::string_view> parts;
  size_t from = 0;
  for (size_t at = text.find(separator); at != std::string_view::npos;
       at = text.find(separator, from)) {
    parts.push_back(text.substr(from, at - from));
    from = at + separator.size();
  }
  parts.push_back(text.substr(from));
  return parts;
}

// The whole trimmed text must be the number, with nothing after it, and it must lie strictly
// between -kMaxPosition and kMaxPosition; from_chars takes no leading '+', so "+3" fails.
bool read_int(std::string_view text, int* value) {
  text = trim(text);
  if (text.empty()) return false;
  const char* end = text.data() + text.size();
  auto [stop, failure] = std::from_chars(text.data(), end, *value);
  return failure == std::errc() && stop == end && *value > -kMaxPosition && *value < kMaxPosition;
}

bool fail(SourceRuleError* error, SourceRuleError::Kind kind, std::string message) {
  error->kind = kind;
  error->message = std::move(message);
  return false;
}

bool unsupported(SourceRuleError* error, std::string_view what) {
  return fail(error, SourceRuleError::Kind::kUnsupported, std::string(what));
}

// "0:2:-1" (old form): indices, each kept or, after '!', left out.
bool parse_index_list(std::string_view text, bool exclude, SourcePositions* positions) {
  positions->exclude = exclude;
  // Each ':'-separated part becomes a single index, never a range: "0:2:-1" gives the items 0, 2
  // and -1, and an empty part as in "0::1" fails the list.
  for (std::string_view part : split(text, ":")) {
    SourcePositions::Item item;
    if (!read_int(part, &item.start)) return false;
    positions->items.push_back(item);
  }
  return true;
}

// The inside of "[...]": "!" to leave out, then items "n" or "start:end[:step]".
bool parse_bracket(std::string_view text, SourcePositions* positions) {
  text = trim(text);
  if (!text.empty() && text.front() == '!') {
    positions->exclude = true;
    text.remove_prefix(1);
  }
  // "1:5:2" gives a range from 1 to 5 with step 2; an empty bound keeps its default, so ":" alone
  // is start 0, end -1, which is the whole list, and "-1:0" is a range from -1 down to 0.
  for (std::string_view part : split(text, ",")) {
    SourcePositions::Item item;
    const std::vector<std::string_view> bounds = split(part, ":");
    if (bounds.size() > 3) return false;
    if (bounds.size() == 1) {
      if (!read_int(bounds[0], &item.start)) return false;
    } else {
      item.range = true;
      if (!trim(bounds[0]).empty() && !read_int(bounds[0], &item.start)) return false;
      if (!trim(bounds[1]).empty() && !read_int(bounds[1], &item.end)) return false;
      // A step must be positive; a zero or negative step refuses the whole bracket.
      if (bounds.size() == 3 && (!read_int(bounds[2], &item.step) || item.step <= 0)) {
        return false;
      }
    }
    positions->items.push_back(item);
  }
  // An empty or blank bracket fails here, because its single empty part does not read as an
  // integer.
  return !positions->items.empty();
}

bool parse_css(std::string_view text, std::vector<CssComplexSelector>* css,
               SourceRuleError* error) {
  auto parsed = parse_css_selectors(trim(text));
  if (!parsed || parsed->empty()) {
    return unsupported(error, "selector '" + std::string(text) + "' is outside the CSS subset");
  }
  *css = std::move(*parsed);
  return true;
}

// Only digits, '-' and ':' pass, so a name such as "item" never counts as a position; "-" or ":"
// alone passes this test but then fails parse_index_list.
bool is_index_list(std::string_view text) {
  if (text.empty()) return false;
  return std::all_of(text.begin(), text.end(),
                     [](char c) { return (c >= '0' && c <= '9') || c == '-' || c == ':'; });
}

// One step of the default syntax: "type.name.position", "type.name!a:b",
// "children", or a CSS selector, each with an optional "[...]".
bool parse_step(std::string_view text, SourceStep* step, SourceRuleError* error) {
  // The bracket is tried first, then the type is whatever comes before the first dot; a step with
  // no dot is taken whole as the type.
  text = trim(text);
  if (text.empty()) return unsupported(error, "an empty step");
  if (text.back() == ']') {
    const size_t open = text.rfind('[');
    // A CSS attribute test ends in ']' too; only a list of positions counts.
    if (open != std::string_view::npos) {
      SourcePositions positions;
      // The slice drops both '[' and the final ']'. When the inside is not a position list, as in
      // "a[href]", `text` stays whole and is parsed below as a CSS selector.
      if (parse_bracket(text.substr(open + 1, text.size() - open - 2), &positions)) {
        step->positions = std::move(positions);
        text = trim(text.substr(0, open));
      }
    }
  }
  const size_t dot = text.find('.');
  const std::string type = lower(text.substr(0, dot));
  if (type == "children") {
    step->kind = SourceStep::Kind::kChildren;
    // "children" with a dot accepts only the old index form, and only when no bracket already gave
    // positions.
    if (dot == std::string_view::npos) return true;
    if (step->positions.empty() && is_index_list(text.substr(dot + 1)) &&
        parse_index_list(text.substr(dot + 1), false, &step->positions)) {
      return true;
    }
    return unsupported(error, "step '" + std::string(text) + "' is outside the subset");
  }
  // A typed step needs a dot, so a bare "class" or "div.title" (type "div") is parsed as a CSS
  // selector instead.
  const bool typed = dot != std::string_view::npos &&
                     (type == "class" || type == "id" || type == "tag" || type == "text");
  if (!typed) {
    step->kind = SourceStep::Kind::kCss;
    return parse_css(text, &step->css, error);
  }
  std::string_view rest = text.substr(dot + 1);
  // An exclusion takes everything after the first '!'; it is tried before a trailing position, so
  // "class.x!0:1" excludes indices 0 and 1 of the elements with class x.
  if (const size_t bang = rest.find('!');
      bang != std::string_view::npos && step->positions.empty()) {
    if (!parse_index_list(rest.substr(bang + 1), true, &step->positions)) {
      return unsupported(error, "exclusion '" + std::string(rest.substr(bang)) + "' is not a list");
    }
    rest = rest.substr(0, bang);
  } else if (const size_t last = rest.rfind('.'); last != std::string_view::npos &&
                                                  step->positions.empty() &&
                                                  is_index_list(rest.substr(last + 1))) {
    if (!parse_index_list(rest.substr(last + 1), false, &step->positions)) {
      return unsupported(error,
                         "position '" + std::string(rest.substr(last + 1)) + "' is not a list");
    }
    rest = rest.substr(0, last);
  }
  if (rest.empty()) return unsupported(error, "step '" + std::string(text) + "' names nothing");
  if (type == "class") {
    step->kind = SourceStep::Kind::kClass;
    // Class names are split on spaces and lowered; empty pieces from repeated spaces are dropped.
    for (std::string_view name : split(rest, " ")) {
      if (!name.empty()) step->names.push_back(lower(name));
    }
  } else if (type == "id") {
    step->kind = SourceStep::Kind::kId;
    // Id and text names keep their case, unlike class and tag names.
    step->names.emplace_back(rest);
  } else if (type == "tag") {
    step->kind = SourceStep::Kind::kTag;
    step->names.push_back(lower(rest));
    // gumbo_tag_enum gives GUMBO_TAG_UNKNOWN for names gumbo does not know; the lowered name stays
    // in `names` either way.
    step->tag = gumbo_tag_enum(step->names[0].c_str());
  } else {
    step->kind = SourceStep::Kind::kText;
    step->names.emplace_back(rest);
  }
  return true;
}

// "[@a]", "[@a='v']", "[contains(@a,'v')]", "[n]" or "[last()]".
bool parse_xpath_predicate(std::string_view text, XPathStep* step) {
  text = trim(text);
  // The forms are tried in a fixed order: last(), an integer, contains(), then an attribute test.
  // A later position predicate replaces an earlier one, while tests accumulate.
  if (text == "last()") {
    step->position = -1;
    return true;
  }
  int position = 0;
  if (read_int(text, &position)) {
    // XPath positions count from 1, so zero and negative numbers are refused.
    if (position < 1) return false;
    step->position = position;
    return true;
  }
  auto unquote = [](std::string_view value, std::string* out) {
    value = trim(value);
    // Either quote character may be used, but both ends must match.
    if (value.size() < 2 || (value.front() != '"' && value.front() != '\'') ||
        value.back() != value.front()) {
      return false;
    }
    *out = std::string(value.substr(1, value.size() - 2));
    return true;
  };
  XPathStep::Test test;
  // contains( must be written in lower case with no space before '('. The first comma ends the
  // attribute name, so the quoted value may itself hold commas.
  if (text.substr(0, 9) == "contains(" && text.back() == ')') {
    const std::string_view inside = text.substr(9, text.size() - 10);
    const size_t comma = inside.find(',');
    const std::string_view name = trim(inside.substr(0, comma));
    if (comma == std::string_view::npos || name.size() < 2 || name[0] != '@') return false;
    test.attribute = lower(name.substr(1));
    test.kind = XPathStep::Test::Kind::kContains;
    if (!unquote(inside.substr(comma + 1), &test.value)) return false;
  } else {
    if (text.empty() || text[0] != '@') return false;
    const size_t equals = text.find('=');
    // The name is what lies between '@' and '=' (or the end), trimmed and lowered; with no '=' the
    // test only asks that the attribute exists.
    test.attribute =
        lower(trim(text.substr(1, equals == std::string_view::npos ? text.npos : equals - 1)));
    if (equals != std::string_view::npos) {
      test.kind = XPathStep::Test::Kind::kEquals;
      if (!unquote(text.substr(equals + 1), &test.value)) return false;
    }
  }
  if (test.attribute.empty()) return false;
  step->tests.push_back(std::move(test));
  return true;
}

bool is_name_byte(char c) {
  // '*' counts as a name byte so that a wildcard step "*" reads as its own tag.
  return std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_' || c == '*';
}

// "//div[@id='list']/dl/dd[2]/a/@href": steps, and for a text what to take.
bool parse_xpath(std::string_view text, SourceRuleUse use, SourcePath* path,
                 SourceRuleError* error) {
  path->syntax = SourcePath::Syntax::kXPath;
  const std::string whole(text);
  size_t at = 0;
  // Every step must begin with '/' or "//"; a trailing "/" leaves an empty name and is refused
  // below.
  while (at < text.size()) {
    if (text[at] != '/') return unsupported(error, "XPath '" + whole + "' is outside the subset");
    XPathStep step;
    step.descendant = text.substr(at, 2) == "//";
    at += step.descendant ? 2 : 1;
    if (text.substr(at) == "text()" || (at < text.size() && text[at] == '@')) {
      // A terminal text() or @attr is allowed only in a text rule, only after at least one element
      // step and never straight after "//". text() means "ownText".
      if (use != SourceRuleUse::kText || step.descendant || path->xpath.empty()) {
        return unsupported(error, "XPath '" + whole + "' takes a text where elements are needed");
      }
      path->take = text[at] == '@' ? lower(text.substr(at + 1)) : "ownText";
      // Everything after '@' up to the end becomes the attribute, so "/a/@href/x" fails here
      // because '/' is not a name byte.
      if (path->take.empty() || !std::all_of(path->take.begin(), path->take.end(), is_name_byte)) {
        return unsupported(error, "XPath '" + whole + "' names no attribute");
      }
      return true;
    }
    const size_t name_end =
        std::find_if_not(text.begin() + static_cast<std::ptrdiff_t>(at), text.end(), is_name_byte) -
        text.begin();
    step.tag = lower(text.substr(at, name_end - at));
    if (step.tag.empty())
      return unsupported(error, "XPath '" + whole + "' has a step without a name");
    at = name_end;
    while (at < text.size() && text[at] == '[') {
      const size_t close = text.find(']', at);
      if (close == std::string_view::npos ||
          !parse_xpath_predicate(text.substr(at + 1, close - at - 1), &step)) {
        return unsupported(error, "XPath '" + whole + "' has a test outside the subset");
      }
      at = close + 1;
    }
    path->xpath.push_back(std::move(step));
  }
  if (path->xpath.empty()) return unsupported(error, "XPath '" + whole + "' has no step");
  // A text rule with no terminal step takes the elements' full text.
  if (use == SourceRuleUse::kText) path->take = "text";
  return true;
}

bool parse_path(std::string_view text, SourceRuleUse use, SourcePath* path,
                SourceRuleError* error) {
  text = trim(text);
  // Dispatch order: an explicit "@xpath:", a bare leading '/', "@css:", then the default steps.
  if (starts_with_nocase(text, "@xpath:"))
    return parse_xpath(trim(text.substr(7)), use, path, error);
  if (text.substr(0, 1) == "/") return parse_xpath(text, use, path, error);
  if (starts_with_nocase(text, "@css:")) {
    text = trim(text.substr(5));
    SourceStep step;
    if (use == SourceRuleUse::kText) {
      // In a text rule the last '@' separates the selector from what to take, e.g.
      // "@css:div.title@href" gives the selector "div.title" and the take "href".
      const size_t at = text.rfind('@');
      if (at == std::string_view::npos)
        return unsupported(error, "'@css:' text rule names nothing to take");
      path->take = std::string(trim(text.substr(at + 1)));
      text = text.substr(0, at);
    }
    if (!parse_css(text, &step.css, error)) return false;
    path->steps.push_back(std::move(step));
    return true;
  }
  // "@@" only marks default steps and is dropped; the rest is split on every '@'.
  if (text.substr(0, 2) == "@@") text.remove_prefix(2);
  std::vector<std::string_view> parts = split(text, "@");
  if (use == SourceRuleUse::kText) {
    // In a text rule the last part is what to take: "class.name@a@href" gives the steps
    // "class.name" and "a", taking "href", while a bare "text" leaves no steps at all.
    path->take = std::string(trim(parts.back()));
    parts.pop_back();
    if (path->take.empty())
      return unsupported(error, "rule '" + std::string(text) + "' names nothing to take");
  }
  for (std::string_view part : parts) {
    SourceStep step;
    if (!parse_step(part, &step, error)) return false;
    path->steps.push_back(std::move(step));
  }
  // A list rule must select something; a text rule may have no steps.
  if (use == SourceRuleUse::kList && path->steps.empty()) {
    return unsupported(error, "an empty list rule");
  }
  return true;
}

// What no rule of the subset may hold, and why.
bool refuse_outside_subset(std::string_view text, SourceRuleError* error) {
  // Scripts are checked first, so an expression with both a script and JSONPath is reported as a
  // script; "{{" counts as a script.
  if (text.find("@js:") != std::string_view::npos || text.find("<js>") != std::string_view::npos ||
      text.find("{{") != std::string_view::npos || starts_with_nocase(text, "js:")) {
    return fail(error, SourceRuleError::Kind::kScript, "a script");
  }
  if (text.substr(0, 2) == "$." || text.substr(0, 2) == "$[" ||
      starts_with_nocase(text, "@json:")) {
    return fail(error, SourceRuleError::Kind::kJsonPath, "JSONPath");
  }
  if (text.find("@put:") != std::string_view::npos ||
      text.find("@get:") != std::string_view::npos) {
    return unsupported(error, "rule variables (@put, @get)");
  }
  if (text.substr(0, 1) == ":") return unsupported(error, "a regex list (':')");
  if (text.find("%%") != std::string_view::npos) return unsupported(error, "interleaving ('%%')");
  return true;
}

bool parse_regex_part(std::string_view text, SourceRule* rule, SourceRuleError* error) {
  // Receives what follows the first "##". For "ab##x###" the "###" is stripped first, leaving the
  // pattern "ab" and the replacement "x"; with no second "##" the replacement stays empty.
  if (text.size() >= 3 && text.substr(text.size() - 3) == "###") {
    rule->first_match_only = true;
    text.remove_suffix(3);
  }
  const size_t separator = text.find("##");
  const std::string_view pattern = text.substr(0, separator);
  if (separator != std::string_view::npos) rule->replacement = text.substr(separator + 2);
  auto engine = std::make_shared<RegexEngine>();
  // An empty pattern, as in a rule ending in "##", is refused as not compiling; the engine's
  // message is added only when it has one.
  if (pattern.empty() || !engine->compile(pattern, false, false)) {
    return fail(error, SourceRuleError::Kind::kPattern,
                "pattern '" + std::string(pattern) + "' does not compile" +
                    (engine->error_message().empty() ? "" : ": " + engine->error_message()));
  }
  rule->regex = std::move(engine);
  return true;
}

}  // namespace

bool parse_source_rule(std::string_view expression, SourceRuleUse use, SourceRule* rule,
                       SourceRuleError* error) {
  SourceRule parsed;
  // The expression is kept as given, before trimming.
  parsed.expression = expression;
  std::string_view text = trim(expression);
  // A blank expression parses to the empty rule, whose empty() is true.
  if (text.empty()) {
    *rule = std::move(parsed);
    return true;
  }
  if (!refuse_outside_subset(text, error)) return false;
  // Only list rules read a sign; '+' is consumed with no effect, and in a text rule a leading '-'
  // stays part of the path.
  if (use == SourceRuleUse::kList && (text.front() == '-' || text.front() == '+')) {
    parsed.reverse = text.front() == '-';
    text = trim(text.substr(1));
  }
  // The "##" tail is cut before looking for joins, so "&&" or "||" inside a pattern never splits
  // the rule, and the pattern applies to the texts of all operands.
  const size_t regex_at = text.find("##");
  if (regex_at != std::string_view::npos) {
    if (!parse_regex_part(text.substr(regex_at + 2), &parsed, error)) return false;
    text = trim(text.substr(0, regex_at));
  }
  const bool all = text.find("&&") != std::string_view::npos;
  const bool first = text.find("||") != std::string_view::npos;
  if (all && first) return unsupported(error, "'&&' and '||' in one rule");
  // With neither join present the rule has one path and the default kAll.
  parsed.join = first ? SourceRule::Join::kFirst : SourceRule::Join::kAll;
  // Only a text rule with a pattern may select nothing: "##<title>(.*)</title>" becomes one
  // whole-page path that the regex reads.
  if (text.empty()) {
    if (use == SourceRuleUse::kList || !parsed.regex)
      return unsupported(error, "a rule with no selection");
    SourcePath whole;
    whole.syntax = SourcePath::Syntax::kWholePage;
    parsed.paths.push_back(std::move(whole));
  } else {
    // Any empty operand, as in "a&&", fails in parse_step or parse_path and refuses the whole
    // rule.
    for (std::string_view part : split(text, first ? "||" : "&&")) {
      SourcePath path;
      if (!parse_path(part, use, &path, error)) return false;
      parsed.paths.push_back(std::move(path));
    }
  }
  *rule = std::move(parsed);
  return true;
}
