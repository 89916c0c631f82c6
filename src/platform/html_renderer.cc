#include "platform/html_renderer.h"

#include <gumbo.h>

#include "platform/html_parse_guard.h"
#include "platform/html_renderer_arena.h"
#include "platform/html_renderer_attributes.h"
#include "platform/html_renderer_fold.h"
#include "platform/html_renderer_layout.h"
#include "platform/html_renderer_scan.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

bool is_element(const GumboNode* node) { return node->type == GUMBO_NODE_ELEMENT; }

// Whether an inline style attribute says display:none, spaces and case aside.
bool styled_invisible(const GumboElement& element) {
  const GumboAttribute* style = gumbo_get_attribute(&element.attributes, kStyleAttribute.data());
  if (style == nullptr) return false;
  std::string squeezed;
  for (const char* c = style->value; *c != '\0'; ++c) {
    if (*c == ' ' || *c == '\t' || *c == '\n' || *c == '\r' || *c == '\f') continue;
    squeezed.push_back(*c >= 'A' && *c <= 'Z' ? static_cast<char>(*c - 'A' + 'a') : *c);
  }
  return squeezed.find("display:none") != std::string::npos;
}

Layout layout_of(const GumboNode* node) {
  if (node->type == GUMBO_NODE_TEMPLATE) return Layout::kHidden;
  const GumboElement& element = node->v.element;
  if (element.tag_namespace != GUMBO_NAMESPACE_HTML) return Layout::kHidden;
  if (gumbo_get_attribute(&element.attributes, kHiddenAttribute.data()) != nullptr ||
      styled_invisible(element)) {
    return Layout::kHidden;
  }
  return layout_of_tag(element.tag);
}

bool has_tag(const GumboNode* node, std::initializer_list<GumboTag> tags) {
  return is_element(node) && std::find(tags.begin(), tags.end(), node->v.element.tag) != tags.end();
}

// The last child of `node` with one of `tags`, or null.
const GumboNode* last_child_with(const GumboNode* node, std::initializer_list<GumboTag> tags) {
  const GumboVector& children = node->v.element.children;
  for (size_t k = children.length; k > 0; --k) {
    const auto* child = static_cast<const GumboNode*>(children.data[k - 1]);
    if (has_tag(child, tags)) return child;
  }
  return nullptr;
}

// The table's last row, in its own children or in its row groups, or null.
const GumboNode* last_row_of(const GumboNode* table) {
  const GumboNode* last = nullptr;
  const GumboVector& children = table->v.element.children;
  for (size_t k = 0; k < children.length; ++k) {
    const auto* child = static_cast<const GumboNode*>(children.data[k]);
    if (has_tag(child, {GUMBO_TAG_TR})) {
      last = child;
    } else if (has_tag(child, {GUMBO_TAG_TBODY, GUMBO_TAG_THEAD, GUMBO_TAG_TFOOT})) {
      if (const GumboNode* row = last_child_with(child, {GUMBO_TAG_TR})) last = row;
    }
  }
  return last;
}

// Collects the rendered text. Line breaks that blocks ask for are held back
// until more text follows, so none appear at the start or the end, and the
// breaks asked for between two texts merge into the largest request.
class TextSink {
 public:
  explicit TextSink(size_t expected_bytes) { text_.reserve(expected_bytes); }

  void require_breaks(int count) {
    pending_breaks_ = std::max(pending_breaks_, count);
    start_line();
  }
  // A literal piece such as the line feed of <br> or the tab after a cell.
  void put_separator(char c) {
    flush_breaks();
    text_.push_back(c);
    start_line();
  }
  // Text in normal flow: runs of white space become one space, and none
  // stays at the start or end of a line.
  void put_flowing(std::string_view text) {
    size_t at = 0;
    while (at < text.size()) {
      if (is_collapsible_space(text[at])) {
        if (!line_start_) pending_space_ = true;
        ++at;
        continue;
      }
      const size_t end = word_end(text, at);
      flush_breaks();
      if (pending_space_) text_.push_back(' ');
      text_.append(text, at, end - at);
      pending_space_ = false;
      line_start_ = false;
      at = end;
    }
  }
  // Preformatted text, kept as it is apart from CR LF and CR becoming LF.
  void put_preformatted(std::string_view text) {
    if (text.empty()) return;
    flush_breaks();
    if (pending_space_) text_.push_back(' ');
    for (size_t at = 0; at < text.size(); ++at) {
      if (text[at] == '\r') {
        text_.push_back('\n');
        if (at + 1 < text.size() && text[at + 1] == '\n') ++at;
      } else {
        text_.push_back(text[at]);
      }
    }
    pending_space_ = false;
    line_start_ = text_.back() == '\n';
  }
  // Drops white space waiting at the end of a line or cell.
  void start_line() {
    pending_space_ = false;
    line_start_ = true;
  }
  // The text with each line feed written as CR LF.
  std::string finish() const {
    size_t line_feeds = 0;  // found a line at a time, which beats a byte at a time
    for (size_t feed = text_.find('\n'); feed != std::string::npos;
         feed = text_.find('\n', feed + 1)) {
      ++line_feeds;
    }
    std::string out(text_.size() + line_feeds, '\0');
    char* put = out.data();
    size_t at = 0;
    for (size_t feed = text_.find('\n'); feed != std::string::npos;
         at = feed + 1, feed = text_.find('\n', at)) {
      put = std::copy(text_.data() + at, text_.data() + feed, put);
      *put++ = '\r';
      *put++ = '\n';
    }
    std::copy(text_.data() + at, text_.data() + text_.size(), put);
    return out;
  }

 private:
  void flush_breaks() {
    if (pending_breaks_ > 0 && !text_.empty())
      text_.append(static_cast<size_t>(pending_breaks_), '\n');
    pending_breaks_ = 0;
  }

  std::string text_;
  int pending_breaks_ = 0;
  bool pending_space_ = false;
  bool line_start_ = true;
};

struct Frame {
  const GumboNode* node;
  Layout layout;
  // For a table its last row, for a row its last cell: found once on entry,
  // so that tables of any size render in linear time.
  const GumboNode* last = nullptr;
  size_t next_child = 0;
};

// Renders an element's content with an explicit stack: pages may nest far
// deeper than the call stack allows.
class TreeWalk {
 public:
  // `runs` are the runs folded out of the parsed page; the text is expected
  // to take about `expected_bytes`.
  TreeWalk(const std::vector<std::string_view>& runs, size_t expected_bytes)
      : runs_(runs), sink_(expected_bytes) {}

  std::string render(const GumboNode* root) {
    if (!enter(root)) return {};
    while (!stack_.empty()) {
      Frame& frame = stack_.back();
      const GumboVector& children = frame.node->v.element.children;
      if (frame.next_child == children.length) {
        leave();
        continue;
      }
      const auto* child = static_cast<const GumboNode*>(children.data[frame.next_child++]);
      switch (child->type) {
        case GUMBO_NODE_TEXT:
        case GUMBO_NODE_WHITESPACE:
        case GUMBO_NODE_CDATA:
          put_text(child->v.text.text);
          break;
        case GUMBO_NODE_ELEMENT:
        case GUMBO_NODE_TEMPLATE:
          enter(child);
          break;
        default:
          break;
      }
    }
    return sink_.finish();
  }

 private:
  void put_text(std::string_view text) {
    if (has_folded_run(text)) {
      unfolded_.clear();
      unfold_text_runs(text, runs_, unfolded_);
      text = unfolded_;
    }
    if (preformatted_depth_ > 0) {
      sink_.put_preformatted(text);
    } else {
      sink_.put_flowing(text);
    }
  }

  // Pushes a shown element; false for a hidden one.
  bool enter(const GumboNode* node) {
    const Layout layout = layout_of(node);
    Frame frame{node, layout};
    switch (layout) {
      case Layout::kHidden:
        return false;
      case Layout::kBlock:
        sink_.require_breaks(1);
        if (node->v.element.tag == GUMBO_TAG_TABLE) frame.last = last_row_of(node);
        break;
      case Layout::kParagraph:
        sink_.require_breaks(2);
        break;
      case Layout::kPreformatted:
        sink_.require_breaks(1);
        ++preformatted_depth_;
        break;
      case Layout::kTableRow:
        frame.last = last_child_with(node, {GUMBO_TAG_TD, GUMBO_TAG_TH});
        break;
      case Layout::kTableCell:
        sink_.start_line();
        break;
      case Layout::kLineBreak:
        sink_.put_separator('\n');
        break;
      default:
        break;
    }
    stack_.push_back(frame);
    return true;
  }

  void leave() {
    const Frame frame = stack_.back();
    stack_.pop_back();
    switch (frame.layout) {
      case Layout::kBlock:
        sink_.require_breaks(1);
        break;
      case Layout::kParagraph:
        sink_.require_breaks(2);
        break;
      case Layout::kPreformatted:
        sink_.require_breaks(1);
        --preformatted_depth_;
        break;
      case Layout::kTableRow:
        if (!is_last(frame.node, 2)) sink_.put_separator('\n');
        break;
      case Layout::kTableCell:
        if (!is_last(frame.node, 1)) {
          sink_.put_separator('\t');
        } else {
          sink_.start_line();
        }
        break;
      default:
        break;
    }
  }

  // Whether `node` is the last of its kind that a frame at most `levels`
  // below the top recorded; a cell or row outside its usual parents is last.
  bool is_last(const GumboNode* node, size_t levels) const {
    for (size_t k = stack_.size(); k > 0 && levels > 0; --k, --levels) {
      if (stack_[k - 1].last != nullptr) return stack_[k - 1].last == node;
    }
    return true;
  }

  const std::vector<std::string_view>& runs_;
  std::string unfolded_;
  TextSink sink_;
  std::vector<Frame> stack_;
  int preformatted_depth_ = 0;
};

}  // namespace

std::string render_html_text(std::string_view html, TextRunFolding folding) {
  if (html.size() > kMaxHtmlBytes) return {};
  // A chapter page's text is about half of it.
  const size_t expected_text_bytes = html.size() / 2;
  // Folding leaves out the text of every script; a page that is not folded
  // still loses that of the head it opens with.
  FoldedPage folded;
  std::string without_head_text;
  if (folding == TextRunFolding::kOn && fold_text_runs(html, folded)) {
    html = folded.markup;
  } else if (drop_head_scripts(html, without_head_text)) {
    html = without_head_text;
  }
  // Judged on what gumbo will read, which has the tags of the page and, once
  // folded, little else.
  if (too_costly_to_parse(html)) return {};
  ParseArena arena;
  GumboOptions options = kGumboDefaultOptions;
  options.allocator = &ParseArena::allocate_for_gumbo;
  options.deallocator = &ParseArena::release_for_gumbo;
  options.userdata = &arena;
  // Recording errors costs quadratic time on deeply nested unclosed tags.
  options.max_errors = 0;
  // The tree lives in the arena and goes with it, unwalked.
  const GumboOutput* output = parse_guarded(options, html);
  if (output == nullptr || output->root == nullptr) return {};
  return TreeWalk(folded.runs, expected_text_bytes).render(output->root);
}
