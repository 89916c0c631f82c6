#include "render/html_renderer_scan.h"

#include <gumbo.h>

#include "render/html_renderer_layout.h"

#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

namespace {

// Elements that may stand in the head as the page opens, other than the
// raw-text ones: none of them changes how the following markup is read.
bool is_plain_head_element(std::string_view name) {
  return name == "html" || name == "head" || name == "meta" || name == "link" || name == "base";
}

// Bounds on what gumbo is handed. Its tree builder walks the stack of open
// elements for scope checks at most tags, so its time grows with the number of
// tags times the depth: tens of thousands of nested levels, or hundreds of
// thousands of stray end tags under thousands of open ones, take it seconds to
// minutes. Real pages nest a few dozen levels and cost a few million steps at
// most.
constexpr size_t kMaxNestingDepth = 3000;
constexpr size_t kMaxScopeSteps = 30'000'000;

// Elements that a start tag of their own kind closes, so a run of them does
// not nest (and outside their own containers they are ignored).
bool closes_own_kind(GumboTag tag) {
  switch (tag) {
    case GUMBO_TAG_P:
    case GUMBO_TAG_LI:
    case GUMBO_TAG_DT:
    case GUMBO_TAG_DD:
    case GUMBO_TAG_OPTION:
    case GUMBO_TAG_TR:
    case GUMBO_TAG_TD:
    case GUMBO_TAG_TH:
    case GUMBO_TAG_TBODY:
    case GUMBO_TAG_THEAD:
    case GUMBO_TAG_TFOOT:
    case GUMBO_TAG_CAPTION:
    case GUMBO_TAG_COLGROUP:
      return true;
    default:
      return false;
  }
}

bool is_void(GumboTag tag) {
  switch (tag) {
    case GUMBO_TAG_AREA:
    case GUMBO_TAG_BASE:
    case GUMBO_TAG_BASEFONT:
    case GUMBO_TAG_BGSOUND:
    case GUMBO_TAG_BR:
    case GUMBO_TAG_COL:
    case GUMBO_TAG_EMBED:
    case GUMBO_TAG_FRAME:
    case GUMBO_TAG_HR:
    case GUMBO_TAG_IMAGE:
    case GUMBO_TAG_IMG:
    case GUMBO_TAG_INPUT:
    case GUMBO_TAG_KEYGEN:
    case GUMBO_TAG_LINK:
    case GUMBO_TAG_META:
    case GUMBO_TAG_PARAM:
    case GUMBO_TAG_SOURCE:
    case GUMBO_TAG_TRACK:
    case GUMBO_TAG_WBR:
      return true;
    default:
      return false;
  }
}

// Elements whose content the tokenizer reads as text up to their end tag
// (outside SVG and MathML).
bool holds_raw_text(GumboTag tag) {
  switch (tag) {
    case GUMBO_TAG_SCRIPT:
    case GUMBO_TAG_STYLE:
    case GUMBO_TAG_XMP:
    case GUMBO_TAG_IFRAME:
    case GUMBO_TAG_NOEMBED:
    case GUMBO_TAG_NOFRAMES:
    case GUMBO_TAG_TEXTAREA:
    case GUMBO_TAG_TITLE:
      return true;
    default:
      return false;
  }
}

// Whether an end tag may close an open element beneath this one: the tree
// builder lets it pass phrasing and unknown elements only.
bool end_tag_passes(GumboTag tag) {
  return tag == GUMBO_TAG_UNKNOWN || (layout_of_tag(tag) == Layout::kInline &&
                                      tag != GUMBO_TAG_BUTTON && tag != GUMBO_TAG_MARQUEE);
}

bool is_foreign_root(GumboTag tag) { return tag == GUMBO_TAG_SVG || tag == GUMBO_TAG_MATH; }

struct OpenElement {
  std::string name;
  GumboTag tag;
};

}  // namespace

size_t word_end(std::string_view text, size_t at) {
  // A word has a byte below 0x21 exactly when this is not zero (bytes of
  // 0x80 and above never set it).
  constexpr uint64_t kOnes = 0x0101010101010101ull;
  for (uint64_t word; at + 8 <= text.size(); at += 8) {
    std::memcpy(&word, text.data() + at, 8);
    if (((word - kOnes * 0x21) & ~word & kOnes * 0x80) != 0) break;
  }
  while (at < text.size() && !is_collapsible_space(text[at])) ++at;
  return at;
}

size_t find_ignoring_case(std::string_view html, std::string_view sought, size_t from) {
  for (size_t at = html.find('<', from); at != std::string_view::npos;
       at = html.find('<', at + 1)) {
    if (html.size() - at < sought.size()) break;
    if (equals_ignoring_ascii_case(html.substr(at, sought.size()), sought)) return at;
  }
  return std::string_view::npos;
}

size_t skip_tag(std::string_view html, size_t at, std::vector<AttributeSpan>* attributes) {
  // The tokenizer's states inside a tag, those that read '>', '=' and quotes
  // alike taken as one (after a quoted value and after '/' read on as before
  // an attribute). A quote opens a value only where a value may start, so '='
  // and quotes inside a name or a bare value do not.
  enum class State {
    kName,
    kBeforeAttribute,
    kAttribute,
    kAfterAttribute,
    kBeforeValue,
    kBareValue,
  };
  State state = State::kName;
  AttributeSpan attribute{};
  const auto add_attribute = [&](size_t value_begin, size_t value_end, size_t end) {
    if (attributes == nullptr) return;
    attribute.value_begin = value_begin;
    attribute.value_end = value_end;
    attribute.end = end;
    attributes->push_back(attribute);
  };
  // The attribute whose name ended at `name_end` has no value.
  const auto add_valueless_attribute = [&] {
    add_attribute(attribute.name_end, attribute.name_end, attribute.name_end);
  };
  for (; at < html.size(); ++at) {
    const char c = html[at];
    const bool space = is_collapsible_space(c);
    switch (state) {
      case State::kBeforeValue:
        if (c == '"' || c == '\'') {
          const size_t value_begin = at + 1;
          at = html.find(c, value_begin);  // the value holds anything up to its quote
          if (at == std::string_view::npos) return html.size();
          add_attribute(value_begin, at, at + 1);
          state = State::kBeforeAttribute;
        } else if (c == '>') {
          add_attribute(at, at, at);
          return at + 1;
        } else if (!space) {
          attribute.value_begin = at;
          state = State::kBareValue;
        }
        continue;
      case State::kBareValue:
        if (c == '>' || space) add_attribute(attribute.value_begin, at, at);
        if (c == '>') return at + 1;
        if (space) state = State::kBeforeAttribute;
        continue;
      default:
        break;
    }
    if (state == State::kAttribute && (space || c == '/' || c == '=' || c == '>')) {
      attribute.name_end = at;
    }
    const bool name_ended = state == State::kAttribute || state == State::kAfterAttribute;
    if (space) {
      if (state == State::kAttribute) {
        state = State::kAfterAttribute;
      } else if (state != State::kAfterAttribute) {
        state = State::kBeforeAttribute;
      }
      continue;
    }
    if (c == '=' && name_ended) {
      state = State::kBeforeValue;
      continue;
    }
    // Anything else ends an attribute without a value.
    if (c == '>' || c == '/' || state == State::kAfterAttribute) {
      if (name_ended) add_valueless_attribute();
    }
    if (c == '>') return at + 1;
    if (c == '/') {
      state = State::kBeforeAttribute;
    } else if (state != State::kName && state != State::kAttribute) {
      attribute.name_begin = at;
      state = State::kAttribute;
    }
  }
  return html.size();
}

size_t comment_end(std::string_view html, size_t at) {
  // "<!-->" and "<!--->" end where they stand; "--!>" needs dashes of its
  // own after the opening "<!--".
  for (size_t dashes = html.find("--", at + 2); dashes != std::string_view::npos;
       dashes = html.find("--", dashes + 1)) {
    if (html.compare(dashes + 2, 1, ">") == 0) return dashes + 3;
    if (dashes >= at + 4 && html.compare(dashes + 2, 2, "!>") == 0) return dashes + 4;
  }
  return std::string_view::npos;
}

size_t raw_text_end(std::string_view html, std::string_view name, size_t from) {
  const std::string sought = "</" + std::string(name);
  for (size_t at = find_ignoring_case(html, sought, from); at != std::string_view::npos;
       at = find_ignoring_case(html, sought, at + 1)) {
    const size_t after = at + sought.size();
    if (after < html.size() && is_tag_name_end(html[after])) return at;
  }
  return std::string_view::npos;
}

bool drop_head_scripts(std::string_view html, std::string& out) {
  std::vector<std::pair<size_t, size_t>> dropped;  // [begin, end) of each text
  size_t at = 0;
  while (true) {
    while (at < html.size() && is_collapsible_space(html[at])) ++at;
    if (at >= html.size() || html[at] != '<') break;
    if (html.compare(at, 4, "<!--") == 0) {
      at = comment_end(html, at);
      if (at == std::string_view::npos) break;
      continue;
    }
    const bool end_tag = html.compare(at, 2, "</") == 0;
    size_t name_end = at + (end_tag ? 2 : 1);
    std::string name;
    if (!end_tag && name_end < html.size() && html[name_end] == '!') {
      ++name_end;  // <!DOCTYPE ...>, which ends at its first '>'
      name = "!";
    }
    for (; name_end < html.size() && !is_tag_name_end(html[name_end]); ++name_end) {
      name.push_back(ascii_lower(html[name_end]));
    }
    if (name == "!doctype") {
      const size_t close = html.find('>', name_end);
      if (close == std::string_view::npos) break;
      at = close + 1;
      continue;
    }
    const size_t tag_end = skip_tag(html, name_end);
    if (tag_end == html.size()) break;
    if (end_tag) {
      if (name != "head") break;
      at = tag_end;
      continue;
    }
    if (name == "style" || name == "script" || name == "title") {
      const size_t close = raw_text_end(html, name, tag_end);
      if (close == std::string_view::npos) break;
      if (name == "script" &&
          html.substr(tag_end, close - tag_end).find("<!--") != std::string_view::npos) {
        break;  // the script may run past this end tag
      }
      if (name == "script" && close > tag_end) dropped.emplace_back(tag_end, close);
      at = skip_tag(html, close + 2 + name.size());
      continue;
    }
    if (!is_plain_head_element(name)) break;
    at = tag_end;
  }
  if (dropped.empty()) return false;
  out.clear();
  out.reserve(html.size());
  size_t kept = 0;
  for (const auto& [begin, end] : dropped) {
    out.append(html, kept, begin - kept);
    kept = end;
  }
  out.append(html, kept);
  return true;
}

bool too_costly_to_parse(std::string_view html) {
  std::vector<OpenElement> open;
  size_t foreign = 0;  // open svg and math elements, where no text is raw
  size_t scope_steps = 0;
  size_t at = 0;
  while ((at = html.find('<', at)) != std::string_view::npos) {
    const size_t next = at + 1;
    if (next >= html.size()) break;
    if (html.compare(next, 3, "!--") == 0) {
      at = comment_end(html, at);
      if (at == std::string_view::npos) break;
      continue;
    }
    const bool end_tag = html[next] == '/';
    const size_t name_start = end_tag ? next + 1 : next;
    if (name_start >= html.size() || !is_ascii_letter(html[name_start])) {
      at = (html[next] == '!' || html[next] == '?' || end_tag) ? skip_tag(html, next) : next;
      continue;
    }
    size_t name_end = name_start;
    std::string name;
    for (; name_end < html.size() && !is_tag_name_end(html[name_end]); ++name_end) {
      name.push_back(ascii_lower(html[name_end]));
    }
    at = skip_tag(html, name_end);
    scope_steps += open.size();
    if (scope_steps > kMaxScopeSteps) return true;
    if (end_tag) {
      for (size_t k = open.size(); k > 0; --k) {
        if (open[k - 1].name == name) {
          for (size_t popped = k - 1; popped < open.size(); ++popped) {
            if (is_foreign_root(open[popped].tag)) --foreign;
          }
          open.resize(k - 1);
          break;
        }
        if (!end_tag_passes(open[k - 1].tag)) break;
      }
      continue;
    }
    const GumboTag tag = gumbo_tag_enum(name.c_str());
    if (tag == GUMBO_TAG_PLAINTEXT) break;  // the rest is text
    if (foreign == 0 && holds_raw_text(tag)) {
      at = find_ignoring_case(html, "</" + name, at);
      if (at == std::string_view::npos) break;
      continue;
    }
    if (is_void(tag) || closes_own_kind(tag)) continue;
    if (is_foreign_root(tag)) ++foreign;
    open.push_back({std::move(name), tag});
    if (open.size() > kMaxNestingDepth) return true;
  }
  return false;
}
