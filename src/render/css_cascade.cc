#include "render/css_cascade.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <optional>
#include <unordered_set>

#include "render/css_conditions.h"
#include "render/css_declarations.h"
#include "render/css_tokenizer.h"
#include "render/html_renderer_attributes.h"
#include "render/html_renderer_scan.h"

namespace {

// How deeply @media, @supports and @layer rules may nest.
constexpr int kMaxRuleNesting = 32;

}  // namespace

struct CssSheetRule {
  std::vector<CssComplexSelector> selectors;
  std::vector<CssValue> values;
  uint32_t layer;  // into CssSheet::layers
  // The layer, the prelude and the values: a rule with the same key later
  // wins wherever this one would, which makes this one idle.
  std::string key;
};

// One parsed style sheet: its rules that set a property of interest.
struct CssSheet {
  std::vector<CssSheetRule> rules;
  std::vector<std::string> layers = {""};  // in order of first mention; "" is no layer
  std::vector<std::string> reads;          // attribute names the selectors read
  size_t anonymous_layers = 0;
  std::unordered_map<std::string, size_t> by_key;  // layer and key -> the rule's latest copy

  uint32_t layer_index(const std::string& name) {
    for (size_t k = 0; k < layers.size(); ++k) {
      if (layers[k] == name) return static_cast<uint32_t>(k);
    }
    layers.push_back(name);
    return static_cast<uint32_t>(layers.size() - 1);
  }

  void parse(std::string_view text, uint32_t layer, int depth) {
    if (depth > kMaxRuleNesting) return;
    CssRuleReader reader(text);
    CssRule rule;
    while (reader.next(rule)) {
      if (rule.at_name.empty()) {
        if (!rule.has_block) continue;
        std::vector<CssValue> values = css_values_of_block(rule.block);
        if (values.empty()) continue;
        std::string key = layers[layer] + '\0';
        key += css_trim(rule.prelude);
        for (const CssValue& value : values) {
          key += {'\0', static_cast<char>(value.property), static_cast<char>(value.value),
                  static_cast<char>(value.important)};
        }
        // A repeat of a rule takes over its selectors, unparsed again, and
        // leaves the earlier copy idle.
        const auto [repeat, first] = by_key.try_emplace(key, rules.size());
        if (!first) {
          CssSheetRule moved = std::move(rules[repeat->second]);
          rules[repeat->second].selectors.clear();
          repeat->second = rules.size();
          rules.push_back(std::move(moved));
          continue;
        }
        std::optional<std::vector<CssComplexSelector>> selectors =
            parse_css_selectors(rule.prelude);
        if (!selectors) {
          by_key.erase(repeat);
          continue;
        }
        css_selector_reads(*selectors, reads);
        rules.push_back({std::move(*selectors), std::move(values), layer, std::move(key)});
        continue;
      }
      const std::string name = css_keywords_of(rule.at_name);
      if (name == "media" && rule.has_block) {
        if (css_media_matches(rule.prelude)) parse(rule.block, layer, depth + 1);
      } else if (name == "supports" && rule.has_block) {
        if (css_supports(rule.prelude)) parse(rule.block, layer, depth + 1);
      } else if (name == "layer") {
        parse_layer(rule, layer, depth);
      }
    }
  }

  void parse_layer(const CssRule& rule, uint32_t layer, int depth) {
    const std::string prefix = layer == 0 ? std::string() : layers[layer] + ".";
    const std::string names = css_keywords_of(css_without_comments(rule.prelude));
    if (!rule.has_block) {
      size_t at = 0;
      while (at < names.size()) {
        size_t comma = names.find(',', at);
        if (comma == std::string::npos) comma = names.size();
        const std::string_view one = css_trim(std::string_view(names).substr(at, comma - at));
        if (!one.empty()) layer_index(prefix + std::string(one));
        at = comma + 1;
      }
      return;
    }
    if (names.find(',') != std::string::npos) return;  // a block belongs to one layer
    const std::string full =
        names.empty() ? prefix + "\x01" + std::to_string(++anonymous_layers) : prefix + names;
    parse(rule.block, layer_index(full), depth + 1);
  }
};

// A selector of an applying rule, with what decides between it and others.
struct CssIndexedRule {
  const CssComplexSelector* selector;
  const std::vector<CssValue>* values;
  uint64_t priority;  // layer, specificity and order; importance is added per value
};

// The rules of the applied sheets, each selector once, by the most telling
// part of its last compound.
struct CssIndex {
  std::vector<CssIndexedRule> rules;
  // Keys are views into the sheets' selectors: whoever holds an index holds
  // its sheets too.
  std::unordered_map<std::string_view, std::vector<uint32_t>> by_id;
  std::unordered_map<std::string_view, std::vector<uint32_t>> by_class;
  std::unordered_map<std::string_view, std::vector<uint32_t>> by_unknown_tag;
  std::vector<std::vector<uint32_t>> by_tag;
  std::vector<uint32_t> universal;
};

namespace {

// Priority of a declaration: importance, then the style attribute, then the
// layer (reversed for important ones), specificity and order.
constexpr int kImportantBit = 62;
constexpr int kInlineBit = 61;
constexpr int kLayerShift = 48;
constexpr int kSpecificityShift = 24;
constexpr uint64_t kMaxLayers = (1u << 13) - 1;
constexpr uint32_t kMaxOrder = (1u << 24) - 1;

uint64_t priority_of(uint64_t base, bool important, uint32_t layer_rank) {
  const uint64_t layer = important ? kMaxLayers - layer_rank : layer_rank;
  return base | (static_cast<uint64_t>(important) << kImportantBit) | (layer << kLayerShift);
}

struct Winner {
  uint64_t priority = 0;
  uint8_t value = 0;
  bool set = false;
};

void offer(std::array<Winner, kCssProperties>& winners, const CssValue& value, uint64_t priority) {
  Winner& winner = winners[static_cast<size_t>(value.property)];
  if (!winner.set || priority >= winner.priority) winner = {priority, value.value, true};
}

CssStyle style_from(const std::array<Winner, kCssProperties>& winners) {
  CssStyle style;
  const auto get = [&](CssProperty property) -> const Winner& {
    return winners[static_cast<size_t>(property)];
  };
  if (get(CssProperty::kDisplay).set)
    style.display = static_cast<CssDisplay>(get(CssProperty::kDisplay).value);
  if (get(CssProperty::kVisibility).set) {
    style.visibility = static_cast<CssVisibility>(get(CssProperty::kVisibility).value);
  }
  if (get(CssProperty::kTextTransform).set) {
    style.text_transform = static_cast<CssTextTransform>(get(CssProperty::kTextTransform).value);
  }
  if (get(CssProperty::kFloat).set)
    style.floated = static_cast<CssSwitch>(get(CssProperty::kFloat).value);
  if (get(CssProperty::kPosition).set) {
    style.out_of_flow = static_cast<CssSwitch>(get(CssProperty::kPosition).value);
  }
  return style;
}

// Offers the declarations of a style attribute, which win over any rule of
// the same importance.
void offer_style_attribute(std::string_view block, std::array<Winner, kCssProperties>& winners) {
  uint64_t order = 0;
  for (const CssValue& value : css_values_of_block(block)) {
    offer(
        winners, value,
        (static_cast<uint64_t>(value.important) << kImportantBit) | (1ull << kInlineBit) | ++order);
  }
}

}  // namespace

CssCascade::CssCascade() : matcher_(kMaxMatchSteps, true) {}

CssCascade::~CssCascade() = default;

namespace {

// The sheets this thread parsed last, with their texts: the pages of one
// site share their sheets, which then need parsing once per thread.
constexpr size_t kRecentSheets = 16;
constexpr size_t kRecentSheetBytes = kMaxCssBytes;

struct RecentSheet {
  std::string text;
  std::shared_ptr<const CssSheet> sheet;
};

// The text with its line ends made line feeds, or empty when it has no CR.
std::string line_fed(std::string_view text) {
  std::string fed;
  if (text.find('\r') == std::string_view::npos) return fed;
  fed.reserve(text.size());
  for (size_t at = 0; at < text.size(); ++at) {
    if (text[at] != '\r') {
      fed.push_back(text[at]);
    } else if (at + 1 >= text.size() || text[at + 1] != '\n') {
      fed.push_back('\n');
    }
  }
  return fed;
}

// Looked up by the text as handed over, so that a sheet with CR line ends
// is copied only when it is parsed.
std::shared_ptr<const CssSheet> parse_sheet(std::string_view text) {
  thread_local std::vector<RecentSheet> recent;
  for (size_t k = 0; k < recent.size(); ++k) {
    if (recent[k].text == text) {
      std::rotate(recent.begin(), recent.begin() + static_cast<ptrdiff_t>(k),
                  recent.begin() + static_cast<ptrdiff_t>(k) + 1);
      return recent.front().sheet;
    }
  }
  auto sheet = std::make_shared<CssSheet>();
  // The parser hands a style element's text over with its line ends made
  // line feeds; the fold hands it over as the page has it.
  const std::string fed = line_fed(text);
  sheet->parse(fed.empty() ? text : std::string_view(fed), 0, 0);
  sheet->by_key.clear();
  recent.insert(recent.begin(), {std::string(text), sheet});
  size_t kept_bytes = 0;
  size_t kept = 0;
  while (kept < recent.size() && kept < kRecentSheets &&
         kept_bytes + recent[kept].text.size() <= kRecentSheetBytes) {
    kept_bytes += recent[kept].text.size();
    ++kept;
  }
  recent.resize(std::max<size_t>(kept, 1));
  return sheet;
}

}  // namespace

std::shared_ptr<const CssSheet> CssCascade::parsed(std::string_view text) {
  const auto found = sheets_.find(text.data());
  if (found != sheets_.end()) return found->second;
  css_bytes_ += text.size();
  if (css_bytes_ > kMaxCssBytes) {
    usable_ = false;
    return nullptr;
  }
  std::shared_ptr<const CssSheet> sheet = parse_sheet(text);
  for (const std::string& name : sheet->reads) {
    if (std::find(read_attributes_.begin(), read_attributes_.end(), name) ==
        read_attributes_.end()) {
      read_attributes_.push_back(name);
    }
  }
  return sheets_.emplace(text.data(), std::move(sheet)).first->second;
}

void CssCascade::add_style_sheet(std::string_view text) {
  if (!text.empty()) parsed(text);
}

bool CssCascade::reads_attribute(std::string_view name) const {
  // Over the bounds the page has no CSS, but what the sheets read is no
  // longer known either: every attribute counts as read.
  if (!usable_) return true;
  for (const std::string& read : read_attributes_) {
    if (equals_ignoring_ascii_case(read, name)) return true;
  }
  return false;
}

void CssCascade::apply_style_sheet(std::string_view text) {
  if (text.empty()) return;
  if (std::shared_ptr<const CssSheet> sheet = parsed(text)) applied_.push_back(std::move(sheet));
}

namespace {

// Builds the index of the rules of `sheets`, applied in that order.
std::shared_ptr<const CssIndex> build_index(
    const std::vector<std::shared_ptr<const CssSheet>>& sheets) {
  auto built = std::make_shared<CssIndex>();
  built->by_tag.resize(static_cast<size_t>(GUMBO_TAG_LAST) + 1);
  // Layers rank by their first mention across the sheets; no layer ranks
  // above them all.
  std::vector<std::string> layer_order;
  for (const std::shared_ptr<const CssSheet>& sheet : sheets) {
    for (size_t k = 1; k < sheet->layers.size(); ++k) {
      if (std::find(layer_order.begin(), layer_order.end(), sheet->layers[k]) ==
          layer_order.end()) {
        layer_order.push_back(sheet->layers[k]);
      }
    }
  }
  const uint32_t unlayered =
      static_cast<uint32_t>(std::min<size_t>(layer_order.size() + 1, kMaxLayers));
  // Sheets that repeat their rules (once per theme, say) leave the earlier
  // copies idle; matching them would only cost time.
  std::unordered_set<std::string_view> later_keys;
  std::vector<std::vector<bool>> idle(sheets.size());
  for (size_t k = sheets.size(); k > 0; --k) {
    const CssSheet& sheet = *sheets[k - 1];
    idle[k - 1].resize(sheet.rules.size());
    for (size_t r = sheet.rules.size(); r > 0; --r) {
      const CssSheetRule& rule = sheet.rules[r - 1];
      idle[k - 1][r - 1] = !later_keys.insert(rule.key).second;
    }
  }
  uint32_t order = 0;
  for (size_t k = 0; k < sheets.size(); ++k) {
    const CssSheet* sheet = sheets[k].get();
    std::vector<uint32_t> ranks(sheet->layers.size(), unlayered);
    for (size_t layer = 1; layer < sheet->layers.size(); ++layer) {
      const size_t rank = std::find(layer_order.begin(), layer_order.end(), sheet->layers[layer]) -
                          layer_order.begin() + 1;
      ranks[layer] = static_cast<uint32_t>(std::min<size_t>(rank, kMaxLayers - 1));
    }
    for (size_t r = 0; r < sheet->rules.size(); ++r) {
      const CssSheetRule& rule = sheet->rules[r];
      if (idle[k][r]) continue;
      for (const CssComplexSelector& selector : rule.selectors) {
        if (selector.pseudo_element || order >= kMaxOrder) continue;
        const uint64_t base = (static_cast<uint64_t>(selector.specificity) << kSpecificityShift) |
                              ++order | (static_cast<uint64_t>(ranks[rule.layer]) << kLayerShift);
        const auto index = static_cast<uint32_t>(built->rules.size());
        built->rules.push_back({&selector, &rule.values, base});
        // Indexed by the most telling part of the last compound.
        const CssCompound& last = selector.compounds.back();
        const CssSimpleSelector* key = nullptr;
        for (const auto kind : {CssSimpleSelector::Kind::kId, CssSimpleSelector::Kind::kClass,
                                CssSimpleSelector::Kind::kType}) {
          for (const CssSimpleSelector& simple : last.simples) {
            if (simple.kind == kind && key == nullptr) key = &simple;
          }
        }
        if (key == nullptr) {
          built->universal.push_back(index);
        } else if (key->kind == CssSimpleSelector::Kind::kId) {
          built->by_id[key->name].push_back(index);
        } else if (key->kind == CssSimpleSelector::Kind::kClass) {
          built->by_class[key->name].push_back(index);
        } else if (key->tag != GUMBO_TAG_UNKNOWN) {
          built->by_tag[static_cast<size_t>(key->tag)].push_back(index);
        } else {
          built->by_unknown_tag[key->name].push_back(index);
        }
      }
    }
  }
  return built;
}

}  // namespace

void CssCascade::finish() {
  if (!usable_) return;
  // The indexes of the two sets of sheets this thread applied last, kept
  // with them, the latest first: a chapter rendered twice may hand its sheets
  // over in two forms, and neither index then needs building again.
  struct LastIndex {
    std::vector<std::shared_ptr<const CssSheet>> sheets;
    std::shared_ptr<const CssIndex> index;
  };
  thread_local std::array<LastIndex, 2> last;
  if (last[0].sheets != applied_) {
    if (last[1].sheets == applied_) {
      std::swap(last[0], last[1]);
    } else {
      last[1] = std::move(last[0]);
      last[0] = {applied_, build_index(applied_)};
    }
  }
  index_ = last[0].index;
}

bool CssCascade::usable() const { return usable_ && index_ != nullptr && !index_->rules.empty(); }

CssStyle CssCascade::style_of(const GumboNode* element) {
  // The three attributes the cascade looks at, in one pass (gumbo gives
  // attribute names in lower case).
  const char* id = nullptr;
  const char* classes = nullptr;
  const char* style = nullptr;
  const GumboElement& e = element->v.element;
  if (!matcher_.bare(element)) {
    for (size_t k = 0; k < e.attributes.length; ++k) {
      const auto* attribute = static_cast<const GumboAttribute*>(e.attributes.data[k]);
      const char* name = attribute->name;
      if (id == nullptr && std::strcmp(name, "id") == 0) id = attribute->value;
      if (classes == nullptr && std::strcmp(name, "class") == 0) classes = attribute->value;
      if (style == nullptr && std::strcmp(name, kStyleAttribute.data()) == 0)
        style = attribute->value;
    }
  }
  std::array<Winner, kCssProperties> winners{};
  if (usable()) {
    candidates_.clear();
    const auto gather = [this](
                            const std::unordered_map<std::string_view, std::vector<uint32_t>>& map,
                            std::string_view key) {
      if (map.empty()) return;
      const auto found = map.find(lowered_ascii(key));
      if (found != map.end())
        candidates_.insert(candidates_.end(), found->second.begin(), found->second.end());
    };
    if (id != nullptr) gather(index_->by_id, id);
    if (classes != nullptr && !index_->by_class.empty()) {
      for_each_word(classes, [&](std::string_view name) {
        gather(index_->by_class, name);
        return true;
      });
    }
    if (e.tag != GUMBO_TAG_UNKNOWN) {
      const std::vector<uint32_t>& tagged = index_->by_tag[static_cast<size_t>(e.tag)];
      candidates_.insert(candidates_.end(), tagged.begin(), tagged.end());
    } else {
      gather(index_->by_unknown_tag, unknown_tag_name(e));
    }
    candidates_.insert(candidates_.end(), index_->universal.begin(), index_->universal.end());
    matcher_.set_steps(kMaxMatchSteps);
    for (const uint32_t index : candidates_) {
      const CssIndexedRule& rule = index_->rules[index];
      if (!matcher_.matches(*rule.selector, element)) continue;
      const uint32_t layer_rank =
          static_cast<uint32_t>((rule.priority >> kLayerShift) & kMaxLayers);
      const uint64_t base = rule.priority & ~(kMaxLayers << kLayerShift);
      for (const CssValue& value : *rule.values)
        offer(winners, value, priority_of(base, value.important, layer_rank));
    }
    match_steps_ += kMaxMatchSteps - matcher_.steps_left();
    if (matcher_.exhausted() || match_steps_ > kMaxPageMatchSteps) {
      usable_ = false;
      return {};
    }
  }
  if (style != nullptr) offer_style_attribute(style, winners);
  return style_from(winners);
}
