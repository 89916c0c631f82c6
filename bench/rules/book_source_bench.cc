// Times importing a file of 1000 book sources, shaped as shared collections
// are (a dozen rule expressions each, a header, fields the importer reads
// past, one in ten with a script), beside a reference in the same run:
// parsing the same file as JSON alone.
//
// Usage: book_source_bench [rounds]   (default 20 rounds)
#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "rules/book_source.h"

namespace {

constexpr int kSources = 1000;

// Builds one source as compact JSON; the host and weight change with k, every third source takes
// the other chapterList expression and every tenth a content rule ending in @js:result, so k = 30
// gets both.
std::string source(int k) {
  const std::string host = "s" + std::to_string(k) + ".mozhou.example";
  nlohmann::json json = {
      {"bookSourceName", "书源" + std::to_string(k)},
      {"bookSourceUrl", "https://" + host},
      {"bookSourceType", 0},
      {"bookSourceGroup", "测试"},
      {"weight", k},
      {"enabled", true},
      {"header", "{\"User-Agent\": \"Mozilla/5.0 (Linux; Android 10)\"}"},
      {"concurrentRate", "3/1000"},
      {"searchUrl", "/search.php?q={{key}}"},
      {"ruleSearch", {{"bookList", "class.result-list@tag.li"}, {"name", "tag.h3@text"}}},
      {"ruleBookInfo",
       {{"name", "@css:meta[property=\"og:novel:book_name\"]@content"},
        {"author", "//meta[@property=\"og:novel:author\"]/@content"},
        {"intro", "id.intro@textNodes##简介："},
        {"coverUrl", "id.fmimg@tag.img@src"},
        {"tocUrl", "text.完整目录@href"}}},
      {"ruleToc",
       {{"chapterList", k % 3 == 0 ? "-id.list@tag.dd[12:]" : "@css:#list dd > a"},
        {"chapterName", "text"},
        {"chapterUrl", "href"},
        {"nextTocUrl", "text.下一页@href||//select/option[last()]/@value"}}},
      {"ruleContent",
       {{"content", k % 10 == 0 ? "id.content@html@js:result" : "id.content@textNodes"},
        {"nextContentUrl", "text.下一页@href"},
        {"replaceRegex", "##(?:请记住本站|一秒记住).*?\\n|&nbsp;##"}}},
  };
  return json.dump();
}

// Answers the median of `rounds` runs in ms: after sorting, times[size / 2], so with 20 rounds the
// 11th fastest. `rounds` must be at least 1, or times is empty.
double time_ms(int rounds, const std::function<void()>& work) {
  std::vector<double> times;
  for (int k = 0; k < rounds; ++k) {
    const auto started = std::chrono::steady_clock::now();
    work();
    times.push_back(
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started)
            .count());
  }
  std::sort(times.begin(), times.end());
  return times[times.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  // std::max keeps rounds at 1 or more when the argument is 0, negative or not a number, which
  // atoi reads as 0; time_ms needs at least one run.
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 20;
  std::string file = "[";
  // Sources are joined with a comma before every one but the first, making one JSON array of
  // kSources elements.
  for (int k = 0; k < kSources; ++k) file += (k == 0 ? "" : ",") + source(k);
  file += "]";

  size_t imported = 0;
  size_t skipped = 0;
  // imported and skipped are overwritten on each round, so the printed counts are those of the
  // last round.
  const double import_ms = time_ms(rounds, [&] {
    const BookSourceImport result = import_book_sources(file, "bench.json", ".");
    imported = result.sources.size();
    skipped = result.skipped_count();
  });
  const double parse_ms = time_ms(rounds, [&] {
    const nlohmann::json parsed = nlohmann::json::parse(file);
    // The size check makes sure the parse read the whole array of kSources entries and keeps the
    // parsed value in use; a wrong count aborts the run.
    if (parsed.size() != kSources) std::abort();
  });
  std::printf("book sources: %d sources, %zu KiB, %zu imported, %zu skipped\n", kSources,
              file.size() / 1024, imported, skipped);
  std::printf("  import        %8.1f ms (median of %d)\n", import_ms, rounds);
  std::printf("  JSON parse    %8.1f ms (reference: the same file, JSON only)\n", parse_ms);
  return 0;
}
