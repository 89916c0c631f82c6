// Times the export of a long book in every format, beside a reference
// measured in the same run: writing the same rows' bytes as one file with
// nothing else done. Also measures what keeping the chapters' UTF-8 text
// beside the rows costs: the heap a control model holds for the book, and
// the chapter cleaning in both encodings beside the GBK cleaning alone.
//
// Usage: export_bench [chapters] [rounds]   (default 20000 chapters, 3 rounds)
#include <malloc.h>
#include <time.h>

#include <QString>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/control_model.h"
#include "app/text_export.h"
#include "demo_site/book_pages.h"
#include "platform/program_files.h"
#include "scrape/chapter_job.h"
#include "scrape/lossless_chapter.h"
#include "text/conversions.h"

namespace {

double cpu_ms() {
  timespec now;
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
  return now.tv_sec * 1e3 + now.tv_nsec / 1e6;
}

// Runs `work` `rounds` times and prints its fastest run, in wall-clock time
// and in the process's processor time: on a machine shared by many, the
// wall clock mostly measures the wait for a processor.
void report(const char* label, int rounds, const std::function<void()>& work) {
  double fastest = 0;
  double fastest_cpu = 0;
  for (int round = 0; round < rounds; ++round) {
    const auto started = std::chrono::steady_clock::now();
    const double cpu_started = cpu_ms();
    work();
    const double ms =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started)
            .count();
    const double cpu = cpu_ms() - cpu_started;
    fastest = round == 0 ? ms : std::min(fastest, ms);
    fastest_cpu = round == 0 ? cpu : std::min(fastest_cpu, cpu);
  }
  std::printf("  %-40s wall %8.1f ms  processor %8.1f ms\n", label, fastest, fastest_cpu);
}

// The cleaned UTF-8 text of a demo chapter, as a chapter job leaves it;
// every `lossy_every`-th chapter (0: none) gets an emoji that GBK lacks.
std::string chapter_unicode(const GeneratedBook& book, int chapter, int lossy_every) {
  std::string row = book.cleaned_chapter_lines(chapter);
  if (lossy_every > 0 && chapter % lossy_every == 0) row += "😀\r\n";
  return row + "\r\n";
}

// Fills `controls` with the book's chapters, all ticked.
void fill(ControlModel& controls, const GeneratedBook& book, int lossy_every) {
  controls.clear_rows(ListView::kContentList);
  for (int chapter = 1; chapter <= book.chapter_count(); ++chapter) {
    const int row = chapter - 1;
    controls.insert_row(ListView::kContentList, row, std::to_string(chapter));
    const std::string unicode = chapter_unicode(book, chapter, lossy_every);
    const std::string text = utf8_to_ansi(unicode);
    controls.set_chapter_text(row, text, ansi_to_utf8(text) == unicode ? "" : unicode);
    controls.set_row_checked(row, true);
  }
}

size_t heap_in_use() { return mallinfo2().uordblks; }

}  // namespace

int main(int argc, char** argv) {
  const int chapters = argc > 1 ? std::atoi(argv[1]) : 20000;
  const int rounds = argc > 2 ? std::atoi(argv[2]) : 3;
  const GeneratedBook book(chapters, 5);
  const std::filesystem::path directory =
      std::filesystem::temp_directory_path() / ("export-bench-" + std::to_string(::getpid()));
  std::filesystem::create_directories(directory);

  std::printf("memory of the rows of %d chapters (heap in use):\n", chapters);
  size_t base = heap_in_use();
  {
    ControlModel rows_alone;
    for (int chapter = 1; chapter <= chapters; ++chapter) {
      rows_alone.insert_row(ListView::kContentList, chapter - 1, std::to_string(chapter));
      rows_alone.set_row_text(ListView::kContentList, chapter - 1,
                              utf8_to_ansi(chapter_unicode(book, chapter, 0)));
    }
    std::printf("  %-40s %8.1f KiB\n", "GBK rows", (heap_in_use() - base) / 1024.0);
    std::printf("  %-40s %8.1f KiB\n", "UTF-8 slot beside each row",
                chapters * sizeof(std::unique_ptr<std::string>) / 1024.0);
  }
  for (const int lossy_every : {100, 1}) {
    base = heap_in_use();
    ControlModel controls;
    fill(controls, book, lossy_every);
    std::printf("  GBK rows + UTF-8 of 1 chapter in %-7d %8.1f KiB\n", lossy_every,
                (heap_in_use() - base) / 1024.0);
  }

  ControlModel controls;
  fill(controls, book, 100);
  std::string all_rows;
  for (int row = 0; row < chapters; ++row) {
    all_rows += controls.row_text(ListView::kContentList, row) + "\r\n";
  }
  std::printf("export of %d chapters (%.1f MiB in GBK), 1 in 100 with an emoji:\n", chapters,
              all_rows.size() / 1048576.0);
  const std::string reference_path = (directory / "reference.txt").string();
  report("reference: the rows' bytes written whole", rounds, [&] {
    std::string copy;
    for (int row = 0; row < chapters; ++row) {
      copy += controls.row_text(ListView::kContentList, row) + "\r\n";
    }
    write_whole_file(reference_path, copy, nullptr);
  });
  struct Format {
    const char* label;
    ExportChoice choice;
  };
  const Format formats[] = {
      {"TXT gbk", {ExportFormat::kTxt, TextEncoding::kGbk, ""}},
      {"TXT gb18030", {ExportFormat::kTxt, TextEncoding::kGb18030, ""}},
      {"TXT utf-8", {ExportFormat::kTxt, TextEncoding::kUtf8, ""}},
      {"TXT utf-8-bom", {ExportFormat::kTxt, TextEncoding::kUtf8WithBom, ""}},
      {"EPUB", {ExportFormat::kEpub, TextEncoding::kGbk, "http://127.0.0.1/info/1"}},
  };
  for (const Format& format : formats) {
    report(format.label, rounds, [&] {
      const ExportResult result =
          export_ticked_chapters(controls, "book", directory.string(), format.choice);
      if (!result.written) std::printf("  failed: %s\n", result.reason.c_str());
    });
  }

  constexpr int kPages = 300;
  std::vector<std::string> pages;
  for (int chapter = 1; chapter <= kPages; ++chapter) pages.push_back(book.chapter_page(chapter));
  std::printf("chapter cleaning of %d demo pages:\n", kPages);
  report("reference: GBK text alone", rounds, [&] {
    for (const std::string& page : pages) clean_chapter_page(page);
  });
  report("GBK text and UTF-8 text", rounds, [&] {
    for (const std::string& page : pages) clean_chapter_page_both(page);
  });
  std::filesystem::remove_all(directory);
  return 0;
}
