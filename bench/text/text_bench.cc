// Times the chapter cleaning chain and the catalogue match on the demo site's
// generated pages, each beside a reference measured in the same run: parsing
// the page with gumbo alone (the floor of html_to_text), the renderer with and
// without its text-run folding, a site rule beside the built-in one, a page
// with a large style sheet beside the same page without it, and std::regex on
// the same catalogue.
//
// Usage: text_bench [rounds] [--chapter-only]   (default 200 rounds)
// --chapter-only runs the whole chapter chain `rounds` times and nothing
// else, for a profiler (valgrind --tool=callgrind
// --toggle-collect='clean_chapter_page*').
#include <gumbo.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <regex>
#include <string>
#include <utility>
#include <vector>

#include "demo_site/book_pages.h"
#include "demo_site/page_charset.h"
#include "render/html_renderer.h"
#include "rules/rule_loader.h"
#include "scrape/chapter_job.h"
#include "render/page_text.h"
#include "text/conversions.h"
#include "text/markers.h"
#include "text/page_encoding.h"
#include "text/regex_object.h"

namespace {

constexpr int kCatalogueChapters = 5000;
constexpr const char* kChapterHost = "read.mozhou.example";
constexpr const char* kChapterLinkPattern = "<a href=\"//read.mozhou.example/chapter/(.*?)//";

constexpr size_t kChapterPageBytes = 40 * 1024;

// Milliseconds of `rounds` runs of `work`: the fastest run (the machine at
// rest) and the median (the machine as shared).
struct Timing {
  double best;
  double median;
};

Timing summary(std::vector<double> times) {
  std::sort(times.begin(), times.end());
  return {times.front(), times[times.size() / 2]};
}

Timing time_ms(int rounds, const std::function<void()>& work) {
  std::vector<double> times;
  for (int k = 0; k < rounds; ++k) {
    const auto started = std::chrono::steady_clock::now();
    work();
    times.push_back(
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started)
            .count());
  }
  return summary(std::move(times));
}

void print_timing(const char* label, Timing timing, const char* note = "") {
  std::printf("  %-44s best %7.3f ms  median %7.3f ms %s\n", label, timing.best, timing.median,
              note);
}

struct TimedByTurns {
  Timing reference;
  Timing measured;
};

// `reference` and `measured` run by turns, `rounds` times each, so that a busy
// machine slows both alike.
TimedByTurns time_by_turns(int rounds, const std::function<void()>& reference,
                           const std::function<void()>& measured) {
  std::vector<double> reference_times, measured_times;
  for (int k = 0; k < rounds; ++k) {
    reference_times.push_back(time_ms(1, reference).best);
    measured_times.push_back(time_ms(1, measured).best);
  }
  return {summary(reference_times), summary(measured_times)};
}

void print_cost(const TimedByTurns& timed) {
  std::printf("    cost over the reference: %+.1f%% (best), %+.1f%% (median)\n",
              100.0 * (timed.measured.best / timed.reference.best - 1),
              100.0 * (timed.measured.median / timed.reference.median - 1));
}

// A demo chapter page grown to about 40 KB with the paragraphs of the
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

void bench_chapter(int rounds) {
  const GeneratedBook book(kCatalogueChapters, 7);
  const std::string page = long_chapter_page(book);
  size_t cleaned_size = 0;
  const Timing chain = time_ms(rounds, [&] { cleaned_size = clean_chapter_page(page).size(); });
  const Timing convert = time_ms(rounds, [&] { utf8_to_ansi(page); });
  const std::string ansi = utf8_to_ansi(page);
  const Timing render = time_ms(rounds, [&] {
    std::string text = ansi;
    html_to_text(text);
  });
  const Timing gumbo_only = time_ms(rounds, [&] {
    GumboOutput* output = gumbo_parse_with_options(&kGumboDefaultOptions, page.data(), page.size());
    gumbo_destroy_output(&kGumboDefaultOptions, output);
  });
  const Timing folded = time_ms(rounds, [&] { render_html_text(page, TextRunFolding::kOn); });
  const Timing unfolded = time_ms(rounds, [&] { render_html_text(page, TextRunFolding::kOff); });
  std::printf("chapter page: %zu bytes of UTF-8, %zu bytes of text after cleaning\n", page.size(),
              cleaned_size);
  print_timing("whole cleaning chain per chapter", chain, "(goal < 1.5 ms)");
  std::printf(
      "  chapters per second of the whole per-chapter pipeline on one core: %.0f (best), "
      "%.0f (median)\n",
      1000.0 / chain.best, 1000.0 / chain.median);
  print_timing("  utf8_to_ansi", convert);
  print_timing("  html_to_text", render);
  print_timing("  render_html_text, text runs folded", folded);
  print_timing("  render_html_text, not folded", unfolded);
  print_timing("reference: gumbo parse alone", gumbo_only);
}

// The per-chapter pipeline on the demo chapter by a site rule that selects
// the chapter's element, drops lines by two patterns and makes two
// replacements, beside the same pipeline by the built-in rule, the two run by
// turns.
void bench_site_rule(int rounds) {
  const std::string page = long_chapter_page(GeneratedBook(kCatalogueChapters, 7));
  SiteRule rule;
  std::string error;
  if (!parse_site_rule(R"({"content": "div.content", "cut": [],
                           "remove_lines": ["^广告", "请记住本书首发域名"],
                           "replace": [["林舟", "林舟"], ["白鹭", "白鹭"]]})",
                       "bench", &rule, &error)) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return;
  }
  const TimedByTurns timed = time_by_turns(
      rounds, [&] { clean_chapter_page(page); }, [&] { clean_chapter_page(page, rule); });
  std::printf("site rule on the demo chapter (selector, 2 line patterns, 2 replacements):\n");
  print_timing("  reference: the built-in rule", timed.reference);
  print_timing("  the site rule", timed.measured, "(goal < 10% over the reference)");
  print_cost(timed);
}

// The per-chapter pipeline with the page's encoding read first, beside the
// same pipeline on the same UTF-8 page without it, the two run by turns so
// that a busy machine slows both alike; for each way a UTF-8 page declares
// itself. Then the decoding of the same page sent in GBK.
void bench_page_encoding(int rounds) {
  const GeneratedBook book(kCatalogueChapters, 7);
  const std::string page = long_chapter_page(book);
  auto pipeline = [&](const char* content_type) {
    std::string body = page;
    if (content_type != nullptr) decode_page(body, content_type);
    clean_chapter_page(body);
  };
  std::printf("page encoding, on the same chapter page:\n");
  double reference_best_ms = 0;
  for (const char* content_type : {"text/html; charset=utf-8", "text/html"}) {
    const TimedByTurns timed = time_by_turns(
        rounds, [&] { pipeline(nullptr); }, [&] { pipeline(content_type); });
    reference_best_ms = timed.reference.best;
    std::printf("  Content-Type: %s\n", content_type);
    print_timing("  reference: without reading the encoding", timed.reference);
    print_timing("  reading the encoding, then the pipeline", timed.measured);
    print_cost(timed);
  }
  constexpr int kSniffs = 1000;
  const Timing sniff = time_ms(rounds, [&] {
    for (int k = 0; k < kSniffs; ++k) sniff_page_encoding(page, "text/html");
  });
  const double sniff_us = sniff.best * 1000.0 / kSniffs;
  std::printf(
      "  reading the encoding alone, from the meta element: %.3f us (%.3f%% of the pipeline)\n",
      sniff_us, 100.0 * sniff_us / (1000.0 * reference_best_ms));
  ServedReply gbk_reply;
  gbk_reply.body = page;
  dress_reply(PageCharset{"gbk", CharsetDeclaration::kHeader}, gbk_reply);
  const Timing gbk = time_ms(rounds, [&] {
    std::string body = gbk_reply.body;
    decode_page(body, gbk_reply.content_type);
  });
  print_timing("decoding the page sent in GBK", gbk);
}

// About `bytes` of style sheet as large sites write them: a few rules in ten
// set what the renderer reads, the rest colours and spacing.
std::string large_style_sheet(size_t bytes) {
  std::string sheet;
  for (int k = 0; sheet.size() < bytes; ++k) {
    const std::string n = std::to_string(k);
    sheet += ".c" + n + " .d" + n + " a:hover{color:#" + std::to_string(100 + k % 800) +
             ";margin:0 " + std::to_string(k % 7) + "px}#id" + n + " > li.item" + n +
             "{padding:3px;border:1px solid #ccc}@media (max-width: 768px){.m" + n +
             "{display:none}}.b" + n + "{display:block;float:left}div.x" + n + " span[data-k='" +
             n + "']::before{content:'x'}.n" + n + ":nth-child(2n+1){visibility:hidden}ul.u" + n +
             " li{list-style:none;font-size:14px}.t" + n + "{text-transform:uppercase}" +
             "@supports (display:grid){.g" + n + "{display:grid}}body .k" + n + " .l" + n +
             " p{line-height:1.5}\n";
  }
  return sheet;
}

// The chapter page with a large style sheet in its head, parsed anew each
// round (the sheet differs in its first comment), beside the same page with
// the sheet emptied: what rendering costs without it, as it did before the
// renderer read style sheets.
void bench_large_style_sheet(int rounds) {
  const std::string page = long_chapter_page(GeneratedBook(kCatalogueChapters, 7));
  const size_t head_end = page.find("</head>");
  const std::string sheet = large_style_sheet(350 * 1024);
  std::vector<std::string> styled;
  for (int k = 0; k < rounds; ++k) {
    styled.push_back(page.substr(0, head_end) + "<style>/*" + std::to_string(k) + "*/" + sheet +
                     "</style>" + page.substr(head_end));
  }
  const std::string unstyled = page.substr(0, head_end) + "<style></style>" + page.substr(head_end);
  int round = 0;
  const Timing with_sheet = time_ms(rounds, [&] { render_html_text(styled[round++]); });
  const Timing without = time_ms(rounds, [&] { render_html_text(unstyled); });
  std::printf("chapter page with %zu KB of style sheet:\n", sheet.size() / 1024);
  print_timing("render_html_text, sheet parsed and applied", with_sheet,
               "(goal < 2x the reference)");
  print_timing("reference: the sheet emptied", without);
}

void bench_catalogue(int rounds) {
  const GeneratedBook book(kCatalogueChapters, 7);
  const std::string page = utf8_to_ansi(book.catalogue_page(kChapterHost));

  int64_t count = 0;
  const Timing ours = time_ms(rounds, [&] {
    RegexObject regex;
    regex.execute(kChapterLinkPattern, page);
    count = regex.match_count();
    for (int64_t i = 1; i <= count; ++i) regex.match_text(i);
  });
  const Timing execute_only = time_ms(rounds, [&] {
    RegexObject regex;
    regex.execute(kChapterLinkPattern, page);
  });

  size_t std_count = 0;
  const std::regex reference(kChapterLinkPattern, std::regex::ECMAScript | std::regex::icase);
  const Timing standard = time_ms(std::max(3, rounds / 5), [&] {
    std_count = 0;
    for (auto it = std::sregex_iterator(page.begin(), page.end(), reference);
         it != std::sregex_iterator(); ++it) {
      it->str();
      ++std_count;
    }
  });
  std::printf("catalogue: %zu bytes, %d links, %lld matches (std::regex: %zu)\n", page.size(),
              kCatalogueChapters, static_cast<long long>(count), std_count);
  print_timing("execute + match_text of every match", ours, "(goal < 20 ms)");
  print_timing("  execute alone", execute_only);
  print_timing("reference: std::regex iterate + str()", standard);
}

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 200;
  if (argc > 2 && std::string(argv[2]) == "--chapter-only") {
    const std::string page = long_chapter_page(GeneratedBook(kCatalogueChapters, 7));
    size_t total = 0;
    for (int k = 0; k < rounds; ++k) total += clean_chapter_page(page).size();
    std::printf("%d chapters, %zu bytes of text\n", rounds, total);
    return 0;
  }
  bench_chapter(rounds);
  bench_page_encoding(rounds);
  bench_site_rule(rounds);
  bench_large_style_sheet(std::max(5, rounds / 4));
  bench_catalogue(std::max(5, rounds / 4));
  return 0;
}
