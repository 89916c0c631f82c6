#include "scrape/catalogue_match.h"

#include <algorithm>
#include <thread>
#include <unordered_set>
#include <vector>

#include "render/page_links.h"
#include "scrape/catalogue_pages.h"
#include "scrape/link_text.h"

#include "scrape/app_state.h"
#include "scrape/pattern_failure.h"
#include "scrape/site_texts.h"
#include "scrape/window_controls.h"
#include "scrape/workflow_buttons.h"
#include "text/conversions.h"
#include "text/markers.h"
#include "text/page_encoding.h"
#include "text/regex_object.h"
#include "text/text_ops.h"
#include "web/inet_fetch.h"
#include "web/url_resolve.h"

namespace {

constexpr std::chrono::milliseconds kFirstRetryPause{500};
constexpr std::chrono::milliseconds kLongestRetryPause{5000};
// A catalogue longer than this is taken for a site that pages without end.
constexpr size_t kMostCataloguePages = 200;

// A fetched page, in UTF-8 for the outline and the selectors and in GBK for
// the chapter pattern.
struct FetchedPage {
  std::string address;  // after redirects: what its links resolve against
  std::string html;
  std::string text;
};

// The page at `address` read in the encoding it declares, with the header
// lines `rule` names; its texts are empty when nothing usable arrived, and
// then `report` says why.
FetchedPage fetch_page(std::string_view address, const SiteRule& rule, FetchReport* report) {
  const std::string request_headers = rule_header_text(rule);
  std::string headers;
  std::string final_address;
  std::string page = inet_fetch(address, {.method = 0,
                                          .headers = request_headers,
                                          .response_headers = &headers,
                                          .report = report,
                                          .final_address = &final_address});
  decode_page(page, content_type_of(headers));
  FetchedPage fetched;
  fetched.address = final_address.empty() ? std::string(address) : std::move(final_address);
  fetched.html = text_from_bytes(page);
  fetched.text = utf8_to_ansi(fetched.html);
  if (fetched.text.empty() && report->outcome == FetchOutcome::kArrived) {
    report->outcome = FetchOutcome::kArrivedEmpty;
  }
  return fetched;
}

// The catalogue named in 目录地址. The site rule of its host is chosen first:
// it may name the header lines the site wants.
FetchedPage fetch_catalogue(WindowControls& controls, AppState& state, FetchReport* report) {
  const std::string address = catalogue_address_of(controls.edit_text(EditBox::kCatalogueAddress));
  state.ChapterRule = state.SiteRules.rule_for_address(address);
  return fetch_page(address, *state.ChapterRule, report);
}

std::string gbk(std::string_view utf8) { return utf8_to_ansi(utf8); }

// One page of the catalogue as read, before its links go into the state.
struct CataloguePage {
  FetchedPage page;
  std::string base;       // what its links resolve against
  bool outlined = false;  // `outline` was read
  PageOutline outline;
  std::vector<std::string> matches;  // of the chapter pattern (GBK)
  std::vector<PageLink> elements;    // of the rule's `toc` selector
  size_t chapter_links() const { return matches.size() + elements.size(); }
};

// Reads a catalogue, page by page, from its first page; what went wrong on
// the way is kept as one notice for the count label.
class CatalogueWalk {
 public:
  CatalogueWalk(WindowControls& controls, const SiteRule& rule, std::string_view pattern)
      : controls_(controls), rule_(rule), pattern_(pattern) {}

  // Reads every page of the catalogue that `first` begins or leads to.
  void read(FetchedPage first, std::string_view typed_address) {
    visited_.insert(page_key(typed_address));
    visited_.insert(page_key(first.address));
    CataloguePage start = read_page(std::move(first));
    follow_book_page(start);
    if (!rule_.toc.empty() && start.elements.empty()) {
      add_notice("目录页 " + start.page.address + " 上，toc 选择器“" + rule_.toc.text +
                 "”没有选中任何元素");
    }
    pages_.push_back(std::move(start));
    for (size_t current = 0; current < pages_.size(); ++current) {
      queue_further_pages(pages_[current]);
      pages_[current].page.html = std::string();
      pages_[current].outline = PageOutline();
      if (queued_.empty()) break;
      if (pages_.size() == kMostCataloguePages) {
        add_notice("目录超过 " + std::to_string(kMostCataloguePages) + " 页，停在 " +
                   pages_.back().page.address);
        break;
      }
      const std::string next = queued_.front();
      queued_.erase(queued_.begin());
      visited_.insert(next);
      controls_.set_count_label(
          gbk("正在读取目录第 " + std::to_string(pages_.size() + 1) + " 页…"));
      FetchReport report;
      FetchedPage page = fetch_page(next, rule_, &report);
      if (page.text.empty()) {
        add_notice("目录页 " + next + " 读取失败（" + describe_report(report) + "），目录到此为止");
        break;
      }
      visited_.insert(page_key(page.address));
      pages_.push_back(read_page(std::move(page)));
    }
  }

  const std::vector<CataloguePage>& pages() const { return pages_; }
  // GBK; empty when every page went well.
  const std::string& notice() const { return notice_; }

 private:
  void add_notice(const std::string& utf8) {
    if (!notice_.empty()) notice_ += gbk("；");
    notice_ += gbk(utf8);
  }

  CataloguePage read_page(FetchedPage page) {
    CataloguePage read;
    read.page = std::move(page);
    read.base = read.page.address;
    // A plain page is parsed by nothing but the pattern engine.
    read.outlined = page_may_link_further(read.page.html);
    if (read.outlined) {
      read.outline = outline_page(read.page.html);
      std::string error;
      std::string base = page_base(read.page.address, read.outline.base_href, &error);
      if (!base.empty()) {
        read.base = std::move(base);
      } else {
        // Links then resolve against the page's own address, as a browser's do.
        add_notice("目录页 " + read.page.address + " 的 <base href> 无法解析（" + error + "）");
      }
    }
    if (!rule_.toc.empty()) {
      read.elements = select_links(read.page.html, rule_.toc.parsed.selectors, rule_.toc_attribute);
    } else {
      RegexObject links;
      links.execute(pattern_, read.page.text);
      for (int64_t i = 1; i <= links.match_count(); ++i) {
        read.matches.push_back(links.match_text(i));
      }
    }
    // The links are out; only the page's HTML may still be asked for its
    // further pages.
    read.page.text = std::string();
    return read;
  }

  // A book page that links to the full catalogue: that page is fetched once
  // and becomes the catalogue, unless it gives fewer chapter links than the
  // book page itself (a 点击阅读 link often leads to chapter 1 instead).
  void follow_book_page(CataloguePage& start) {
    std::string target;
    if (!rule_.toc_url.empty()) {
      for (const std::string& address : selected_addresses(start, rule_.toc_url)) {
        target = address;
        break;
      }
    } else if (start.outlined) {
      target = full_catalogue_link(start.outline, start.base);
    }
    target = page_key(target);
    if (target.empty() || visited_.count(target) != 0) return;
    visited_.insert(target);
    FetchReport report;
    FetchedPage page = fetch_page(target, rule_, &report);
    if (page.text.empty()) {
      add_notice("目录页 " + target + " 读取失败（" + describe_report(report) + "）");
      return;
    }
    visited_.insert(page_key(page.address));
    CataloguePage full = read_page(std::move(page));
    if (full.chapter_links() >= start.chapter_links()) start = std::move(full);
  }

  // The addresses the elements `selector` picks on `page` link to: their
  // hrefs, or the values of options.
  std::vector<std::string> selected_addresses(const CataloguePage& page,
                                              const RuleSelector& selector) {
    std::vector<PageLink> links = select_links(page.page.html, selector.parsed.selectors, "href");
    if (std::all_of(links.begin(), links.end(),
                    [](const PageLink& l) { return l.target.empty(); })) {
      links = select_links(page.page.html, selector.parsed.selectors, "value");
    }
    std::vector<std::string> addresses;
    for (const PageLink& link : links) {
      std::string address = page_key(link_address(page.base, link.target));
      if (!address.empty()) addresses.push_back(std::move(address));
    }
    return addresses;
  }

  // Queues the pages `page` leads to that are neither read nor queued, in
  // page order. The pages of a <select> list the ones already read again,
  // which is no loop; a 下一页 link back to a page read before is one.
  void queue_further_pages(const CataloguePage& page) {
    std::vector<std::string> listed;
    std::string next;
    if (!rule_.toc_next.empty()) {
      listed = selected_addresses(page, rule_.toc_next);
      // One address is a 下一页 link; several are a list of pages.
      if (listed.size() == 1) {
        next = std::move(listed.front());
        listed.clear();
      }
    } else if (page.outlined) {
      listed = select_catalogue_pages(page.outline, page.page.address, page.base);
      next = page_key(next_page_link(page.outline.links, page.base));
    }
    for (std::string& address : listed) queue(std::move(address));
    const std::string current = page_key(page.page.address);
    if (next.empty() || next == current) return;
    if (visited_.count(next) != 0) {
      add_notice("目录页 " + page.page.address + " 的下一页回到已读过的 " + next +
                 "，目录到此为止");
      return;
    }
    queue(std::move(next));
  }

  void queue(std::string address) {
    if (visited_.count(address) != 0) return;
    if (std::find(queued_.begin(), queued_.end(), address) != queued_.end()) return;
    queued_.push_back(std::move(address));
  }

  WindowControls& controls_;
  const SiteRule& rule_;
  std::string_view pattern_;
  std::vector<CataloguePage> pages_;
  std::unordered_set<std::string> visited_;
  std::vector<std::string> queued_;
  std::string notice_;
};

// Puts the links of every page into 匹配列表框 and the state, in page order.
void list_links(const std::vector<CataloguePage>& pages, WindowControls& controls,
                AppState& state) {
  int row = 0;
  for (const CataloguePage& page : pages) {
    for (const std::string& match : page.matches) {
      controls.insert_row(ListView::kMatchList, row, number_to_text(row + 1));
      controls.set_row_text(ListView::kMatchList, row, match);
      state.MatchedLinks.push_back(
          {match, state.MatchedLinkText.size(), page.base, markup_visible_text(match)});
      state.MatchedLinkText += match;
      ++row;
    }
    for (const PageLink& element : page.elements) {
      std::string title = gbk(element.text);
      controls.insert_row(ListView::kMatchList, row, number_to_text(row + 1));
      controls.set_row_text(ListView::kMatchList, row, title + "  " + gbk(element.target));
      state.MatchedLinks.push_back({element.target, 0, page.base, std::move(title)});
      ++row;
    }
  }
}

}  // namespace

std::string catalogue_address_of(std::string_view typed) {
  std::string address = trim_spaces(typed);
  const size_t begin = address.find_first_not_of(" \t\r\n");
  if (begin == std::string::npos) return "";
  return address.substr(begin, address.find_last_not_of(" \t\r\n") + 1 - begin);
}

std::string match_retry_text(int attempt, const FetchReport& report) {
  return site_text(SiteText::kRetryPrefix) + number_to_text(attempt) +
         site_text(SiteText::kRetrySuffix) + utf8_to_ansi("（") + describe_report_gbk(report) +
         utf8_to_ansi("）");
}

std::chrono::milliseconds match_retry_pause(int attempt) {
  std::chrono::milliseconds pause = kFirstRetryPause;
  for (int step = 1; step < attempt && pause < kLongestRetryPause; ++step) pause *= 2;
  return std::min(pause, kLongestRetryPause);
}

std::string match_caption(std::string_view title) {
  return site_text(SiteText::kCaptionPrefix) + std::string(16, ' ') + std::string(10, '-') +
         std::string(title);
}

std::string match_count_text(int64_t count) {
  return site_text(SiteText::kMatchCountPrefix) + number_to_text(count) +
         site_text(SiteText::kMatchCountSuffix);
}

int32_t run_match() {
  ScrapeContext& context = scrape_context();
  WindowControls& controls = *context.controls;
  AppState& state = *context.state;

  set_workflow_buttons(controls, false);
  state.MatchedLinkText.clear();
  state.MatchedLinks.clear();
  state.MatchedBySelector = false;
  controls.clear_rows(ListView::kMatchList);

  const std::string pattern = controls.edit_text(EditBox::kMatchPattern);
  if (const std::optional<PatternFailure> failure =
          check_pattern(EditBox::kMatchPattern, pattern)) {
    controls.pattern_failed(*failure);
    controls.set_button_enabled(Button::kMatch, true);
    controls.match_finished(false, FetchReport{});
    return 0;
  }

  // The address is read again before every attempt, so the user can correct
  // it while the retries go on.
  FetchReport report;
  FetchedPage page = fetch_catalogue(controls, state, &report);
  for (int attempt = 1; page.text.empty(); ++attempt) {
    if (!controls.retry_match(attempt)) {
      controls.set_button_enabled(Button::kMatch, true);
      controls.match_finished(false, report);
      return 0;
    }
    controls.set_count_label(match_retry_text(attempt, report));
    std::this_thread::sleep_for(match_retry_pause(attempt));
    page = fetch_catalogue(controls, state, &report);
  }

  std::string title = text_between(page.text, "<title>", "</title>");
  controls.set_caption(match_caption(title));
  state.BookTitle.set(std::move(title));

  const SiteRule& rule = chapter_rule(state);
  state.MatchedBySelector = !rule.toc.empty();
  CatalogueWalk walk(controls, rule, pattern);
  walk.read(std::move(page), catalogue_address_of(controls.edit_text(EditBox::kCatalogueAddress)));
  size_t count = 0;
  for (const CataloguePage& read : walk.pages()) count += read.chapter_links();
  std::string label = match_count_text(static_cast<int64_t>(count));
  if (!walk.notice().empty()) label += utf8_to_ansi("；") + walk.notice();
  controls.set_count_label(label);
  list_links(walk.pages(), controls, state);

  controls.set_button_enabled(Button::kMatch, true);
  controls.set_button_enabled(Button::kCollect, true);
  controls.match_finished(true, report);
  return 0;
}
