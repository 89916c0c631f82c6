// Catalogue matching, the first step of every scrape: fetch the catalogue
// page named in 目录地址, take the book's title from it, list every chapter
// link in 匹配列表框 and keep them for the collection: the matches of the
// chapter pattern joined in MatchedLinkText, and every link, with its page's
// base address and its title, in MatchedLinks. A site rule's `toc` selector
// picks the links instead of the pattern.
//
// A book page's link to the full catalogue is followed once, and a
// catalogue's further pages (a page <select>, a 下一页 link, or the rule's
// selectors for them) in page order, each page once, at most 200. A loop, a
// page that fails, a selector that selects nothing or a <base href> that
// does not parse is named in the count label after the count.
//
// The pattern is checked before anything is fetched, the address trimmed, and
// each retry shows why the last attempt failed.
//
// run_match runs on a thread of its own, started by the window's 匹配 handler
// through launch_thread, and works on the installed ScrapeContext. It writes
// MatchedLinkText and MatchedLinks without a lock: Collect cannot start
// while it runs, because 采集按钮 stays disabled until it ends.
#ifndef NOVEL_SCRAPE_CATALOGUE_MATCH_H_
#define NOVEL_SCRAPE_CATALOGUE_MATCH_H_

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

#include "web/fetch_outcome.h"

// The address typed in 目录地址 as Match uses it: without the spaces (ASCII
// and full-width), tabs and line breaks around it.
std::string catalogue_address_of(std::string_view typed);

// The count label while Match retries: "正在重试第", the attempt, "次…" and the
// reason the last attempt failed in parentheses, as GBK.
std::string match_retry_text(int attempt, const FetchReport& report);

// The pause before Match retry `attempt` (1, 2, ...) after an empty page:
// 0.5 s doubling up to 5 s, so a wrong address neither hammers a server nor
// hides the retries from the user.
std::chrono::milliseconds match_retry_pause(int attempt);

// The caption after a Match: the program's name, 16 spaces, ten hyphens and
// the book's title.
std::string match_caption(std::string_view title);

// The count label after a Match that listed `count` chapter links: "已匹配",
// the count and "章！". A Match that has more to say appends it.
std::string match_count_text(int64_t count);

// Runs catalogue matching on the installed context. Answers 0.
int32_t run_match();

#endif  // NOVEL_SCRAPE_CATALOGUE_MATCH_H_
