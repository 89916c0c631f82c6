// Cleaning a chapter's rendered text by a site rule: the rule's marker spans
// cut away, the lines its patterns find dropped, its replacements made and the
// blank lines squeezed, with CR LF after the last line. With the built-in
// rule this is exactly the cleaning the program has always done.
//
// RuleFindings records which parts of the rule found nothing on a page, for
// the rule preview and for the reason of a chapter that came out empty.
// Pure functions; safe from any thread.
#ifndef NOVEL_RULES_RULE_CLEANING_H_
#define NOVEL_RULES_RULE_CLEANING_H_

#include <string>
#include <vector>

#include "rules/site_rule.h"

struct RuleFindings {
  // The content selector selected an element (true when the rule has none).
  bool content_found = true;
  // Per marker pair: 0 both found and cut, 1 first marker missing (the text
  // became empty), 2 second marker missing (nothing was cut).
  std::vector<int> cut_misses;
  // Per remove_lines pattern, the lines it dropped.
  std::vector<int> lines_removed;
  // Per replacement, the places it replaced.
  std::vector<int> replacements_made;
};

// The cleaned chapter text of `rendered`, the page's text (GBK, lines ended
// by CR LF). `findings`, when given, is filled in except content_found.
std::string apply_site_rule(std::string rendered, const SiteRule& rule,
                            RuleFindings* findings = nullptr);

// One line (UTF-8) per part of `rule` that found nothing, for people.
std::vector<std::string> describe_findings(const SiteRule& rule, const RuleFindings& findings);

#endif  // NOVEL_RULES_RULE_CLEANING_H_
