#include "render/html_renderer.h"

#include <gumbo.h>

#include "render/css_cascade.h"
#include "render/css_conditions.h"
#include "render/css_matcher.h"
#include "render/css_text_transform.h"
#include "render/html_parse_guard.h"
#include "render/html_renderer_arena.h"
#include "render/html_renderer_attributes.h"
#include "render/html_renderer_fold.h"
#include "render/html_renderer_layout.h"
#include "render/html_renderer_scan.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <vector>

namespace {

bool is_element(const GumboNode* node) { return node->type == GUMBO_NODE_ELEMENT; }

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
  // An inline box with no text of its own (an image, a form field): the
  // white space on either side of it stays.
  void put_atom() {
    if (pending_space_) {
      flush_breaks();
      text_.push_back(' ');
      pending_space_ = false;
    }
    line_start_ = false;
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

// Elements a browser draws as one inline box whose content, if any, is no
// text of the page's: images, form fields, embedded documents and media.
bool is_inline_box(const GumboElement& element) {
  switch (element.tag) {
    case GUMBO_TAG_IMG:
    case GUMBO_TAG_IFRAME:
    case GUMBO_TAG_TEXTAREA:
    case GUMBO_TAG_VIDEO:
    case GUMBO_TAG_CANVAS:
    case GUMBO_TAG_OBJECT:
    case GUMBO_TAG_PROGRESS:
    case GUMBO_TAG_METER:
      return true;
    case GUMBO_TAG_INPUT: {
      const GumboAttribute* type = gumbo_get_attribute(&element.attributes, kTypeAttribute.data());
      return type == nullptr || !equals_ignoring_ascii_case(type->value, "hidden");
    }
    case GUMBO_TAG_AUDIO:
      return gumbo_get_attribute(&element.attributes, "controls") != nullptr;
    default:
      return false;
  }
}

bool is_all_space(std::string_view text) {
  for (const char c : text) {
    if (!is_collapsible_space(c)) return false;
  }
  return true;
}

CaseMapping case_mapping_of(CssTextTransform transform) {
  return transform == CssTextTransform::kUppercase   ? CaseMapping::kUpper
         : transform == CssTextTransform::kLowercase ? CaseMapping::kLower
                                                     : CaseMapping::kCapitalize;
}

struct Frame {
  const GumboNode* node;
  Layout layout;
  // For a table its last row, for a row its last cell: found once on entry,
  // so that tables of any size render in linear time.
  const GumboNode* last = nullptr;
  size_t next_child = 0;
  bool visible = true;
  CssTextTransform transform = CssTextTransform::kNone;
  bool blockifies_children = false;  // a flex or grid container
  bool options_only = false;         // a select or optgroup, which shows its options alone
  bool atom = false;                 // an inline box, nothing inside it shown
  bool in_drawing = false;           // an SVG drawing's element
  bool shows_text = true;            // whether its own text nodes are shown
};

// Renders an element's content with an explicit stack: pages may nest far
// deeper than the call stack allows.
class TreeWalk {
 public:
  // `runs` are the runs folded out of the parsed page; the text is expected
  // to take about `expected_bytes`. `cascade`, when given, styles elements
  // by the page's style sheets as well as their style attributes.
  TreeWalk(const std::vector<std::string_view>& runs, size_t expected_bytes, CssCascade& cascade,
           bool use_sheets)
      : runs_(runs), sink_(expected_bytes), cascade_(cascade), use_sheets_(use_sheets) {}

  std::string render(const GumboNode* root) {
    if (!enter(root)) return {};
    while (!stack_.empty()) {
      // Over the bounds the page is rendered again without its sheets.
      if (cascade_.over_bounds()) return {};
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
          if (frame.visible && frame.shows_text && !frame.options_only) {
            put_text(child->v.text.text, frame);
          }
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
  void put_text(std::string_view text, const Frame& frame) {
    if (has_folded_run(text)) {
      unfolded_.clear();
      unfold_text_runs(text, runs_, unfolded_);
      text = unfolded_;
    }
    if (frame.transform != CssTextTransform::kNone) {
      transformed_ = map_text_case(text, case_mapping_of(frame.transform), in_word_);
      text = transformed_;
    }
    if (preformatted_depth_ > 0) {
      sink_.put_preformatted(text);
    } else if (frame.blockifies_children) {
      // Text in a flex or grid container is an item of its own.
      if (is_all_space(text)) return;
      sink_.require_breaks(1);
      sink_.put_flowing(text);
      sink_.require_breaks(1);
    } else {
      sink_.put_flowing(text);
    }
  }

  // Settles how `node` is laid out under `parent` (null for the root), from
  // its tag, its attributes and its style; false for an element not shown.
  bool place(const GumboNode* node, const Frame* parent, Frame& frame) {
    if (node->type == GUMBO_NODE_TEMPLATE) return false;
    const GumboElement& element = node->v.element;
    const GumboTag tag = element.tag;
    if (parent != nullptr && parent->options_only) {
      // A select lists its options whatever their styles say.
      if (tag != GUMBO_TAG_OPTION && tag != GUMBO_TAG_OPTGROUP) return false;
      frame = Frame{node, Layout::kBlock};
      frame.options_only = tag == GUMBO_TAG_OPTGROUP;
      frame.visible = parent->visible;
      frame.transform = parent->transform;
      return true;
    }
    if (parent != nullptr && parent->in_drawing) return place_in_drawing(node, *parent, frame);
    // A drawing is one box, whose text elements show; nothing of MathML does.
    const bool drawing = element.tag_namespace == GUMBO_NAMESPACE_SVG && tag == GUMBO_TAG_SVG;
    if (element.tag_namespace != GUMBO_NAMESPACE_HTML && !drawing) return false;
    const Layout by_tag = layout_of_tag(tag);
    const bool box = is_inline_box(element);
    // A boxed and a drawing are boxes in the line with content of their own.
    const bool boxed = tag == GUMBO_TAG_SELECT || drawing;
    if (by_tag == Layout::kHidden && !box && !boxed) return false;
    CssStyle style =
        use_sheets_ || element.attributes.length > 0 ? cascade_.style_of(node) : CssStyle{};
    // The page stands in a body of its own, which it can neither hide nor
    // make invisible: a page that keeps its html or body hidden until a
    // script shows it would be empty in a browser, which helps no reader.
    const bool root_or_body = tag == GUMBO_TAG_HTML || tag == GUMBO_TAG_BODY;
    if (root_or_body) {
      if (style.display == CssDisplay::kNone) style.display = CssDisplay::kUnset;
      if (style.visibility == CssVisibility::kHidden) style.visibility = CssVisibility::kUnset;
    }
    const Layout own = box ? Layout::kInline : boxed ? Layout::kInlineBlock : by_tag;
    Layout layout = own;
    switch (style.display) {
      case CssDisplay::kUnset:
        if (!root_or_body &&
            gumbo_get_attribute(&element.attributes, kHiddenAttribute.data()) != nullptr) {
          return false;
        }
        break;
      case CssDisplay::kNone:
        return false;
      case CssDisplay::kContents:
        if (box || boxed) return false;
        layout = Layout::kContents;
        break;
      case CssDisplay::kInline:
        if (own != Layout::kParagraph && own != Layout::kLineBreak &&
            own != Layout::kPreformatted && !boxed) {
          layout = Layout::kInline;
        }
        break;
      case CssDisplay::kBlock:
      case CssDisplay::kFlex:
        if (own != Layout::kParagraph && own != Layout::kLineBreak &&
            own != Layout::kPreformatted) {
          layout = Layout::kBlock;
        }
        break;
      case CssDisplay::kInlineBlock:
      case CssDisplay::kInlineFlex:
        if (own != Layout::kLineBreak) layout = box ? Layout::kInline : Layout::kInlineBlock;
        break;
      case CssDisplay::kTableRow:
        layout = Layout::kTableRow;
        break;
      case CssDisplay::kTableCell:
        layout = Layout::kTableCell;
        break;
    }
    // Floats, absolutely placed elements and the items of a flex or grid
    // container are blocks, whatever their display says.
    const bool blockified = style.floated == CssSwitch::kOn ||
                            style.out_of_flow == CssSwitch::kOn ||
                            (parent != nullptr && parent->blockifies_children);
    if (blockified && (layout == Layout::kInline || layout == Layout::kInlineBlock)) {
      layout = Layout::kBlock;
    }
    frame.node = node;
    frame.layout = layout;
    frame.atom = box;
    frame.options_only = tag == GUMBO_TAG_SELECT || tag == GUMBO_TAG_OPTGROUP;
    frame.in_drawing = drawing;
    frame.shows_text = !drawing;
    frame.blockifies_children =
        style.display == CssDisplay::kFlex || style.display == CssDisplay::kInlineFlex;
    frame.visible = parent == nullptr || parent->visible;
    if (style.visibility != CssVisibility::kUnset)
      frame.visible = style.visibility == CssVisibility::kVisible;
    frame.transform = parent == nullptr ? CssTextTransform::kNone : parent->transform;
    if (style.text_transform != CssTextTransform::kUnset) frame.transform = style.text_transform;
    if (box) frame.next_child = element.children.length;
    return true;
  }

  // Places an element of an SVG drawing: its text elements are blocks, the
  // spans and links in them inline, groups and links outside them hold text
  // elements, and nothing else is shown.
  static bool place_in_drawing(const GumboNode* node, const Frame& parent, Frame& frame) {
    const GumboElement& element = node->v.element;
    if (element.tag_namespace != GUMBO_NAMESPACE_SVG) return false;
    const std::string_view name = unknown_tag_name(element);
    const bool link = element.tag == GUMBO_TAG_A;
    frame = Frame{node, Layout::kInline};
    if (equals_ignoring_ascii_case(name, "text")) {
      frame.layout = Layout::kBlock;
    } else if (parent.shows_text && (link || equals_ignoring_ascii_case(name, "tspan") ||
                                     equals_ignoring_ascii_case(name, "textpath"))) {
    } else if (!parent.shows_text &&
               (link || equals_ignoring_ascii_case(name, "g") || equals_ignoring_ascii_case(name, "switch"))) {
      frame.shows_text = false;
    } else {
      return false;
    }
    frame.in_drawing = true;
    frame.visible = parent.visible;
    frame.transform = parent.transform;
    return true;
  }

  // Pushes a shown element; false for a hidden one.
  bool enter(const GumboNode* node) {
    Frame frame{};
    if (!place(node, stack_.empty() ? nullptr : &stack_.back(), frame)) return false;
    const bool visible = frame.visible;
    if (frame.layout != Layout::kInline && frame.layout != Layout::kContents) in_word_ = false;
    switch (frame.layout) {
      case Layout::kBlock:
        if (visible) sink_.require_breaks(1);
        if (node->v.element.tag == GUMBO_TAG_TABLE) frame.last = last_row_of(node);
        break;
      case Layout::kParagraph:
        if (visible) sink_.require_breaks(2);
        break;
      case Layout::kPreformatted:
        if (visible) sink_.require_breaks(1);
        ++preformatted_depth_;
        break;
      case Layout::kTableRow:
        frame.last = last_child_with(node, {GUMBO_TAG_TD, GUMBO_TAG_TH});
        break;
      case Layout::kTableCell:
        sink_.start_line();
        break;
      case Layout::kLineBreak:
        if (visible) sink_.put_separator('\n');
        break;
      case Layout::kInlineBlock:
        sink_.put_atom();
        sink_.start_line();
        break;
      default:
        break;
    }
    if (frame.atom && frame.layout == Layout::kInline) {
      sink_.put_atom();
      in_word_ = false;
    }
    stack_.push_back(frame);
    return true;
  }

  void leave() {
    const Frame frame = stack_.back();
    stack_.pop_back();
    const bool visible = frame.visible;
    if (frame.layout != Layout::kInline && frame.layout != Layout::kContents) in_word_ = false;
    switch (frame.layout) {
      case Layout::kBlock:
        if (visible) sink_.require_breaks(1);
        break;
      case Layout::kParagraph:
        if (visible) sink_.require_breaks(2);
        break;
      case Layout::kPreformatted:
        if (visible) sink_.require_breaks(1);
        --preformatted_depth_;
        break;
      case Layout::kTableRow:
        if (visible && !is_last(frame.node, 2)) sink_.put_separator('\n');
        break;
      case Layout::kTableCell:
        if (visible && !is_last(frame.node, 1)) {
          sink_.put_separator('\t');
        } else {
          sink_.start_line();
        }
        break;
      case Layout::kInlineBlock:
        sink_.start_line();
        sink_.put_atom();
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
  std::string transformed_;
  TextSink sink_;
  CssCascade& cascade_;
  bool use_sheets_;
  std::vector<Frame> stack_;
  int preformatted_depth_ = 0;
  bool in_word_ = false;  // whether the text so far ends inside a word
};

// Names to `cascade`, in document order, the style sheets of the page that
// apply: those of style elements outside templates and noscript (whose
// content is text where scripts run), for all media or a screen's, and of
// no type but CSS.
void apply_style_sheets(const GumboNode* root, const std::vector<std::string_view>& runs,
                        CssCascade& cascade) {
  std::vector<const GumboNode*> pending = {root};
  std::string text;
  while (!pending.empty()) {
    const GumboNode* node = pending.back();
    pending.pop_back();
    if (node->type != GUMBO_NODE_ELEMENT) continue;
    const GumboElement& element = node->v.element;
    if (element.tag == GUMBO_TAG_NOSCRIPT) continue;
    if (element.tag == GUMBO_TAG_STYLE) {
      const GumboAttribute* media =
          gumbo_get_attribute(&element.attributes, kMediaAttribute.data());
      const GumboAttribute* type = gumbo_get_attribute(&element.attributes, kTypeAttribute.data());
      if ((media != nullptr && !css_media_matches(media->value)) ||
          (type != nullptr && type->value[0] != '\0' &&
           !equals_ignoring_ascii_case(type->value, "text/css"))) {
        continue;
      }
      if (element.children.length == 1) {
        const auto* child = static_cast<const GumboNode*>(element.children.data[0]);
        if (child->type == GUMBO_NODE_TEXT || child->type == GUMBO_NODE_WHITESPACE) {
          const std::string_view run = single_folded_run(child->v.text.text, runs);
          cascade.apply_style_sheet(run.empty() ? std::string_view(child->v.text.text) : run);
        }
      }
      continue;
    }
    for (size_t k = element.children.length; k > 0; --k) {
      pending.push_back(static_cast<const GumboNode*>(element.children.data[k - 1]));
    }
  }
}

}  // namespace

namespace {

// Matching steps allowed to find the chosen element: far above any page's
// need for the short selectors a site rule writes.
constexpr size_t kContentMatchSteps = 1 << 20;

// The style sheets' reads, and besides them the attributes that a content
// selector reads.
class ReadsForContent : public StyleSheetReads {
 public:
  ReadsForContent(StyleSheetReads& sheets, const std::vector<CssComplexSelector>& content)
      : sheets_(sheets) {
    css_selector_reads(content, content_reads_);
  }
  void add_style_sheet(std::string_view text) override { sheets_.add_style_sheet(text); }
  bool reads_attribute(std::string_view name) const override {
    for (const std::string& read : content_reads_) {
      if (equals_ignoring_ascii_case(read, name)) return true;
    }
    return sheets_.reads_attribute(name);
  }

 private:
  StyleSheetReads& sheets_;
  std::vector<std::string> content_reads_;
};

}  // namespace

std::string render_html_text(std::string_view html, TextRunFolding folding,
                             const ContentChoice& content) {
  if (content.found != nullptr) *content.found = false;
  std::optional<std::vector<CssComplexSelector>> parsed_here;
  const std::vector<CssComplexSelector>* chosen = content.parsed;
  if (chosen == nullptr && !content.selector.empty()) {
    parsed_here = parse_css_selectors(content.selector);
    if (parsed_here) chosen = &*parsed_here;
  }
  if (html.size() > kMaxHtmlBytes) return {};
  // A chapter page's text is about half of it.
  const size_t expected_text_bytes = html.size() / 2;
  // The cascade learns the page's style sheets as the fold meets them, so
  // that the fold keeps the attributes their selectors read.
  CssCascade cascade;
  // Folding leaves out the text of every script; a page that is not folded
  // still loses that of the head it opens with.
  FoldedPage folded;
  std::string without_head_text;
  std::optional<ReadsForContent> reads_for_content;
  StyleSheetReads* reads = &cascade;
  if (chosen != nullptr) reads = &reads_for_content.emplace(cascade, *chosen);
  if (folding == TextRunFolding::kOn && fold_text_runs(html, folded, reads)) {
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
  apply_style_sheets(output->root, folded.runs, cascade);
  cascade.finish();
  const GumboNode* top = output->root;
  if (chosen != nullptr) {
    if (const GumboNode* element = first_css_match(output->document, *chosen, kContentMatchSteps)) {
      top = element;
      if (content.found != nullptr) *content.found = true;
    }
  }
  std::string text =
      TreeWalk(folded.runs, expected_text_bytes, cascade, cascade.usable()).render(top);
  // A page whose sheets cost too much to match renders without them.
  if (cascade.over_bounds()) {
    CssCascade none;
    text = TreeWalk(folded.runs, expected_text_bytes, none, false).render(top);
  }
  return text;
}
