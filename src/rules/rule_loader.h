// Reading site rules from their files: one JSON object per file, kept under
// $XDG_CONFIG_HOME/novel-collector/sites/ (~/.config/... when unset) or named
// on the command line. The keys are hosts, link_pattern, address_pattern,
// content, cut, remove_lines, replace, headers, toc, toc_attr, toc_reverse,
// toc_next, toc_url, next_page, title and blocked_text (README.md, "Site
// rules"). A rule gives its chapter list by `toc` or by the patterns, never
// by both.
//
// A rule is checked whole before it is used: a key the format does not know,
// a value of the wrong kind, a pattern the engine refuses, a selector outside
// the supported language or a malformed header line gives a message naming
// the file, the key and the position, and no part of that rule is applied.
// Pure functions apart from reading files; safe from any thread.
#ifndef NOVEL_RULES_RULE_LOADER_H_
#define NOVEL_RULES_RULE_LOADER_H_

#include <string>
#include <string_view>
#include <vector>

#include "rules/site_rule.h"

// Reads the rule in `json` (UTF-8), naming it `source` in messages. On
// success `rule` is replaced; otherwise it is left alone and `error` says why.
bool parse_site_rule(std::string_view json, std::string_view source, SiteRule* rule,
                     std::string* error);

// Reads the rule file at `path`.
bool load_site_rule_file(const std::string& path, SiteRule* rule, std::string* error);

// The folder the rules by host live in.
std::string site_rules_directory();

// Every "*.json" rule in `directory`, in file-name order; each file that
// cannot be used adds one message to `errors` and is left out. A rule in the
// folder must name its hosts. A missing folder holds no rule.
std::vector<SiteRule> load_site_rules(const std::string& directory,
                                      std::vector<std::string>* errors);

#endif  // NOVEL_RULES_RULE_LOADER_H_
