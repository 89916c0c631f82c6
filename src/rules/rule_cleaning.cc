/*
 * Cleans rendered chapter text by a site rule in a fixed order (marker cuts, line removal by
 * pattern, literal replacements, blank-line squeezing) and, when asked, records per step whether
 * it found anything; describe_findings turns those records into messages. The text stays GBK
 * throughout, converted to UTF-8 only for the regex engine and for messages.
 */
#include "rules/rule_cleaning.h"

#include <string_view>

#include "text/regex_engine.h"
#include "text/conversions.h"
#include "text/markers.h"
#include "text/text_ops.h"

namespace {

// Drops every line of `text` (lines ended by CR LF) in which `pattern` finds
// a match; answers how many went. The pattern is compiled once for all lines,
// with the options the pattern boxes use (letter case ignored).
int remove_matching_lines(std::string* text, const std::string& pattern) {
  RegexEngine engine;
  // A pattern the engine does not compile drops nothing and reports 0; each line is converted to
  // UTF-8 before it is searched.
  if (!engine.compile(ansi_to_utf8(pattern), true, false)) return 0;
  std::string kept;
  kept.reserve(text->size());
  int removed = 0;
  size_t start = 0;
  while (start < text->size()) {
    size_t end = text->find("\r\n", start);
    // A last line without CR LF runs to the end of the text: "a", CR LF, "b" gives "a" then "b". A
    // kept line keeps its own ending.
    const size_t next = end == std::string::npos ? text->size() : end + 2;
    if (end == std::string::npos) end = text->size();
    const std::string_view line(text->data() + start, end - start);
    // Empty lines are kept whatever the pattern.
    if (!line.empty() && !engine.find(ansi_to_utf8(line), false).empty()) {
      ++removed;
    } else {
      kept.append(text->data() + start, next - start);
    }
    start = next;
  }
  text->swap(kept);
  return removed;
}

int replace_counting(std::string* text, const Replacement& replacement) {
  int count = 0;
  // Counts non-overlapping occurrences, the search resuming past each one: "aaa" with "aa" counts
  // 1.
  for (size_t at = text->find(replacement.from); at != std::string::npos;
       at = text->find(replacement.from, at)) {
    ++count;
    at += replacement.from.size();
  }
  // With no occurrence the text is not rebuilt.
  if (count > 0) *text = replace_all(*text, replacement.from, replacement.to);
  return count;
}

}  // namespace

std::string apply_site_rule(std::string rendered, const SiteRule& rule, RuleFindings* findings) {
  RuleFindings local;
  RuleFindings& found = findings != nullptr ? *findings : local;
  // Cleared so a reused findings object keeps nothing from an earlier page; content_found is left
  // to the caller.
  found.cut_misses.clear();
  found.lines_removed.clear();
  found.replacements_made.clear();

  std::string text = std::move(rendered);
  for (const MarkerPair& pair : rule.cut) {
    int miss = 0;
    if (findings != nullptr) {
      // Misses are worked out only when findings are wanted, and the second marker is searched for
      // from where the first one stands.
      const int64_t first_at = find_text(text, pair.first, 1, true);
      if (first_at == -1) {
        miss = 1;
      } else if (!pair.second.empty() && find_text(text, pair.second, first_at, true) == -1) {
        miss = 2;
      }
    }
    found.cut_misses.push_back(miss);
    // Each cut works on what the pairs before it left, so the order of the pairs matters.
    text = cut_between(text, pair.first, pair.second);
  }
  for (const std::string& pattern : rule.remove_lines) {
    found.lines_removed.push_back(remove_matching_lines(&text, pattern));
  }
  for (const Replacement& replacement : rule.replace) {
    found.replacements_made.push_back(replace_counting(&text, replacement));
  }
  text = strip_blank_lines(text);
  text += "\r\n";
  return text;
}

std::vector<std::string> describe_findings(const SiteRule& rule, const RuleFindings& findings) {
  std::vector<std::string> lines;
  if (!findings.content_found) {
    lines.push_back("content \"" + rule.content_text +
                    "\": no element matched, the whole page was used");
  }
  // Both sizes bound each loop, so findings that do not fit the rule are never indexed past the
  // rule's lists.
  for (size_t i = 0; i < findings.cut_misses.size() && i < rule.cut.size(); ++i) {
    const std::string pair = "cut[" + std::to_string(i) + "]: ";
    if (findings.cut_misses[i] == 1) {
      lines.push_back(pair + "\"" + ansi_to_utf8(rule.cut[i].first) +
                      "\" not found, the chapter became empty");
    } else if (findings.cut_misses[i] == 2) {
      lines.push_back(pair + "\"" + ansi_to_utf8(rule.cut[i].second) +
                      "\" not found, nothing was cut");
    }
  }
  for (size_t i = 0; i < findings.lines_removed.size() && i < rule.remove_lines.size(); ++i) {
    if (findings.lines_removed[i] == 0) {
      lines.push_back("remove_lines[" + std::to_string(i) + "]: no line matched");
    }
  }
  for (size_t i = 0; i < findings.replacements_made.size() && i < rule.replace.size(); ++i) {
    if (findings.replacements_made[i] == 0) {
      lines.push_back("replace[" + std::to_string(i) + "]: \"" +
                      ansi_to_utf8(rule.replace[i].from) + "\" not found");
    }
  }
  return lines;
}
