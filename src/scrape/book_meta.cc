/*
 * Reads a book's details from the UTF-8 HTML of its catalogue page. The page is parsed into an
 * arena, one walk gathers the first non-empty content of each known og meta tag, and
 * SelectorReader fills the title, author, description and cover from the site rule's CSS selectors
 * only where those tags are empty. Each text is then cleaned by the book_fields routines, and
 * take_line adds one note for a field that was emptied, stripped or cut. The cover address is kept
 * only when it has no data: or javascript: prefix, no space and was not cut at 2048 characters.
 */
#include "scrape/book_meta.h"

#include <gumbo.h>

#include <array>
#include <optional>

#include "export/book_fields.h"
#include "render/css_matcher.h"
#include "render/css_selector.h"
#include "render/html_parse_guard.h"
#include "render/html_renderer.h"
#include "render/html_renderer_arena.h"
#include "render/html_renderer_scan.h"

namespace {

// Matching steps allowed for one selector: far above what a short selector
// needs on any page.
constexpr size_t kMatchSteps = 1 << 20;

// kTagCount sizes both arrays and bounds the lookup loop, so kMetaTagNames must list its names in
// the enum's order.
enum MetaTag { kBookName, kTitle, kAuthor, kDescription, kImage, kCategory, kStatus, kTagCount };
constexpr std::array<const char*, kTagCount> kMetaTagNames = {
    "og:novel:book_name", "og:title",          "og:novel:author", "og:description",
    "og:image",           "og:novel:category", "og:novel:status",
};

using MetaContents = std::array<std::string, kTagCount>;

bool is_element(const GumboNode* node) {
  return node->type == GUMBO_NODE_ELEMENT || node->type == GUMBO_NODE_TEMPLATE;
}

// Children are pushed last first, so popping from the back visits them in document order: a
// depth-first walk without recursion.
void push_children(const GumboNode* node, std::vector<const GumboNode*>& pending) {
  const GumboVector& children =
      node->type == GUMBO_NODE_DOCUMENT ? node->v.document.children : node->v.element.children;
  for (size_t k = children.length; k > 0; --k) {
    pending.push_back(static_cast<const GumboNode*>(children.data[k - 1]));
  }
}

const char* attribute_of(const GumboNode* element, const char* name) {
  const GumboAttribute* attribute = gumbo_get_attribute(&element->v.element.attributes, name);
  return attribute == nullptr ? nullptr : attribute->value;
}

// The first non-empty content of each meta tag, by its property or name.
MetaContents read_meta_tags(const GumboNode* document) {
  // The walk does not descend into a meta element, and "property" is preferred to "name" when both
  // are set.
  MetaContents contents;
  std::vector<const GumboNode*> pending;
  push_children(document, pending);
  while (!pending.empty()) {
    const GumboNode* node = pending.back();
    pending.pop_back();
    if (!is_element(node)) continue;
    if (node->v.element.tag == GUMBO_TAG_META) {
      const char* key = attribute_of(node, "property");
      if (key == nullptr) key = attribute_of(node, "name");
      const char* content = attribute_of(node, "content");
      for (size_t tag = 0; key != nullptr && content != nullptr && tag < kTagCount; ++tag) {
        // The empty() test keeps the first non-empty content; a tag with empty content leaves its
        // slot open for a later one.
        if (contents[tag].empty() && std::string_view(key) == kMetaTagNames[tag]) {
          contents[tag] = content;
        }
      }
      continue;
    }
    push_children(node, pending);
  }
  return contents;
}

// The text a reader sees in `element`: its text nodes in order, with a line
// break for each <br> and around each paragraph; scripts and styles left out.
std::string element_text(const GumboNode* element) {
  std::string text;
  std::vector<const GumboNode*> pending = {element};
  while (!pending.empty()) {
    const GumboNode* node = pending.back();
    pending.pop_back();
    // A null entry is the marker pushed below an element's children, so its newline comes after
    // them: <p>a</p> gives "\na\n" and <br> gives "\n\n".
    if (node == nullptr) {
      text += '\n';
      continue;
    }
    if (node->type == GUMBO_NODE_TEXT || node->type == GUMBO_NODE_WHITESPACE ||
        node->type == GUMBO_NODE_CDATA) {
      text += node->v.text.text;
      continue;
    }
    if (!is_element(node)) continue;
    const GumboTag tag = node->v.element.tag;
    // Skipping here drops the element's whole subtree, its text included.
    if (tag == GUMBO_TAG_SCRIPT || tag == GUMBO_TAG_STYLE) continue;
    if (tag == GUMBO_TAG_BR || tag == GUMBO_TAG_P || tag == GUMBO_TAG_DIV) {
      text += '\n';
      pending.push_back(nullptr);  // the line break after it
    }
    push_children(node, pending);
  }
  return text;
}

const GumboNode* first_img(const GumboNode* element) {
  std::vector<const GumboNode*> pending = {element};
  while (!pending.empty()) {
    const GumboNode* node = pending.back();
    pending.pop_back();
    if (!is_element(node)) continue;
    if (node->v.element.tag == GUMBO_TAG_IMG) return node;
    push_children(node, pending);
  }
  return nullptr;
}

class SelectorReader {
 public:
  explicit SelectorReader(const GumboNode* document) : document_(document) {}

  // The selector is parsed again on each call; one that fails to parse, or matches nothing within
  // kMatchSteps, picks nothing.
  const GumboNode* pick(const std::string& selector) const {
    if (selector.empty()) return nullptr;
    const std::optional<std::vector<CssComplexSelector>> parsed = parse_css_selectors(selector);
    return parsed ? first_css_match(document_, *parsed, kMatchSteps) : nullptr;
  }
  std::string text(const std::string& selector) const {
    const GumboNode* element = pick(selector);
    return element == nullptr ? std::string() : element_text(element);
  }
  std::string image_address(const std::string& selector) const {
    const GumboNode* element = pick(selector);
    // first_img tests the element itself first, so a selector that picks an <img> directly uses
    // that element's own src.
    if (element != nullptr) element = first_img(element);
    const char* source = element == nullptr ? nullptr : attribute_of(element, "src");
    return source == nullptr ? std::string() : std::string(source);
  }

 private:
  const GumboNode* document_;
};

std::string normal_status(const std::string& status) {
  const auto holds = [&](const char* word) { return status.find(word) != std::string::npos; };
  // "未完" is tested before the bare "完" because it contains that character; any other word is
  // returned unchanged.
  if (holds("连载") || holds("未完")) return "连载";
  if (holds("完")) return "完结";
  return status;
}

// A cleaned author without the label a page's text puts before it ("作者：",
// "作 者:").
std::string without_author_label(std::string author) {
  std::string_view rest = author;
  const auto skip = [&](std::string_view what) {
    if (!rest.starts_with(what)) return false;
    rest.remove_prefix(what.size());
    if (rest.starts_with(' ')) rest.remove_prefix(1);
    return true;
  };
  // All three steps must succeed, each also dropping one following space, or the author is
  // returned unchanged: "作 者: 某" gives "某", but "作者 某" stays as it is.
  if (skip("作") && skip("者") && (skip("：") || skip(":"))) return std::string(rest);
  return author;
}

bool is_ascii_prefix_ignoring_case(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i) {
    // OR-ing with 0x20 lowercases ASCII letters, so `prefix` must be written in lower case.
    if ((text[i] | 0x20) != prefix[i]) return false;
  }
  return true;
}

// Cleans the field `raw` into `*out`, noting what was taken out or cut.
void take_line(const std::string& raw, const char* label, std::string* out,
               std::vector<std::string>& notes) {
  const CleanedField field = clean_book_line(raw);
  *out = field.text;
  // An empty raw text yields an empty field and no note; otherwise at most one note is added, with
  // emptied ranking above stripped and stripped above cut.
  if (raw.empty()) return;
  if (field.text.empty()) {
    notes.push_back(std::string(label) + "没有可读的文字，未采用");
  } else if (field.had_markup || field.had_control_characters) {
    notes.push_back(std::string(label) + "含有网页标记或控制字符，已去掉");
  } else if (field.capped) {
    notes.push_back(std::string(label) + "过长，只保留了前" +
                    std::to_string(kMaxBookLineCharacters) + "字");
  }
}

}  // namespace

BookMeta read_book_meta(std::string_view html, const BookMetaSelectors& selectors) {
  BookMeta meta;
  ParseArena arena;
  // The tree lives in the arena and goes with it, unwalked.
  const GumboOutput* output = parse_page_in_arena(html, arena);
  // A page that cannot be parsed yields every field empty and no notes.
  if (output == nullptr || output->document == nullptr) return meta;

  MetaContents tags = read_meta_tags(output->document);
  const SelectorReader pick(output->document);
  // og:novel:book_name is preferred to og:title, and the selector is used only when both are
  // empty.
  std::string title = !tags[kBookName].empty() ? tags[kBookName] : tags[kTitle];
  if (title.empty()) title = pick.text(selectors.book_name);
  std::string author = tags[kAuthor];
  const bool author_from_page_text = author.empty();
  if (author_from_page_text) author = pick.text(selectors.author);
  std::string description = tags[kDescription];
  if (description.empty()) description = pick.text(selectors.intro);
  std::string cover = tags[kImage];
  if (cover.empty()) cover = pick.image_address(selectors.cover);

  take_line(title, "书名", &meta.title, meta.notes);
  take_line(author, "作者", &meta.author, meta.notes);
  // The label is removed only from author text taken from the page body, and only after cleaning;
  // a meta tag's author is kept as given.
  if (author_from_page_text) meta.author = without_author_label(meta.author);
  take_line(tags[kCategory], "类别", &meta.category, meta.notes);
  take_line(tags[kStatus], "状态", &meta.status, meta.notes);
  meta.status = normal_status(meta.status);

  const CleanedField cleaned = clean_book_description(description);
  meta.description = cleaned.text;
  if (cleaned.capped) {
    meta.notes.push_back("简介过长，只保留了前" + std::to_string(kMaxDescriptionCharacters) + "字");
  }

  // An empty cover passes every test below, so it leaves cover_address empty without adding a
  // note.
  const CleanedField address = clean_book_line(cover, 2048);
  const bool web_address = !is_ascii_prefix_ignoring_case(address.text, "data:") &&
                           !is_ascii_prefix_ignoring_case(address.text, "javascript:") &&
                           address.text.find(' ') == std::string::npos && !address.capped;
  if (web_address) {
    meta.cover_address = address.text;
  } else {
    meta.notes.push_back("封面地址不是网址，未采用");
  }
  return meta;
}
