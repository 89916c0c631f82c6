#include "render/html_renderer_fold.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory_resource>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "render/html_renderer_attributes.h"
#include "render/html_renderer_scan.h"

namespace {

// Placeholder k is the private-use character U+F0000 + k, four bytes of
// UTF-8 starting F3 B0..BF; U+FFFFE and U+FFFFF are noncharacters.
constexpr size_t kMaxRuns = 0xFFFE;
constexpr unsigned char kPlaceholderLead = 0xF3;
constexpr size_t kPlaceholderBytes = 4;

bool is_placeholder_at(std::string_view text, size_t at) {
  return at + kPlaceholderBytes <= text.size() &&
         static_cast<unsigned char>(text[at]) == kPlaceholderLead &&
         (static_cast<unsigned char>(text[at + 1]) & 0xF0) == 0xB0;
}

void append_placeholder(size_t k, std::string& out) {
  out.push_back(static_cast<char>(kPlaceholderLead));
  out.push_back(static_cast<char>(0xB0 | (k >> 12)));
  out.push_back(static_cast<char>(0x80 | ((k >> 6) & 0x3F)));
  out.push_back(static_cast<char>(0x80 | (k & 0x3F)));
}

size_t placeholder_index(std::string_view text, size_t at) {
  const auto byte = [&](size_t k) { return static_cast<size_t>(text[at + k]) & 0x3F; };
  return ((byte(1) & 0x0F) << 12) | (byte(2) << 6) | byte(3);
}

bool holds_placeholders(std::string_view html) {
  for (const char* at = html.data(); (at = static_cast<const char*>(std::memchr(
                                          at, kPlaceholderLead, html.data() + html.size() - at)));
       ++at) {
    if (is_placeholder_at(html, static_cast<size_t>(at - html.data()))) return true;
  }
  return false;
}

bool is_continuation(std::string_view s, size_t at) {
  return at < s.size() && (static_cast<unsigned char>(s[at]) & 0xC0) == 0x80;
}

// What a byte says of the run character it starts: its length when that
// alone settles it, kCheck when the code point must be looked at, 0 when it
// cannot start a run character. Markup and reference starts, bytes the
// tokenizer replaces or drops, controls and the placeholders' lead are 0.
constexpr unsigned char kCheck = 0xFF;

struct LeadTable {
  unsigned char length[256] = {};
  constexpr LeadTable() {
    for (int b = 0x20; b < 0x7F; ++b) length[b] = 1;
    length[static_cast<int>('\t')] = length[static_cast<int>('\n')] = 1;
    length[static_cast<int>('\f')] = 1;
    length[static_cast<int>('<')] = length[static_cast<int>('>')] = 0;
    length[static_cast<int>('&')] = 0;
    for (int b = 0xC2; b <= 0xDF; ++b) length[b] = kCheck;  // C1 controls
    for (int b = 0xE1; b <= 0xEC; ++b) length[b] = 3;
    length[0xE0] = length[0xED] = length[0xEE] = length[0xEF] = kCheck;
    length[0xF0] = length[0xF1] = length[0xF2] = kCheck;
  }
};
constexpr LeadTable kLeads;

// Bytes of the run character at `at`, or 0 when the byte there cannot be in
// a run: besides the lead table, invalid UTF-8, noncharacters and the
// byte-order mark.
inline size_t run_character_bytes(std::string_view s, size_t at) {
  const auto lead = static_cast<unsigned char>(s[at]);
  const unsigned char length = kLeads.length[lead];
  if (length == 1) return 1;
  if (length == 3) return is_continuation(s, at + 1) && is_continuation(s, at + 2) ? 3 : 0;
  if (length == 0) return 0;
  const auto bits = [&](size_t k) { return static_cast<uint32_t>(s[at + k]) & 0x3F; };
  if (lead <= 0xDF) {
    if (!is_continuation(s, at + 1)) return 0;
    return (((lead & 0x1Fu) << 6) | bits(1)) >= 0xA0 ? 2 : 0;
  }
  if (lead <= 0xEF) {
    if (!is_continuation(s, at + 1) || !is_continuation(s, at + 2)) return 0;
    const uint32_t code = ((lead & 0x0Fu) << 12) | (bits(1) << 6) | bits(2);
    if (code < 0x800 || (code >= 0xD800 && code <= 0xDFFF)) return 0;
    if ((code >= 0xFDD0 && code <= 0xFDEF) || code >= 0xFFFE || code == 0xFEFF) return 0;
    return 3;
  }
  if (!is_continuation(s, at + 1) || !is_continuation(s, at + 2) || !is_continuation(s, at + 3)) {
    return 0;
  }
  const uint32_t code = ((lead & 0x07u) << 18) | (bits(1) << 12) | (bits(2) << 6) | bits(3);
  return code >= 0x10000 && (code & 0xFFFE) != 0xFFFE ? 4 : 0;
}

// End of the run characters from `at`: the common ones (ASCII, and the
// three-byte characters that hold CJK text) looked at inline.
size_t run_characters_end(std::string_view s, size_t at) {
  const auto* bytes = reinterpret_cast<const unsigned char*>(s.data());
  while (at < s.size()) {
    const unsigned char length = kLeads.length[bytes[at]];
    if (length == 1) {
      ++at;
    } else if (length == 3 && at + 2 < s.size() && (bytes[at + 1] & 0xC0) == 0x80 &&
               (bytes[at + 2] & 0xC0) == 0x80) {
      at += 3;
    } else {
      const size_t character = run_character_bytes(s, at);
      if (character == 0) break;
      at += character;
    }
  }
  return at;
}

bool is_reference_character(char c) {
  return is_ascii_letter(c) || (c >= '0' && c <= '9') || c == '#' || c == ';';
}

// Past the comment, doctype, bogus comment or lone '<' at `at`, which is
// no tag. With no SVG or MathML about, "<![CDATA[" opens a bogus comment.
size_t other_markup_end(std::string_view html, size_t at) {
  const size_t next = at + 1;
  if (next >= html.size()) return html.size();
  if (html.compare(at, 4, "<!--") == 0) {
    const size_t end = comment_end(html, at);
    return end == std::string_view::npos ? html.size() : end;
  }
  const char c = html[next];
  if (c == '!' || c == '?' || c == '/') {
    if (html.compare(next, 2, "/>") == 0) return next + 2;
    const size_t close = html.find('>', next);
    return close == std::string_view::npos ? html.size() : close + 1;
  }
  return next;  // a '<' of the text
}

// Elements whose content the tokenizer reads as text up to their end tag.
bool holds_raw_text(std::string_view name) {
  return name == "script" || name == "style" || name == "title" || name == "textarea" ||
         name == "xmp" || name == "iframe" || name == "noembed" || name == "noframes";
}

// Follows the tags the way the tokenizer and tree builder read them, as far
// as telling text from markup needs, and stops where it could not be sure.
class MarkupScan {
 public:
  explicit MarkupScan(std::string_view html) : html_(html) {}

  // Where text may start again after the markup at the '<' at `at`, or npos
  // from where nothing can be folded any more.
  size_t past(size_t at) {
    attributes_.clear();
    unshown_text_ = {};
    const size_t next = at + 1;
    const bool end_tag = next < html_.size() && html_[next] == '/';
    const size_t name_start = end_tag ? next + 1 : next;
    if (name_start >= html_.size() || !is_ascii_letter(html_[name_start])) {
      return other_markup_end(html_, at);
    }
    size_t name_end = name_start;
    name_.clear();
    for (; name_end < html_.size() && !is_tag_name_end(html_[name_end]); ++name_end) {
      name_.push_back(ascii_lower(html_[name_end]));
    }
    // An isindex start tag makes text of its prompt.
    const bool values_foldable = !end_tag && name_ != "isindex";
    const size_t tag_end = skip_tag(html_, name_end, values_foldable ? &attributes_ : nullptr);
    if (end_tag) {
      if (name_ == "select") in_select_ = false;
      return tag_end;
    }
    // Foreign content reads its tags and CDATA by other rules; plaintext
    // makes the rest text.
    if (name_ == "svg" || name_ == "math" || name_ == "plaintext") return kNowhere;
    if (name_ == "select") in_select_ = true;
    if (!holds_raw_text(name_)) return tag_end;
    // Inside a select the tree builder ignores the start tags of the other
    // raw-text elements, and the tokenizer goes on reading markup.
    if (in_select_ && name_ != "script" && name_ != "textarea") return kNowhere;
    const size_t close = raw_text_end(html_, name_, tag_end);
    if (close == std::string_view::npos) return kNowhere;
    // "<!--" in a script may hide its first end tag.
    if (name_ == "script" &&
        html_.substr(tag_end, close - tag_end).find("<!--") != std::string_view::npos) {
      return kNowhere;
    }
    if (name_ == "script" || name_ == "style") unshown_text_ = {tag_end, close};
    return close;
  }

  // The content of the script or style element whose start tag past() last
  // went by: text the renderer never shows, and which no later markup
  // depends on. Empty otherwise.
  std::pair<size_t, size_t> unshown_text() const { return unshown_text_; }
  // Whether that element is a style element.
  bool in_style() const { return name_ == "style"; }

  // The attributes with a value of the start tag that past() last went by,
  // whose values may be folded; empty after other markup.
  const std::vector<AttributeSpan>& attributes() const { return attributes_; }
  // Whether that tag opens a formatting element, whose attributes the tree
  // builder compares with those of others of its kind.
  bool formatting() const { return is_formatting_element(name_); }

  static constexpr size_t kNowhere = std::string_view::npos;

 private:
  static bool is_formatting_element(std::string_view name) {
    return name == "a" || name == "b" || name == "big" || name == "code" || name == "em" ||
           name == "font" || name == "i" || name == "nobr" || name == "s" || name == "small" ||
           name == "strike" || name == "strong" || name == "tt" || name == "u";
  }

  std::string_view html_;
  std::string name_;
  std::vector<AttributeSpan> attributes_;
  std::pair<size_t, size_t> unshown_text_;
  bool in_select_ = false;
};

constexpr uint32_t kLastCodePoint = 0x10FFFF;

// The code point of the numeric character reference whose '#' is at `hash`,
// or, beyond Unicode, a value past kLastCodePoint.
uint32_t numeric_reference_value(std::string_view html, size_t hash) {
  size_t digits = hash + 1;
  const bool hex = digits < html.size() && (html[digits] == 'x' || html[digits] == 'X');
  if (hex) ++digits;
  uint32_t value = 0;
  for (; digits < html.size() && value <= kLastCodePoint; ++digits) {
    const char c = ascii_lower(html[digits]);
    const bool decimal = c >= '0' && c <= '9';
    if (!decimal && !(hex && c >= 'a' && c <= 'f')) break;
    value = value * (hex ? 16 : 10) + static_cast<uint32_t>(decimal ? c - '0' : c - 'a' + 10);
  }
  return value;
}

// Past the character reference that may start at the '&' at `at`, or npos
// for a numeric one beyond Unicode: gumbo loses the character that follows
// some of those, so what comes after cannot be folded.
size_t reference_end(std::string_view html, size_t at) {
  ++at;
  if (at < html.size() && html[at] == '#' && numeric_reference_value(html, at) > kLastCodePoint) {
    return std::string_view::npos;
  }
  while (at < html.size() && is_reference_character(html[at])) ++at;
  return at;
}

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\f'; }

// Characters the tree builder or the script and CDATA states look at when
// they end a run; a run keeps them outside.
bool may_not_end_run(char c) { return is_space(c) || c == '-' || c == ']'; }

// Attributes whose values neither the tree builder nor the renderer reads
// unless a style sheet's selector does: the renderer looks at those of
// kRendererAttributes, the tree builder at type and, on
// isindex, font and annotation-xml elements, at a few others. The tree
// builder compares the attributes of formatting elements with each other,
// so equal values there share one placeholder.
bool is_foldable_attribute(std::string_view name) {
  for (const std::string_view read : kRendererAttributes) {
    if (equals_ignoring_ascii_case(name, read)) return false;
  }
  static constexpr std::string_view kNames[] = {"href", "src",   "class",  "id",     "title", "alt",
                                                "rel",  "width", "height", "target", "data-"};
  for (const std::string_view known : kNames) {
    const bool prefix = known.back() == '-';
    if (prefix && name.size() <= known.size()) continue;
    if (equals_ignoring_ascii_case(prefix ? name.substr(0, known.size()) : name, known)) return true;
  }
  return false;
}

// Whether a numeric character reference stands for a code point of the
// placeholders' plane, which the renderer would take for a placeholder.
bool holds_placeholder_reference(std::string_view html) {
  for (size_t at = html.find("&#"); at != std::string_view::npos; at = html.find("&#", at + 2)) {
    const uint32_t value = numeric_reference_value(html, at + 1);
    if (value >= 0xF0000 && value <= kLastCodePoint) return true;
  }
  return false;
}

// One pass over a page that folds its text runs and the values of its
// foldable attributes, or drops those attributes where it can.
class PageFolder {
 public:
  // Values on formatting elements are folded only when
  // `fold_formatting_values` says so; no attribute is touched when
  // `keep_attributes` says so. `reads` learns each style sheet met.
  PageFolder(std::string_view html, bool fold_formatting_values, bool keep_attributes,
             StyleSheetReads* reads)
      : html_(html),
        fold_formatting_values_(fold_formatting_values),
        keep_attributes_(keep_attributes),
        reads_(reads) {}

  // False when nothing was worth folding or dropping.
  bool fold(FoldedPage& folded) {
    folded.markup.reserve(html_.size() / 2);
    MarkupScan markup(html_);
    size_t at = 0;
    while (at < html_.size() && folded.runs.size() < kMaxRuns) {
      const char c = html_[at];
      if (c == '<') {
        const size_t tag = at;
        at = markup.past(at);
        if (at == MarkupScan::kNowhere) {
          stopped_at_ = tag;
          continue;
        }
        fold_values(markup, folded);
        fold_unshown_text(markup, folded);
        continue;
      }
      if (c == '&') {
        at = reference_end(html_, at);
        if (at == std::string_view::npos) stopped_at_ = html_.size();
        continue;
      }
      const size_t end = run_characters_end(html_, at);
      if (end == at) {
        ++at;
        continue;
      }
      size_t begin = at;
      while (begin < end && is_space(html_[begin])) ++begin;
      size_t run_end = end;
      while (run_end > begin && may_not_end_run(html_[run_end - 1])) --run_end;
      if (run_end - begin > kPlaceholderBytes)
        put_placeholder(begin, run_end, folded.runs.size(), folded);
      at = end;
    }
    if (at < html_.size()) stopped_at_ = std::min(stopped_at_, at);
    if (folded.runs.empty() && !dropped_markup_) return false;
    folded.markup.append(html_, copied_);
    return true;
  }

  // Whether an attribute left out or folded is one that a style sheet met
  // after it reads, or one that a style sheet the scan could not reach
  // might read: the page must then be folded again with what is known now.
  bool touched_a_read_attribute() const {
    if (touched_names_.empty()) return false;
    if (missed_a_style_sheet()) return true;
    if (reads_ == nullptr) return false;
    for (const std::string_view name : touched_names_) {
      if (reads_->reads_attribute(name)) return true;
    }
    return false;
  }

  // Whether the page has a style sheet whose reads are unknown: one the
  // scan stopped short of, or one it could not take as it stands.
  bool missed_a_style_sheet() const {
    return unknown_sheet_ ||
           (stopped_at_ < html_.size() &&
            find_ignoring_case(html_, "<style", stopped_at_) != std::string_view::npos);
  }

  // Whether a formatting element kept a value that might read the same as
  // a folded one once the tree builder has decoded it (through a character
  // reference, say): the two would then no longer compare equal.
  bool kept_formatting_value() const { return kept_formatting_value_; }

 private:
  // Whether the attribute can go from its tag and leave the rest read as it
  // was: white space must stand before it, and no '=' may follow it, which
  // would give a value to an attribute without one before it.
  bool can_drop(const AttributeSpan& attribute) const {
    if (!is_collapsible_space(html_[attribute.name_begin - 1])) return false;
    size_t next = attribute.end;
    while (next < html_.size() && is_collapsible_space(html_[next])) ++next;
    return next == html_.size() || html_[next] != '=';
  }

  std::string_view name_of(const AttributeSpan& attribute) const {
    return html_.substr(attribute.name_begin, attribute.name_end - attribute.name_begin);
  }

  // Whether two attributes of the tag may have one name (or there are too
  // many to tell cheaply). gumbo keeps the first of such attributes and, when
  // the repeat has no value, loses the attribute after it too; dropping any
  // attribute of such a tag could change which one it loses.
  bool may_repeat_names(const std::vector<AttributeSpan>& attributes) const {
    constexpr size_t kMaxCompared = 32;
    if (attributes.size() > kMaxCompared) return true;
    for (size_t i = 0; i < attributes.size(); ++i) {
      const std::string_view name = name_of(attributes[i]);
      if (name.find('\0') != std::string_view::npos) return true;  // read as U+FFFD
      for (size_t j = 0; j < i; ++j) {
        if (equals_ignoring_ascii_case(name, name_of(attributes[j]))) return true;
      }
    }
    return false;
  }

  // Folds the foldable values of the tag that `markup` went by last. On an
  // element whose attributes nothing compares, a foldable attribute goes
  // altogether where it can.
  void fold_values(const MarkupScan& markup, FoldedPage& folded) {
    const bool formatting = markup.formatting();
    if (formatting && !fold_formatting_values_) return;
    const bool droppable = !formatting && !may_repeat_names(markup.attributes());
    for (const AttributeSpan& attribute : markup.attributes()) {
      const size_t begin = attribute.value_begin;
      const size_t end = attribute.value_end;
      if (folded.runs.size() >= kMaxRuns || !may_fold(name_of(attribute))) continue;
      if (droppable && can_drop(attribute)) {
        touch(name_of(attribute));
        leave_out(attribute.name_begin, attribute.end, folded);
        continue;
      }
      if (begin == end) continue;
      // Run characters are read as they stand, so such a value is the very
      // text the tree builder gets, and only equal texts compare equal.
      if (run_characters_end(html_.substr(0, end), begin) != end) {
        kept_formatting_value_ = kept_formatting_value_ || formatting;
        continue;
      }
      if (end - begin <= kPlaceholderBytes) continue;
      const std::string_view value = html_.substr(begin, end - begin);
      size_t k = folded.runs.size();
      if (formatting) k = shared_values_.try_emplace(value, k).first->second;
      touch(name_of(attribute));
      put_placeholder(begin, end, k, folded);
    }
  }

  // Whether the tokenizer hands over raw text as it stands, line ends aside
  // (which the style sheets' reader takes either way): run characters and
  // the markup characters that mean nothing in raw text.
  static bool reads_as_is(std::string_view text) {
    for (size_t at = 0; (at = run_characters_end(text, at)) < text.size(); ++at) {
      const char c = text[at];
      if (c != '<' && c != '>' && c != '&' && c != '\r') return false;
    }
    return true;
  }

  bool may_fold(std::string_view name) const {
    return !keep_attributes_ && is_foldable_attribute(name) &&
           (reads_ == nullptr || !reads_->reads_attribute(name));
  }

  // Notes that an attribute named `name` was left out or folded.
  void touch(std::string_view name) {
    for (const std::string_view touched : touched_names_) {
      if (equals_ignoring_ascii_case(touched, name)) return;
    }
    touched_names_.push_back(name);
  }

  // Leaves out the content of a script element and folds that of a style
  // element into one placeholder, which the style sheets are read from:
  // most of the tokens of many pages, as the tokenizer hands each of their
  // characters over on its own.
  void fold_unshown_text(const MarkupScan& markup, FoldedPage& folded) {
    const auto [begin, end] = markup.unshown_text();
    if (begin == end) return;
    if (!markup.in_style()) {
      leave_out(begin, end, folded);
      return;
    }
    const std::string_view sheet = html_.substr(begin, end - begin);
    // A sheet that the tokenizer changes as it reads (a control or a stray
    // byte made U+FFFD) may read other attributes than it seems to.
    if (!reads_as_is(sheet)) {
      unknown_sheet_ = true;
      return;
    }
    if (reads_ != nullptr) reads_->add_style_sheet(sheet);
    if (end - begin > kPlaceholderBytes) put_placeholder(begin, end, folded.runs.size(), folded);
  }

  // Leaves html_[begin, end) out of the folded markup.
  void leave_out(size_t begin, size_t end, FoldedPage& folded) {
    folded.markup.append(html_, copied_, begin - copied_);
    copied_ = end;
    dropped_markup_ = true;
  }

  // Puts placeholder k in place of html_[begin, end); a new k takes that text
  // as its run.
  void put_placeholder(size_t begin, size_t end, size_t k, FoldedPage& folded) {
    folded.markup.append(html_, copied_, begin - copied_);
    append_placeholder(k, folded.markup);
    if (k == folded.runs.size()) folded.runs.push_back(html_.substr(begin, end - begin));
    copied_ = end;
  }

  std::string_view html_;
  bool fold_formatting_values_;
  bool keep_attributes_;
  StyleSheetReads* reads_;
  size_t stopped_at_ = std::string_view::npos;  // where the scan gave up, if it did
  std::vector<std::string_view> touched_names_;
  bool unknown_sheet_ = false;
  size_t copied_ = 0;  // html_ before this is in the folded markup
  // Room for the shared values of a typical page, so that finding them asks
  // the heap for nothing.
  std::array<std::byte, 8192> value_room_;
  std::pmr::monotonic_buffer_resource value_memory_{value_room_.data(), value_room_.size()};
  std::pmr::unordered_map<std::string_view, size_t> shared_values_{&value_memory_};  // value -> k
  bool kept_formatting_value_ = false;
  bool dropped_markup_ = false;
};

}  // namespace

bool fold_text_runs(std::string_view html, FoldedPage& out, StyleSheetReads* reads) {
  if (holds_placeholders(html) || holds_placeholder_reference(html) ||
      find_ignoring_case(html, "<frameset", 0) != std::string_view::npos) {
    return false;
  }
  bool fold_formatting_values = true;
  bool keep_attributes = false;
  bool refolded_for_reads = false;
  for (;;) {
    FoldedPage folded;
    PageFolder folder(html, fold_formatting_values, keep_attributes, reads);
    const bool any = folder.fold(folded);
    if (fold_formatting_values && folder.kept_formatting_value()) {
      fold_formatting_values = false;
      continue;
    }
    // A second round knows from its start every sheet the scan reaches; a
    // sheet beyond its reach may read any attribute.
    if (folder.touched_a_read_attribute()) {
      keep_attributes = folder.missed_a_style_sheet() || refolded_for_reads;
      refolded_for_reads = true;
      continue;
    }
    if (!any) return false;
    out = std::move(folded);
    return true;
  }
}

bool has_folded_run(std::string_view text) {
  return std::memchr(text.data(), kPlaceholderLead, text.size()) != nullptr;
}

std::string_view single_folded_run(std::string_view text,
                                   const std::vector<std::string_view>& runs) {
  if (text.size() != kPlaceholderBytes || !is_placeholder_at(text, 0)) return {};
  const size_t k = placeholder_index(text, 0);
  return k < runs.size() ? runs[k] : std::string_view();
}

void unfold_text_runs(std::string_view text, const std::vector<std::string_view>& runs,
                      std::string& out) {
  size_t copied = 0;
  for (size_t at = text.find(static_cast<char>(kPlaceholderLead)); at != std::string_view::npos;
       at = text.find(static_cast<char>(kPlaceholderLead), at)) {
    if (!is_placeholder_at(text, at)) {
      ++at;
      continue;
    }
    const size_t k = placeholder_index(text, at);
    out.append(text, copied, at - copied);
    if (k < runs.size()) out.append(runs[k]);
    at += kPlaceholderBytes;
    copied = at;
  }
  out.append(text, copied);
}
