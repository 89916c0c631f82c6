// The collection driver: turns the links of the last Match into the chapter
// list (scrape/chapter_list.h), lists one row per chapter in 章节内容列表框, feeds one chapter job
// per address to CollectPool and, through CompletionTimer, ends the
// collection once the pool has no job left. The timer checks once a second,
// and at once when the pool reports that its last job has finished.
//
// run_collect runs on a thread of its own, started by the window's 采集
// handler; check_collect_done runs on CompletionTimer's thread. Both work on
// the installed ScrapeContext. ChapterUrlList is filled completely before the
// first job is queued and not changed until the collection has ended, so the
// jobs read it without a lock.
#ifndef NOVEL_SCRAPE_COLLECT_DRIVER_H_
#define NOVEL_SCRAPE_COLLECT_DRIVER_H_

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "scrape/chapter_list.h"

// How often CompletionTimer asks whether the collection has ended, when the
// pool has not told it sooner.
inline constexpr int32_t kCompletionTickMs = 1000;

// The 4 bytes of `chapter` as a little-endian 32-bit integer, stored with
// each chapter job. The job itself reads its chapter from its job id, which
// run_collect makes equal to the chapter number; the bytes keep the number
// with the job for job_argument().
std::string chapter_job_argument(int32_t chapter);

// Starts a collection on the installed context. Answers 0.
int32_t run_collect();

// Answers true, with the text in `*text`, for a chapter (from 1) whose text
// is at hand without fetching its address; `*unicode` then receives the
// chapter's UTF-8 text when its GBK text lost characters (else it is left
// empty), as set_chapter_text takes it.
using HeldChapterText = std::function<bool(int32_t chapter, const std::string& address,
                                           std::string* text, std::string* unicode)>;

// run_collect that fetches only the chapters `held` has no text for. A held
// chapter's row gets its text while the rows go in and counts as finished,
// as a fetched one does when its job ends. `held` is called on the calling
// thread, in chapter order, before run_collect_except_held returns.
int32_t run_collect_except_held(const HeldChapterText& held);
// Fetches again, in place, the chapters whose rows hold no text (those 检查
// finds), with the pool, the progress reports and the pacing of a
// collection, and ends as a collection does. The other rows are not touched.
// Runs on a thread of its own, like run_collect. Answers 0.
int32_t run_collect_empty();

// CompletionTimer's callback: once no job is queued or running it stops the
// timer, resets the pool, gives the three buttons back and reports the end.
// A tick that finds jobs still waiting changes nothing. Answers 0.
int32_t check_collect_done();

#endif  // NOVEL_SCRAPE_COLLECT_DRIVER_H_
