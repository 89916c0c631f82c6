// SiteRule: how the program reads one novel site. A rule names the hosts it
// serves and may give the two pattern boxes' patterns, the part of a chapter
// page that holds the chapter (a content selector), the marker pairs whose
// spans are cut away, patterns of lines to drop, literal replacements and the
// request header lines to send. The built-in rule is what the program does
// without any rule file: the window's patterns and the two marker pairs of the
// built-in site.
//
// Texts are GBK, like every text inside the program, except the selector and
// the header lines, which are ASCII. A SiteRule is a plain value; once loaded
// it is only read, so threads may share one through a pointer to const.
#ifndef NOVEL_RULES_SITE_RULE_H_
#define NOVEL_RULES_SITE_RULE_H_

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "rules/content_selector.h"

struct MarkerPair {
  std::string first;
  std::string second;
};

// A selector as a rule gives it: the text of the file and its parsed form,
// set together; empty when the rule gives none.
struct RuleSelector {
  std::string text;
  ContentSelector parsed;
  bool empty() const { return text.empty(); }
};

struct Replacement {
  std::string from;
  std::string to;
};

struct SiteRule {
  // Where the rule came from: a file's path, or "built-in".
  std::string source;
  // Host suffixes: "example.com" serves example.com, www.example.com and
  // m.example.com, never badexample.com.
  std::vector<std::string> hosts;
  std::optional<std::string> link_pattern;
  std::optional<std::string> address_pattern;
  // The chapter text is the rendered text of the first element this selects;
  // empty: the whole page. `content` is that text parsed, for the renderer:
  // the two are set together.
  std::string content_text;
  ContentSelector content;
  std::vector<MarkerPair> cut;
  std::vector<std::string> remove_lines;
  std::vector<Replacement> replace;
  // "Name: value" lines sent instead of the default lines of the same names.
  std::vector<std::string> headers;
  // The chapter list as a selector, in place of the two patterns: each
  // element it picks is a chapter, its `toc_attribute` the address and its
  // visible text the title.
  RuleSelector toc;
  std::string toc_attribute = "href";
  // The list runs newest first: it is read the other way round.
  bool toc_reverse = false;
  // The catalogue's link (or <select>) to its further pages, and a book
  // page's link to the catalogue, where they are not found without a rule.
  RuleSelector toc_next;
  RuleSelector toc_url;
  // A chapter page's link to the chapter's next page, and its title element.
  RuleSelector next_page;
  RuleSelector title;
  // Patterns (GBK) that mark a short answer as the site asking to slow down,
  // beside the common texts the program knows.
  std::vector<std::string> blocked_text;
};

// The rule the program follows where no rule file applies.
const SiteRule& built_in_site_rule();

// True when `host` (any letter case, an optional ":port" ignored) is one of
// the rule's host suffixes or ends with "." and one of them.
bool rule_serves_host(const SiteRule& rule, std::string_view host);

// The rule's header lines joined by CR LF, the form the fetchers take.
std::string rule_header_text(const SiteRule& rule);

#endif  // NOVEL_RULES_SITE_RULE_H_
