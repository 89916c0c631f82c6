#include "platform/html_renderer_scan.h"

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
    if (equals_ignoring_case(html.substr(at, sought.size()), sought)) return at;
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

bool drop_head_raw_text(std::string_view html, std::string& out) {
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
      name.push_back(lower_ascii(html[name_end]));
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
      if (name != "title" && close > tag_end) dropped.emplace_back(tag_end, close);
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
