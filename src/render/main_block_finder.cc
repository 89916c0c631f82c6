/*
 * Finds the chapter block of a parsed page in three steps. weigh_blocks walks the body once and
 * credits the CJK characters of each text node to the nearest enclosing element that is neither
 * inline nor a paragraph: as link characters when an <a> encloses the node, as sentence characters
 * otherwise. find_main_block keeps the heaviest block and the runner-up, gives up below
 * kMinChapterSentenceChars, and marks a close runner-up as doubtful. find_selector then tries the
 * block's id, its compound selector and a body path of nth-of-type steps, in that order, and keeps
 * the first whose first match is the block; without one the page reports no chapter text.
 */
#include "render/main_block_finder.h"

#include <algorithm>
#include <unordered_map>
#include <vector>

#include "render/css_matcher.h"
#include "render/css_selector.h"
#include "render/parsed_page.h"

namespace {

// A runner-up at this share of the block's weight makes the choice doubtful.
constexpr double kCloseRunnerUp = 0.7;
// Link characters weigh against a block this many times a sentence character.
constexpr size_t kLinkPenalty = 2;
constexpr size_t kSelectorSteps = 1 << 20;

// Elements whose text belongs to the block around them.
bool is_inline_or_paragraph(GumboTag tag) {
  // Text under one of these counts for the block around it. Any other element, a div or td among
  // them, becomes a block of its own, so text in a nested div never adds to the outer block.
  switch (tag) {
    case GUMBO_TAG_P:
    case GUMBO_TAG_SPAN:
    case GUMBO_TAG_FONT:
    case GUMBO_TAG_B:
    case GUMBO_TAG_STRONG:
    case GUMBO_TAG_I:
    case GUMBO_TAG_EM:
    case GUMBO_TAG_U:
    case GUMBO_TAG_S:
    case GUMBO_TAG_SMALL:
    case GUMBO_TAG_BIG:
    case GUMBO_TAG_SUB:
    case GUMBO_TAG_SUP:
    case GUMBO_TAG_CENTER:
    case GUMBO_TAG_A:
    case GUMBO_TAG_LABEL:
    case GUMBO_TAG_INS:
    case GUMBO_TAG_DEL:
    case GUMBO_TAG_MARK:
    case GUMBO_TAG_Q:
    case GUMBO_TAG_CITE:
      return true;
    default:
      return false;
  }
}

bool is_unseen(const GumboNode* element) {
  switch (element->v.element.tag) {
    case GUMBO_TAG_SCRIPT:
    case GUMBO_TAG_STYLE:
    case GUMBO_TAG_TEMPLATE:
    case GUMBO_TAG_NOSCRIPT:
    case GUMBO_TAG_TEXTAREA:
    case GUMBO_TAG_SELECT:
      return true;
    default:
      return element_attribute(element, "hidden") != nullptr;
  }
}

// The CJK characters and CJK punctuation of UTF-8 `text`.
size_t sentence_chars(std::string_view text) {
  size_t count = 0;
  for (size_t k = 0; k < text.size();) {
    const auto lead = static_cast<unsigned char>(text[k]);
    // Only three-byte sequences (lead 0xE0 to 0xEF) with both trailing bytes present are decoded,
    // since every counted range lies in U+2014..U+FF5E. Any other lead is stepped over by the
    // length it announces.
    if (lead < 0xE0 || lead >= 0xF0 || k + 2 >= text.size()) {
      k += lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
      continue;
    }
    // For example 。 is E3 80 82, which gives 0x3 << 12 | 0x00 << 6 | 0x02 = U+3002 and counts as
    // punctuation; U+2014..U+2026 runs from the em dash to the ellipsis.
    const unsigned code = (lead & 0x0Fu) << 12 |
                          (static_cast<unsigned char>(text[k + 1]) & 0x3Fu) << 6 |
                          (static_cast<unsigned char>(text[k + 2]) & 0x3Fu);
    const bool ideograph = (code >= 0x3400 && code <= 0x9FFF) || (code >= 0xF900 && code <= 0xFAFF);
    const bool punctuation = (code >= 0x3001 && code <= 0x303F) ||
                             (code >= 0xFF01 && code <= 0xFF5E) ||
                             (code >= 0x2014 && code <= 0x2026);
    count += ideograph || punctuation;
    k += 3;
  }
  return count;
}

struct Weights {
  size_t sentence = 0;
  size_t link = 0;
  // Sentence characters less twice the link characters, floored at zero: 500 and 100 give 300,
  // while 500 and 300 give 0.
  size_t weight() const {
    return sentence > kLinkPenalty * link ? sentence - kLinkPenalty * link : 0;
  }
};

struct Block {
  const GumboNode* element;
  Weights weights;
};

// Each block's own sentence and link characters, in the order of their
// first text.
std::vector<Block> weigh_blocks(ParsedPage& page) {
  std::vector<Block> blocks;
  std::unordered_map<const GumboNode*, size_t> place;
  struct Pending {
    const GumboNode* node;
    const GumboNode* block;
    bool in_link;
  };
  std::vector<Pending> pending = {{page.body(), page.body(), false}};
  while (!pending.empty()) {
    const Pending current = pending.back();
    pending.pop_back();
    const GumboNode* node = current.node;
    if (node->type == GUMBO_NODE_TEXT || node->type == GUMBO_NODE_CDATA) {
      // A block enters `blocks` at its first text or CDATA node; whitespace nodes are skipped
      // below as non-elements. That order decides ties in find_main_block, where the earlier block
      // wins.
      const auto [at, added] = place.emplace(current.block, blocks.size());
      if (added) blocks.push_back({current.block, {}});
      Weights& weights = blocks[at->second].weights;
      (current.in_link ? weights.link : weights.sentence) += sentence_chars(page.text_of(node));
      continue;
    }
    if (node->type != GUMBO_NODE_ELEMENT || is_unseen(node)) continue;
    const GumboTag tag = node->v.element.tag;
    const GumboNode* block = is_inline_or_paragraph(tag) ? current.block : node;
    const bool in_link = current.in_link || tag == GUMBO_TAG_A;
    const GumboVector& children = node->v.element.children;
    for (size_t k = children.length; k > 0; --k) {
      pending.push_back({static_cast<const GumboNode*>(children.data[k - 1]), block, in_link});
    }
  }
  return blocks;
}

// 1 + the number of earlier siblings of `element` with its tag.
size_t place_of_type(const GumboNode* element) {
  size_t place = 1;
  const GumboVector& siblings = element->parent->v.element.children;
  for (size_t k = 0; k < element->index_within_parent && k < siblings.length; ++k) {
    const auto* sibling = static_cast<const GumboNode*>(siblings.data[k]);
    place +=
        sibling->type == GUMBO_NODE_ELEMENT && sibling->v.element.tag == element->v.element.tag;
  }
  return place;
}

// Selectors for `block`, shortest first; the last names it by its place.
std::vector<std::string> candidate_selectors(const GumboNode* block) {
  const std::string compound = element_compound(block);
  std::vector<std::string> candidates;
  // The id is cut from the compound up to the first '.' after it, or to the end when none follows:
  // "div#content.read" gives "#content".
  if (const size_t id = compound.find('#'); id != std::string::npos) {
    candidates.push_back(compound.substr(id, compound.find('.', id) - id));
  }
  candidates.push_back(compound);
  std::string path;
  // Climbs from the block to just below body, one tag:nth-of-type(n) step per element, giving for
  // example "body > div:nth-of-type(3) > div:nth-of-type(1)". The climb stops at an element gumbo
  // does not know, and find_selector drops a path that then misses the block.
  for (const GumboNode* node = block;
       node != nullptr && node->type == GUMBO_NODE_ELEMENT && node->v.element.tag != GUMBO_TAG_BODY;
       node = node->parent) {
    std::string step = gumbo_normalized_tagname(node->v.element.tag);
    if (node->v.element.tag == GUMBO_TAG_UNKNOWN) break;
    step += ":nth-of-type(" + std::to_string(place_of_type(node)) + ")";
    path = path.empty() ? step : step + " > " + path;
  }
  candidates.push_back("body > " + path);
  return candidates;
}

std::string find_selector(const GumboNode* root, const GumboNode* block) {
  if (block->v.element.tag == GUMBO_TAG_BODY) return "body";
  // A candidate counts only when it parses and its first match in the whole tree, searched within
  // kSelectorSteps, is the block itself. So a class that an earlier element shares rules the
  // compound out.
  for (const std::string& candidate : candidate_selectors(block)) {
    const auto parsed = parse_css_selectors(candidate);
    if (parsed && first_css_match(root, *parsed, kSelectorSteps) == block) return candidate;
  }
  return {};
}

}  // namespace

FoundMainBlock find_main_block(std::string_view html) {
  FoundMainBlock found;
  found.description = "no chapter text found on the page";
  ParsedPage page(html);
  if (page.body() == nullptr) return found;
  const GumboNode* best = nullptr;
  for (const Block& block : weigh_blocks(page)) {
    const size_t weight = block.weights.weight();
    // The test is strictly greater, so on a tie the earlier block stays best and the later one
    // becomes runner-up. A new best moves the old best down to runner-up: weights 900, 400, 700
    // leave 900 best and 700 runner-up.
    if (best == nullptr || weight > found.weight) {
      found.runner_up_weight = best == nullptr ? 0 : found.weight;
      found.weight = weight;
      best = block.element;
    } else if (weight > found.runner_up_weight) {
      found.runner_up_weight = weight;
    }
  }
  if (best == nullptr || found.weight < kMinChapterSentenceChars) return found;
  found.selector = find_selector(page.root(), best);
  if (found.selector.empty()) return found;
  // With 900 and 700, 700 >= 0.7 * 900 = 630 marks the choice doubtful; a runner-up of 600 would
  // not.
  found.doubtful = static_cast<double>(found.runner_up_weight) >=
                   kCloseRunnerUp * static_cast<double>(found.weight);
  found.description = "main block " + found.selector + ": " + std::to_string(found.weight) +
                      " characters of sentence text";
  return found;
}
