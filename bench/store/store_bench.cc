// The book store's costs for a book of 3000 chapters of 6 KB, each beside a
// reference doing the same work without SQLite, in the same run:
//   hand-over  what the chapter jobs spend handing their chapters to the
//              writer (500 threads), beside pushing them into a vector under
//              a mutex;
//   commit     the writer's time to commit them all in batches of 200,
//              beside writing the same bytes to a plain file;
//   read back  an update's read of every stored text, beside reading the
//              plain file back.
//
//   store_bench [chapters] [directory]
#include <stdlib.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "store/store_writer.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kThreads = 500;
constexpr size_t kChapterBytes = 6000;
constexpr char kBook[] = "http://book.bench/info/1";

double ms_since(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

std::string chapter_text(int chapter) {
  std::string text;
  while (text.size() < kChapterBytes)
    text += "\xb5\xda" + std::to_string(chapter) + " \xd5\xc2\r\n";
  return text;
}

// Runs `work(chapter)` for every chapter on kThreads threads; answers the
// summed time the threads spent inside `work`, in ms.
template <typename Work>
double on_workers(int chapters, const Work& work) {
  std::vector<double> spent(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int chapter = t; chapter < chapters; chapter += kThreads) {
        std::string text = chapter_text(chapter);
        const auto start = Clock::now();
        work(chapter, std::move(text));
        spent[t] += ms_since(start);
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  double total = 0;
  for (double s : spent) total += s;
  return total;
}

}  // namespace

int main(int argc, char** argv) {
  const int chapters = argc > 1 ? std::atoi(argv[1]) : 3000;
  std::string pattern =
      (argc > 2 ? std::string(argv[2]) : std::filesystem::temp_directory_path().string()) +
      "/store-bench-XXXXXX";
  const std::string dir = mkdtemp(pattern.data());
  const std::string path = dir + "/library.sqlite3";

  StoreStatus status;
  auto store = BookStore::open(path, &status);
  if (store == nullptr) {
    std::fprintf(stderr, "%s\n", status.reason.c_str());
    return 1;
  }
  StoreWriter writer(std::move(store), nullptr);
  std::vector<std::string> addresses;
  for (int c = 0; c < chapters; ++c)
    addresses.push_back("http://read.bench/chapter/1/" + std::to_string(c));
  writer.add(BookMatched{kBook, "bench", 1});
  writer.add(ChaptersListed{kBook, addresses});
  const auto writer_start = Clock::now();
  const double handed = on_workers(chapters, [&](int chapter, std::string text) {
    writer.add(ChapterArrived{kBook,
                              chapter,
                              addresses[static_cast<size_t>(chapter)],
                              std::move(text),
                              {},
                              kChapterWhole,
                              2});
  });
  writer.close();
  const double committed = ms_since(writer_start);

  std::mutex lock;
  std::vector<std::string> kept;
  const double pushed = on_workers(chapters, [&](int, std::string text) {
    std::lock_guard<std::mutex> guard(lock);
    kept.push_back(std::move(text));
  });
  const auto file_start = Clock::now();
  {
    std::ofstream out(dir + "/plain.txt", std::ios::binary);
    for (const std::string& text : kept) out << text;
  }
  const double file_written = ms_since(file_start);

  auto reader = BookStore::open(path, &status);
  const auto read_start = Clock::now();
  const auto held = reader->held_chapters(kBook, &status);
  const double read_back = ms_since(read_start);
  const auto plain_start = Clock::now();
  std::ifstream in(dir + "/plain.txt", std::ios::binary);
  const std::string plain(std::istreambuf_iterator<char>(in), {});
  const double plain_read = ms_since(plain_start);

  std::printf("%d chapters of %zu bytes, %d threads\n", chapters, kChapterBytes, kThreads);
  std::printf("%-28s %10s %10s\n", "", "store ms", "plain ms");
  std::printf("%-28s %10.1f %10.1f\n", "hand-over (summed on jobs)", handed, pushed);
  std::printf("%-28s %10.1f %10.1f\n", "commit all (wall)", committed, file_written);
  std::printf("%-28s %10.1f %10.1f\n", "read back", read_back, plain_read);
  std::printf("held %zu chapters, file %.1f MB\n", held.size(),
              static_cast<double>(std::filesystem::file_size(path)) / 1e6);
  std::filesystem::remove_all(dir);
  return 0;
}
