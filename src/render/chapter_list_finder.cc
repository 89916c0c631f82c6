#include "render/chapter_list_finder.h"

#include <algorithm>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "render/css_matcher.h"
#include "render/css_selector.h"
#include "render/parsed_page.h"

namespace {

// Fewer links than this are no list.
constexpr size_t kMinChapters = 3;
// A run is a latest block when another, larger run lists this share of its
// addresses.
constexpr double kRepeatShare = 0.8;
// A competing run this close to the list's weight makes the list doubtful.
constexpr double kCompetingWeight = 0.6;
// Matching a candidate selector against the page: a bound for a hostile one.
constexpr size_t kSelectorSteps = 1 << 22;

// One <a href> of the page, with what its shape is made of.
struct Link {
  const GumboNode* element;
  int path;                // the interned tag/id/class path of its parent
  const GumboNode* list;   // its nearest list-like ancestor
  size_t headings_before;  // headings seen before it in the page
  bool after_latest;       // the heading before it names the latest chapters
  size_t index;            // its place among all the page's links
  std::string href;
  std::string text;
};

// Consecutive links of one path and one list element, between headings.
struct Run {
  std::vector<size_t> links;  // into the page's links
  int path = 0;
  std::string form;  // the most common address form
  double weight = 0;
  bool repeats = false;
};

bool is_list_like(GumboTag tag) {
  switch (tag) {
    case GUMBO_TAG_UL:
    case GUMBO_TAG_OL:
    case GUMBO_TAG_DL:
    case GUMBO_TAG_TABLE:
    case GUMBO_TAG_TBODY:
    case GUMBO_TAG_DIV:
    case GUMBO_TAG_SECTION:
    case GUMBO_TAG_P:
    case GUMBO_TAG_BODY:
      return true;
    default:
      return false;
  }
}

bool is_heading(GumboTag tag) {
  switch (tag) {
    case GUMBO_TAG_DT:
    case GUMBO_TAG_H1:
    case GUMBO_TAG_H2:
    case GUMBO_TAG_H3:
    case GUMBO_TAG_H4:
    case GUMBO_TAG_H5:
    case GUMBO_TAG_H6:
      return true;
    default:
      return false;
  }
}

// Links that page through a catalogue or leave it, whatever their shape.
bool is_paging_link(std::string_view text, std::string_view href) {
  if (href.empty() || href[0] == '#' || href.rfind("javascript:", 0) == 0 ||
      href.rfind("mailto:", 0) == 0) {
    return true;
  }
  for (const char* word : {"上一页", "下一页", "首页", "尾页", "末页", "上一章", "下一章", "返回",
                           "加入书签", "目录"}) {
    if (text.find(word) != std::string_view::npos && text.size() <= 6 * 3) return true;
  }
  return false;
}

// The address with each run of ASCII digits as one '#': "/b/7/1001.html"
// and "/b/7/1002.html" have the same form, "/b/8/" another.
std::string address_form(std::string_view href) {
  std::string form;
  for (size_t k = 0; k < href.size(); ++k) {
    if (href[k] >= '0' && href[k] <= '9') {
      if (form.empty() || form.back() != '#') form += '#';
    } else {
      form += href[k];
    }
  }
  return form;
}

size_t code_points(std::string_view text) {
  size_t count = 0;
  for (const char c : text) count += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  return count;
}

// How much `text` reads as a chapter title: 1 for 第N章 and its kin or a
// leading number, 0.6 for a title of a usual length, else 0.
double title_likeness(std::string_view text) {
  static const std::string_view kNumerals = "零〇一二三四五六七八九十百千万两0123456789";
  if (text.rfind("第", 0) == 0) {
    size_t k = std::string_view("第").size();
    size_t digits = 0;
    while (k < text.size()) {
      const size_t width = static_cast<unsigned char>(text[k]) < 0x80 ? 1 : 3;
      if (kNumerals.find(text.substr(k, width)) == std::string_view::npos) break;
      k += width;
      ++digits;
    }
    for (const char* unit : {"章", "回", "节", "话", "集", "卷"}) {
      if (digits > 0 && text.substr(k).rfind(unit, 0) == 0) return 1;
    }
  }
  if (!text.empty() && text[0] >= '0' && text[0] <= '9') return 1;
  const size_t length = code_points(text);
  return length >= 2 && length <= 40 ? 0.6 : 0;
}

// Every <a href> of the page in document order, with its shape.
std::vector<Link> collect_links(ParsedPage& page) {
  std::vector<Link> links;
  std::unordered_map<std::string, int> paths;
  struct Pending {
    const GumboNode* node;
    int path;  // of the node's parent
    const GumboNode* list;
  };
  std::vector<Pending> pending = {{page.body(), -1, page.body()}};
  size_t headings = 0;
  bool after_latest = false;
  size_t seen = 0;
  while (!pending.empty()) {
    const Pending current = pending.back();
    pending.pop_back();
    const GumboNode* node = current.node;
    if (node->type != GUMBO_NODE_ELEMENT) continue;
    const GumboTag tag = node->v.element.tag;
    if (tag == GUMBO_TAG_SCRIPT || tag == GUMBO_TAG_STYLE || tag == GUMBO_TAG_TEMPLATE) continue;
    if (is_heading(tag)) {
      ++headings;
      after_latest = page.text_under(node).find("最新") != std::string::npos;
    }
    if (tag == GUMBO_TAG_A) {
      if (const char* href = element_attribute(node, "href"); href != nullptr) {
        Link link{node,         current.path, current.list,         headings,
                  after_latest, seen++,       squeezed_value(href), page.text_under(node)};
        if (!is_paging_link(link.text, link.href)) links.push_back(std::move(link));
      }
      continue;
    }
    const std::string key = std::to_string(current.path) + ' ' + element_compound(node);
    const int path = paths.emplace(key, static_cast<int>(paths.size())).first->second;
    const GumboNode* list = is_list_like(tag) ? node : current.list;
    const GumboVector& children = node->v.element.children;
    for (size_t k = children.length; k > 0; --k) {
      pending.push_back({static_cast<const GumboNode*>(children.data[k - 1]), path, list});
    }
  }
  return links;
}

std::vector<Run> split_runs(const std::vector<Link>& links) {
  std::vector<Run> runs;
  std::unordered_map<int, size_t> open_run;  // path -> its latest run
  for (size_t k = 0; k < links.size(); ++k) {
    const Link& link = links[k];
    const auto open = open_run.find(link.path);
    if (open != open_run.end()) {
      const Link& last = links[runs[open->second].links.back()];
      if (last.index + 1 == link.index && last.list == link.list &&
          last.headings_before == link.headings_before) {
        runs[open->second].links.push_back(k);
        continue;
      }
    }
    open_run[link.path] = runs.size();
    runs.push_back({{k}, link.path, "", 0, false});
  }
  return runs;
}

// The run's weight: its distinct addresses, scaled down by how many stray
// from its most common form, by texts that do not read as titles and by
// texts that repeat (a tag cloud's).
void weigh(Run& run, const std::vector<Link>& links) {
  std::unordered_map<std::string, size_t> forms;
  std::unordered_set<std::string_view> addresses, texts;
  double likeness = 0;
  for (const size_t k : run.links) {
    ++forms[address_form(links[k].href)];
    addresses.insert(links[k].href);
    texts.insert(links[k].text);
    likeness += title_likeness(links[k].text);
  }
  size_t most = 0;
  for (const auto& [form, count] : forms) {
    if (count > most || (count == most && form < run.form)) {
      most = count;
      run.form = form;
    }
  }
  const double size = static_cast<double>(run.links.size());
  run.weight = static_cast<double>(addresses.size()) * (static_cast<double>(most) / size) *
               (0.4 + 0.6 * likeness / size) * (static_cast<double>(texts.size()) / size);
}

// Marks the runs most of whose addresses a larger run lists, or, under a
// heading that names the latest chapters, any other run: a new book's
// latest block may list all of its few chapters.
void mark_repeats(std::vector<Run>& runs, const std::vector<Link>& links) {
  struct Listings {
    size_t largest_run = 0;
    size_t runs = 0;
    const Run* last_run = nullptr;
  };
  std::unordered_map<std::string_view, Listings> listings;
  for (const Run& run : runs) {
    for (const size_t k : run.links) {
      Listings& address = listings[links[k].href];
      address.largest_run = std::max(address.largest_run, run.links.size());
      if (address.last_run != &run) ++address.runs;
      address.last_run = &run;
    }
  }
  for (Run& run : runs) {
    const bool latest = links[run.links.front()].after_latest;
    size_t listed_elsewhere = 0;
    for (const size_t k : run.links) {
      const Listings& address = listings[links[k].href];
      listed_elsewhere += latest ? address.runs > 1 : address.largest_run > run.links.size();
    }
    run.repeats = static_cast<double>(listed_elsewhere) >=
                  kRepeatShare * static_cast<double>(run.links.size());
  }
}

// "div#list dl": the list element of the chapters, after its nearest
// ancestor with an id (or its parent).
std::string describe_container(const GumboNode* list) {
  std::vector<std::string> chain = {element_compound(list)};
  const GumboNode* node = list;
  while (chain.front().find('#') == std::string::npos && node->parent != nullptr &&
         node->parent->type == GUMBO_NODE_ELEMENT &&
         node->parent->v.element.tag != GUMBO_TAG_BODY && node->v.element.tag != GUMBO_TAG_BODY &&
         chain.size() < 3) {
    node = node->parent;
    chain.insert(chain.begin(), element_compound(node));
  }
  std::string text;
  for (const std::string& part : chain) text += (text.empty() ? "" : " ") + part;
  return text;
}

// Whether `selector` picks only links, and exactly the addresses `wanted`.
bool picks_exactly(const GumboNode* root, std::string_view selector,
                   const std::unordered_set<std::string_view>& wanted, CssMatcher& matcher) {
  const auto parsed = parse_css_selectors(selector);
  if (!parsed) return false;
  std::unordered_set<std::string> picked;
  std::vector<const GumboNode*> pending = {root};
  while (!pending.empty() && !matcher.exhausted()) {
    const GumboNode* node = pending.back();
    pending.pop_back();
    if (!is_css_element(node)) continue;
    for (const CssComplexSelector& complex : *parsed) {
      if (!matcher.matches(complex, node)) continue;
      const char* href = element_attribute(node, "href");
      if (node->v.element.tag != GUMBO_TAG_A || href == nullptr) return false;
      const std::string address = squeezed_value(href);
      if (wanted.count(address) == 0) return false;
      picked.insert(address);
      break;
    }
    const GumboVector& children = node->v.element.children;
    for (size_t k = children.length; k > 0; --k) {
      pending.push_back(static_cast<const GumboNode*>(children.data[k - 1]));
    }
  }
  return !matcher.exhausted() && picked.size() == wanted.size();
}

// Selectors for the list, shortest first: from the nearest ancestor with an
// id (else a class), then the whole path from the body.
std::vector<std::string> candidate_selectors(const GumboNode* link) {
  std::vector<const GumboNode*> chain;  // the link's ancestors below the body, nearest first
  for (const GumboNode* node = link->parent;
       node != nullptr && node->type == GUMBO_NODE_ELEMENT && node->v.element.tag != GUMBO_TAG_BODY;
       node = node->parent) {
    chain.push_back(node);
  }
  std::vector<std::string> candidates;
  for (const char mark : {'#', '.'}) {
    for (size_t k = 0; k < chain.size(); ++k) {
      const std::string compound = element_compound(chain[k]);
      const size_t at = compound.find(mark);
      if (at == std::string::npos) continue;
      const std::string anchor = compound.substr(at, compound.find_first_of(".#", at + 1) - at);
      candidates.push_back(anchor + " a");
      if (k > 0) {
        candidates.push_back(anchor + " " + gumbo_normalized_tagname(chain[0]->v.element.tag) +
                             " a");
      }
      std::string path = anchor;
      for (size_t below = k; below > 0; --below) {
        path += std::string(" > ") + gumbo_normalized_tagname(chain[below - 1]->v.element.tag);
      }
      candidates.push_back(path + " > a");
      break;
    }
  }
  std::string full = "body";
  for (size_t k = chain.size(); k > 0; --k) full += " > " + element_compound(chain[k - 1]);
  candidates.push_back(full + " > a");
  return candidates;
}

std::string find_selector(const GumboNode* root, const std::vector<PageLink>& chapters,
                          const GumboNode* first_link) {
  std::unordered_set<std::string_view> wanted;
  for (const PageLink& chapter : chapters) wanted.insert(chapter.target);
  CssMatcher matcher(kSelectorSteps, false);
  for (const std::string& candidate : candidate_selectors(first_link)) {
    if (picks_exactly(root, candidate, wanted, matcher)) return candidate;
  }
  return {};
}

}  // namespace

FoundChapterList find_chapter_list(std::string_view html) {
  FoundChapterList found;
  ParsedPage page(html);
  if (page.body() == nullptr) {
    found.description = "the page is too large or nested too deep to read";
    return found;
  }
  const std::vector<Link> links = collect_links(page);
  std::vector<Run> runs = split_runs(links);
  for (Run& run : runs) weigh(run, links);
  mark_repeats(runs, links);
  const Run* best = nullptr;
  for (const Run& run : runs) {
    if (!run.repeats && (best == nullptr || run.weight > best->weight)) best = &run;
  }
  std::vector<const Run*> list;
  double list_weight = 0;
  double competing_weight = 0;
  for (const Run& run : runs) {
    if (best == nullptr || run.repeats) continue;
    if (run.path == best->path && run.form == best->form) {
      list.push_back(&run);
      list_weight += run.weight;
    } else {
      competing_weight = std::max(competing_weight, run.weight);
    }
  }
  std::unordered_set<std::string_view> listed;
  size_t numbered = 0;
  std::unordered_set<std::string_view> texts;
  for (const Run* run : list) {
    for (const size_t k : run->links) {
      if (!listed.insert(links[k].href).second) continue;
      found.chapters.push_back({links[k].href, links[k].text});
      numbered += title_likeness(links[k].text) == 1;
      texts.insert(links[k].text);
    }
  }
  if (found.chapters.size() < kMinChapters) {
    found.chapters.clear();
    found.description = "no chapter list found on the page";
    return found;
  }
  const double count = static_cast<double>(found.chapters.size());
  if (competing_weight >= kCompetingWeight * list_weight) {
    found.doubt = "another run of links of like size competes with it";
  } else if (static_cast<double>(numbered) < 0.5 * count ||
             static_cast<double>(texts.size()) < 0.9 * count) {
    // Lists of unnumbered titles exist, but so do menus and tag clouds of
    // that shape: such a list is offered for checking, never taken silently.
    found.doubt = "its link texts do not read as numbered chapter titles";
  }
  found.doubtful = !found.doubt.empty();
  const GumboNode* first_link = links[list.front()->links.front()].element;
  found.container = describe_container(links[list.front()->links.front()].list);
  found.description =
      "found " + std::to_string(found.chapters.size()) + " chapter links under " + found.container;
  found.selector = find_selector(page.root(), found.chapters, first_link);
  return found;
}
