/*
 * Reads the rules folder into the program's rule book, adds the --rule file when one is named, and
 * fills the two pattern boxes from the command line or the rule chosen for the catalogue address.
 * After a Match, run_preview uses the filter pattern to list the chapter addresses among the
 * matched links and picks one by its 1-based number. It fetches that chapter, cleans it with the
 * chapter rule, and prints the text on `out` and what each part of the rule found on `err`.
 */
#include "app/headless_rules.h"

#include <memory>
#include <string>
#include <vector>

#include "app/program.h"
#include "rules/rule_loader.h"
#include "scrape/collect_driver.h"
#include "scrape/rule_preview.h"
#include "text/conversions.h"

bool set_up_site_rules(const HeadlessOptions& options, Program& program, FILE* err) {
  SiteRuleBook& rules = program.state().SiteRules;
  std::vector<std::string> problems;
  // A rule file that cannot be used is only reported below; the others still load.
  rules.set_rules(load_site_rules(site_rules_directory(), &problems));
  for (const std::string& problem : problems) {
    std::fprintf(err, "site rule left out: %s\n", problem.c_str());
  }
  if (!options.rule_file.empty()) {
    SiteRule rule;
    std::string error;
    if (!load_site_rule_file(options.rule_file, &rule, &error)) {
      std::fprintf(err, "%s\n", error.c_str());
      return false;
    }
    rules.set_forced_rule(std::make_shared<const SiteRule>(std::move(rule)));
  }
  // Once a forced rule is set above, it is the one returned here, whatever the host.
  const std::shared_ptr<const SiteRule> rule = rules.rule_for_address(options.address);
  ControlModel& controls = program.controls();
  // A pattern given on the command line wins; otherwise the rule's pattern is used when it has
  // one. Failing both, options.match_pattern is used, which holds the window's default.
  controls.set_edit_text(EditBox::kMatchPattern, options.match_pattern_given || !rule->link_pattern
                                                     ? options.match_pattern
                                                     : *rule->link_pattern);
  controls.set_edit_text(EditBox::kFilterPattern,
                         options.filter_pattern_given || !rule->address_pattern
                             ? options.filter_pattern
                             : *rule->address_pattern);
  return true;
}

ExitStatus run_preview(const HeadlessOptions& options, Program& program, FILE* out, FILE* err) {
  ControlModel& controls = program.controls();
  AppState& state = program.state();
  const std::vector<ListedChapter> chapters =
      list_chapters(state, controls.edit_text(EditBox::kFilterPattern),
                    controls.edit_text(EditBox::kCatalogueAddress))
          .chapters;
  if (chapters.empty()) {
    std::fprintf(err, "the filter pattern finds no chapter address in the matched links\n");
    return ExitStatus::kNoChapters;
  }
  // The chapter number is 1-based: with 120 chapters, --preview 120 reads index 119 and --preview
  // 121 ends with exit 1.
  if (options.preview_chapter > static_cast<int>(chapters.size())) {
    std::fprintf(err, "the catalogue lists %zu chapters, not %d\n", chapters.size(),
                 options.preview_chapter);
    return ExitStatus::kFailure;
  }
  const ListedChapter& chapter = chapters[static_cast<size_t>(options.preview_chapter - 1)];
  const std::string& address = chapter.address;
  const SiteRule& rule = chapter_rule(state);
  const ChapterPreview preview = preview_chapter(address, rule);
  // The routines hold GBK text, so the cleaned text is turned into UTF-8 for `out`.
  std::fputs(ansi_to_utf8(preview.cleaned).c_str(), out);
  std::fprintf(err, "chapter %d: %s\nrule: %s\n", options.preview_chapter, address.c_str(),
               rule.source.c_str());
  if (!chapter.title.empty()) {
    std::fprintf(err, "title in the catalogue: %s\n", ansi_to_utf8(chapter.title).c_str());
  }
  if (!preview.arrived) std::fprintf(err, "no page arrived\n");
  const std::vector<std::string> findings = describe_findings(rule, preview.findings);
  for (const std::string& finding : findings) std::fprintf(err, "%s\n", finding.c_str());
  if (preview.arrived && findings.empty())
    std::fprintf(err, "every part of the rule found its text\n");
  // The preview answers 0 even when no page arrived; that case shows only on `err`.
  return ExitStatus::kAllChapters;
}
