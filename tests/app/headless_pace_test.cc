/*
 * Runs the headless collector against a locally served book to check pacing. Chapters that fail
 * and then pass, or a site that limits request rate, must still export bytes identical to a
 * faultless run. When every chapter fails, the run must end as empty and report each chapter's
 * last reason. A table also checks how --rate and --retries are parsed and where their limits lie.
 */
#include <gtest/gtest.h>

#include <QString>
#include <QStringList>
#include <string>
#include <vector>

#include "app/headless.h"
#include "app/headless_run.h"
#include "app/program.h"
#include "app/served_book.h"
#include "test_util.h"

namespace {

struct HeadlessRun {
  ExitStatus status;
  std::string file;  // the exported bytes
  std::string err;
};

// The collector writes the exported file's path to stdout followed by a newline. The newline is
// stripped and the file read back, and no path gives an empty `file`.
HeadlessRun collect(const SiteOptions& site, int retries, int rate = 0) {
  ServedBook book(site);
  HeadlessOptions options = options_for(book, 50);
  options.retries = retries;
  options.rate = rate;
  Program program(book.directory());
  Capture out, err;
  HeadlessRun run{run_headless(options, program, out.file(), err.file()), "", err.text()};
  std::string path = out.text();
  if (!path.empty()) path.pop_back();
  run.file = path.empty() ? "" : read_file(path);
  return run;
}

TEST(HeadlessPace, FaultsThatPassGiveTheBytesOfAFaultlessRun) {
  SiteOptions site;
  site.chapter_count = 60;
  site.seed = 9;
  // This baseline run has no faults and allows 3 retries. Every other case must match its bytes.
  const HeadlessRun clean = collect(site, 3);
  ASSERT_EQ(clean.status, ExitStatus::kAllChapters) << clean.err;

  struct Case {
    const char* name;
    int flaky;
    int rate_limit;
    int rate;
  };
  // A rate of 0 leaves the collector's rate unset, so the second case depends on retries alone to
  // get past the site's limit.
  const Case cases[] = {
      {"flaky chapters", 2, 0, 0},
      {"a site that allows 40 requests a second", 0, 40, 0},
      {"a rate of 40 set", 0, 40, 40},
  };
  for (const Case& c : cases) {
    SiteOptions pushing = site;
    pushing.flaky_failures = c.flaky;
    pushing.rate_limit = c.rate_limit;
    const HeadlessRun run = collect(pushing, 3, c.rate);
    EXPECT_EQ(run.status, ExitStatus::kAllChapters) << c.name << ": " << run.err;
    // The comparison is byte for byte against the baseline, so a retried or slowed chapter must
    // not change the order or the content.
    EXPECT_TRUE(run.file == clean.file) << c.name;
  }
}

TEST(HeadlessPace, SiteThatFailsEveryChapterEndsWithEveryChapterEmpty) {
  SiteOptions site;
  site.chapter_count = 8;
  // A failure fraction of 1 makes every chapter fail, each with one of the two faults listed.
  site.failure_fraction = 1;
  site.failure_modes = {ChapterFault::kConnectionReset, ChapterFault::kServerError};
  const HeadlessRun run = collect(site, 1);
  EXPECT_EQ(run.status, ExitStatus::kEmptyChapters);
  EXPECT_NE(run.err.find("8 of 8 chapters came back empty: 1 2 3 4 5 6 7 8"), std::string::npos)
      << run.err;
  // Every chapter keeps the reason of its last try.
  size_t reasons = 0;
  // Every occurrence of both reason lines is counted. A total of 8 means one reason per chapter.
  for (const char* reason : {"\tconnection reset\n", "\tHTTP 500\n"}) {
    for (size_t at = run.err.find(reason); at != std::string::npos;
         at = run.err.find(reason, at + 1)) {
      ++reasons;
    }
  }
  EXPECT_EQ(reasons, 8u) << run.err;
}

TEST(HeadlessPace, RateAndRetriesOptions) {
  struct Case {
    QStringList arguments;
    bool accepted;
    int rate;
    int retries;
  };
  const Case cases[] = {
      {{}, true, 0, 3},
      {{"--rate", "50", "--retries", "0"}, true, 50, 0},
      {{"--rate", "-1"}, false, 0, 0},
      {{"--rate", "fast"}, false, 0, 0},
      {{"--retries", "21"}, false, 0, 0},
      {{"--retries"}, false, 0, 0},
  };
  for (const Case& c : cases) {
    HeadlessOptions options;
    QString message;
    const QStringList arguments =
        QStringList{"novel-collector"} + c.arguments + QStringList{"http://127.0.0.1:1/"};
    const CommandLine parsed = parse_command_line(arguments, &options, &message);
    const std::string name = c.arguments.join(' ').toStdString();
    EXPECT_EQ(parsed, c.accepted ? CommandLine::kRunHeadless : CommandLine::kBadUsage) << name;
    // For rejected arguments, only the result is checked; the options are left unchecked.
    if (!c.accepted) continue;
    EXPECT_EQ(options.rate, c.rate) << name;
    EXPECT_EQ(options.retries, c.retries) << name;
  }
}

}  // namespace
