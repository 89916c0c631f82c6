// Times the chapter list finder on 5000-link catalogues (the demo site's and
// a desktop layout with a latest block), beside outlining the same page's
// links, and the main block finder on a long chapter page, beside the whole
// per-chapter cleaning pipeline on the same page, the two run by turns; and
// what finding the block on a book's first chapters costs over the book.
//
// Usage: finders_bench [rounds]   (default 100 rounds)
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <string>
#include <vector>

#include "demo_site/book_pages.h"
#include "render/chapter_list_finder.h"
#include "render/main_block_finder.h"
#include "render/page_links.h"
#include "scrape/chapter_job.h"

namespace {

constexpr int kCatalogueChapters = 5000;
constexpr size_t kChapterPageBytes = 40 * 1024;

// Milliseconds of wall time (best and median of the rounds) and of the
// thread's CPU time (best): on a machine shared with other work the CPU
// time is the steadier figure.
struct Timing {
  double best;
  double median;
  double cpu_best;
};

Timing summary(std::vector<double> times, std::vector<double> cpu_times) {
  std::sort(times.begin(), times.end());
  return {times.front(), times[times.size() / 2],
          *std::min_element(cpu_times.begin(), cpu_times.end())};
}

double thread_cpu_ms() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) * 1000.0 + static_cast<double>(now.tv_nsec) / 1e6;
}

// `reference` and `measured` by turns, so that a busy machine slows both alike.
std::pair<Timing, Timing> by_turns(int rounds, const std::function<void()>& reference,
                                   const std::function<void()>& measured) {
  std::vector<double> wall[2], cpu[2];
  for (int k = 0; k < rounds; ++k) {
    int which = 0;
    for (const std::function<void()>* work : {&reference, &measured}) {
      const double cpu_started = thread_cpu_ms();
      const auto started = std::chrono::steady_clock::now();
      (*work)();
      wall[which].push_back(
          std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started)
              .count());
      cpu[which].push_back(thread_cpu_ms() - cpu_started);
      ++which;
    }
  }
  return {summary(wall[0], cpu[0]), summary(wall[1], cpu[1])};
}

void print_timing(const char* label, Timing timing, const char* note = "") {
  std::printf("  %-44s best %7.3f ms  median %7.3f ms  cpu %7.3f ms %s\n", label, timing.best,
              timing.median, timing.cpu_best, note);
}

// A desktop catalogue: nav, a 最新章节 block of 12 in the same <dl> as the
// main list of `chapters`, a ranking of other books.
std::string desktop_catalogue(int chapters) {
  std::string page =
      "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>书</title></head><body>"
      "<div class=\"header\"><a href=\"/\">首页</a><a href=\"/sort/1/\">玄幻</a>"
      "<a href=\"/sort/2/\">都市</a></div><div id=\"list\"><dl><dt>最新章节</dt>";
  auto item = [](int n) {
    return "<dd><a href=\"/b/7/" + std::to_string(1000 + n) + ".html\">第" + std::to_string(n) +
           "章 风起" + std::to_string(n % 97) + "</a></dd>\n";
  };
  for (int n = chapters; n > chapters - 12; --n) page += item(n);
  page += "<dt>正文</dt>";
  for (int n = 1; n <= chapters; ++n) page += item(n);
  page += "</dl></div><div class=\"rank\"><ul>";
  for (int n = 0; n < 20; ++n) {
    page += "<li><a href=\"/b/" + std::to_string(100 + n) + "/\">别的书" + std::to_string(n) +
            "</a></li>";
  }
  return page + "</ul></div></body></html>";
}

// The demo chapter page grown to about 40 KB with the paragraphs of the
// chapters after it, as a long chapter of the site looks.
std::string long_chapter_page(const GeneratedBook& book) {
  std::string page = book.chapter_page(1);
  const size_t content_end = page.find("</div>\n<div class=\"report\">");
  std::string extra;
  for (int chapter = 2; page.size() + extra.size() < kChapterPageBytes; ++chapter) {
    for (const std::string& paragraph : book.chapter_text(chapter).paragraphs) {
      extra += "<p>\u3000\u3000" + paragraph + "</p>\n";
      if (page.size() + extra.size() >= kChapterPageBytes) break;
    }
  }
  page.insert(content_end, extra);
  return page;
}

void bench_list(int rounds, const char* name, const std::string& page) {
  const FoundChapterList found = find_chapter_list(page);
  std::printf("%s: %zu bytes; %s%s%s; selector \"%s\"\n", name, page.size(),
              found.description.c_str(), found.doubtful ? ", doubtful: " : "", found.doubt.c_str(),
              found.selector.c_str());
  const auto [outline, finder] = by_turns(
      rounds, [&] { outline_page(page); }, [&] { find_chapter_list(page); });
  print_timing("reference: outline_page (parse, links)", outline);
  print_timing("find_chapter_list", finder, "(goal < 5 ms)");
}

void bench_block(int rounds, const std::string& page) {
  const FoundMainBlock found = find_main_block(page);
  std::printf("chapter page: %zu bytes; %s%s\n", page.size(), found.description.c_str(),
              found.doubtful ? ", doubtful" : "");
  const auto [pipeline, finder] = by_turns(
      rounds, [&] { clean_chapter_page(page); }, [&] { find_main_block(page); });
  print_timing("reference: whole cleaning chain per chapter", pipeline);
  print_timing("find_main_block", finder, "(goal < 10% of the chain)");
  std::printf("    share of the chain: %.1f%% (best), %.1f%% (median), %.1f%% (cpu)\n",
              100.0 * finder.best / pipeline.best, 100.0 * finder.median / pipeline.median,
              100.0 * finder.cpu_best / pipeline.cpu_best);
  // Found once for a book on the chapters RepeatedLines samples, the block's
  // selector then serves the rest of the book as a rule's would.
  constexpr double kSampled = 12;
  for (const double chapters : {100.0, 1000.0}) {
    std::printf("    found on %g chapters of a %g-chapter book: %.2f%% of its chains (cpu)\n",
                kSampled, chapters,
                100.0 * kSampled * finder.cpu_best / (chapters * pipeline.cpu_best));
  }
}

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::max(3, std::atoi(argv[1])) : 100;
  const GeneratedBook book(kCatalogueChapters, 7);
  bench_list(rounds, "demo catalogue", book.catalogue_page("read.mozhou.example"));
  bench_list(rounds, "desktop catalogue with a latest block",
             desktop_catalogue(kCatalogueChapters));
  bench_block(rounds, long_chapter_page(book));
  return 0;
}
