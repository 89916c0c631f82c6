// The preview of a site rule: one chapter page fetched and cleaned by the
// rule, beside the page's whole rendered text, with what each part of the rule
// found. The window's rule dialog and the headless --preview show it.
//
// Runs on the calling thread (it waits for the fetch); safe from any thread.
#ifndef NOVEL_SCRAPE_RULE_PREVIEW_H_
#define NOVEL_SCRAPE_RULE_PREVIEW_H_

#include <string>

#include "rules/rule_cleaning.h"

struct ChapterPreview {
  bool arrived = false;  // a page came back
  std::string rendered;  // the whole page's text, GBK
  std::string cleaned;   // the chapter's text by the rule, GBK, as a row holds it
  RuleFindings findings;
};

// Fetches `address` with the rule's header lines, reads it in its declared
// encoding and cleans it by `rule`.
ChapterPreview preview_chapter(const std::string& address, const SiteRule& rule);

#endif  // NOVEL_SCRAPE_RULE_PREVIEW_H_
