// The headless collector with the book store against the demo site: an update
// of a book that grew fetches only the new chapters, a collection killed at
// any moment leaves a store from which an update fetches only what is
// missing, and both exports equal a full collection's.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "demo_site/demo_site.h"
#include "demo_site/http_server.h"
#include "store/book_store.h"
#include "test_util.h"

namespace {

// A demo book served on a port that stays the same when the book is served
// again, so that the store sees the same catalogue address.
class Site {
 public:
  // Passing port 0 leaves the choice of port to the server. Tests read the chosen port back and
  // pass it to a later Site, so that Site serves the same catalogue address.
  Site(int chapters, int port, int latency_ms = 0) {
    SiteOptions options;
    options.chapter_count = chapters;
    options.seed = 5;
    site_ = std::make_unique<DemoSite>(options);
    ServerOptions server_options;
    server_options.port = port;
    // The delay on every answer keeps a collection slow enough to be stopped partway through.
    server_options.latency_ms = latency_ms;
    server_ = std::make_unique<HttpServer>(server_options, site_->handler());
    std::string error;
    EXPECT_TRUE(server_->start(&error)) << error;
  }
  // Stopping the server when a Site leaves scope lets the next Site take the same port.
  ~Site() { server_->stop(); }
  const DemoSite& site() const { return *site_; }
  int port() const { return server_->port(); }
  std::string host() const { return "127.0.0.1:" + std::to_string(port()); }

 private:
  // site_ is declared before server_, so it is destroyed after the server that was given its
  // handler.
  std::unique_ptr<DemoSite> site_;
  std::unique_ptr<HttpServer> server_;
};

// status is the collector's exit code, or -1 when it did not exit normally; log is what it wrote
// to stderr.
struct Outcome {
  int status = -1;
  std::string log;
};

class StoreUpdate : public ::testing::Test {
 protected:
  // Builds the collector's argv: quiet, a 20 second timeout, the demo's patterns, then `extra`,
  // and the catalogue address last.
  std::vector<std::string> arguments(const Site& site, const std::string& out,
                                     const std::vector<std::string>& extra) {
    // Clearing the directory means exported() sees only this run's .txt file.
    std::filesystem::remove_all(out);
    std::filesystem::create_directories(out);
    std::vector<std::string> args = {NOVEL_COLLECTOR,
                                     "-q",
                                     "-t",
                                     "20",
                                     "-o",
                                     out,
                                     "-m",
                                     "<a href=\"//" + site.host() + "/chapter/(.*?)//",
                                     "-f",
                                     site.host() + "/chapter/[0-9a-zA-Z_-]+/[0-9a-zA-Z_-]+"};
    args.insert(args.end(), extra.begin(), extra.end());
    args.push_back(catalogue_address(site.port()));
    return args;
  }

  // Starts the collector with `args`, its output in `log`.
  static pid_t start(const std::vector<std::string>& args, const std::string& log) {
    // The child sends stdout to /dev/null and stderr to the log, then execs, exiting with 127 if
    // either step fails. The parent returns at once, so a caller can signal the process while it
    // runs.
    const pid_t pid = fork();
    if (pid == 0) {
      std::vector<char*> argv;
      // The strings in `args` stay alive in the child until execv replaces it.
      for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
      argv.push_back(nullptr);
      if (freopen("/dev/null", "w", stdout) == nullptr ||
          freopen(log.c_str(), "w", stderr) == nullptr)
        _exit(127);
      execv(argv[0], argv.data());
      _exit(127);
    }
    return pid;
  }

  Outcome collect(const Site& site, const std::string& out, const std::vector<std::string>& extra) {
    const std::string log = out + ".log";
    int status = 0;
    waitpid(start(arguments(site, out, extra), log), &status, 0);
    return Outcome{WIFEXITED(status) ? WEXITSTATUS(status) : -1, read_file(log)};
  }

  // Returns the first .txt file in `out`, or an empty string when there is none.
  static std::string exported(const std::string& out) {
    for (const auto& entry : std::filesystem::directory_iterator(out)) {
      if (entry.path().extension() == ".txt") return read_file(entry.path());
    }
    return {};
  }

  // Chapter numbers the store holds a text for.
  std::vector<int> stored_chapters(const Site& site) {
    StoreStatus status;
    auto store = BookStore::open(store_, &status);
    EXPECT_NE(store, nullptr) << status.reason;
    if (store == nullptr) return {};
    EXPECT_EQ(status.fault, StoreFault::kNone) << status.reason;
    std::vector<int> chapters;
    const std::string prefix = "http://" + site.host();
    for (const auto& [address, text] :
         store->held_chapters(catalogue_address(site.port()), &status)) {
      chapters.push_back(site.site().book().chapter_from_path(address.substr(prefix.size())));
    }
    // The sorted order lets the stop test walk these numbers in step with chapters 1, 2, 3 and so
    // on.
    std::sort(chapters.begin(), chapters.end());
    return chapters;
  }

  // Members are initialized in declaration order, so scratch_ exists before base_ and store_ are
  // built from it.
  const TempDir scratch_{"novel-store-e2e"};
  const std::string base_ = scratch_.path();
  const std::string store_ = scratch_.file("library.sqlite3");
};

// chapter_requests counts only the grown Site's own requests. So 0 for chapters 1 to 100 and 1 for
// chapters 101 to 120 means the update fetched only the new chapters, each once.
TEST_F(StoreUpdate, GrownBookFetchesOnlyItsNewChapters) {
  int port = 0;
  {
    Site first(100, 0);
    port = first.port();
    const Outcome run = collect(first, base_ + "/first", {"--store", store_});
    ASSERT_EQ(run.status, 0) << run.log;
  }
  Site grown(120, port);
  const Outcome update = collect(grown, base_ + "/update", {"--store", store_, "--update"});
  ASSERT_EQ(update.status, 0) << update.log;
  for (int chapter = 1; chapter <= 120; ++chapter) {
    EXPECT_EQ(grown.site().chapter_requests(chapter), chapter <= 100 ? 0 : 1) << chapter;
  }
  // The full run skips the store, which gives the export the update must match.
  const Outcome full = collect(grown, base_ + "/full", {"--no-store"});
  ASSERT_EQ(full.status, 0) << full.log;
  EXPECT_TRUE(exported(base_ + "/update") == exported(base_ + "/full"));

  const std::string list_out = base_ + "/list.txt";
  // The list output must hold a line with the book's title, 120 and 0, separated by tabs.
  const pid_t pid = fork();
  if (pid == 0) {
    if (freopen(list_out.c_str(), "w", stdout) == nullptr) _exit(127);
    execl(NOVEL_COLLECTOR, NOVEL_COLLECTOR, "--list", "--store", store_.c_str(), nullptr);
    _exit(127);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  const std::string list = read_file(list_out);
  EXPECT_NE(list.find(grown.site().book().title() + "\t120\t0\t"), std::string::npos) << list;
}

TEST_F(StoreUpdate, StoppedOrKilledCollectionKeepsWhatCommittedAndUpdateFetchesTheRest) {
  constexpr int kChapters = 400;
  std::string full_export;
  int port = 0;
  {
    Site site(kChapters, 0);
    port = site.port();
    const Outcome full = collect(site, base_ + "/full", {"--no-store"});
    ASSERT_EQ(full.status, 0) << full.log;
    full_export = exported(base_ + "/full");
  }
  struct Stop {
    int after;  // chapters served
    int signal;
  };
  // Kills come early, midway and near the end. The SIGINT stop checks how a graceful stop ends
  // instead.
  for (const Stop stop :
       {Stop{30, SIGKILL}, Stop{220, SIGKILL}, Stop{390, SIGKILL}, Stop{150, SIGINT}}) {
    const int kill_after = stop.after;
    SCOPED_TRACE("signal " + std::to_string(stop.signal) + " after " + std::to_string(kill_after) +
                 " chapters");
    // The store file and its -wal and -shm side files are removed, so each stop starts from an
    // empty store.
    std::filesystem::remove(store_);
    std::filesystem::remove(store_ + "-wal");
    std::filesystem::remove(store_ + "-shm");
    std::vector<int> before_kill;
    {
      Site site(kChapters, port, 10);
      const pid_t pid =
          start(arguments(site, base_ + "/killed", {"--store", store_}), base_ + "/killed.log");
      // Polling ends after 60 seconds even if the threshold is never reached; the signal is sent
      // either way.
      const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(60);
      while (site.site().chapters_served() < kill_after &&
             std::chrono::steady_clock::now() < give_up) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
      kill(pid, stop.signal);
      int status = 0;
      waitpid(pid, &status, 0);
      // The store is read only after waitpid, when the collector has exited and can no longer
      // write to it.
      before_kill = stored_chapters(site);
      if (stop.signal == SIGINT) {
        // Stopped, not killed: every chapter that had arrived is kept.
        const std::string log = read_file(base_ + "/killed.log");
        ASSERT_TRUE(WIFEXITED(status)) << log;
        EXPECT_EQ(WEXITSTATUS(status), 130) << log;
        int arrived = -1;
        // The log must begin "stopped with N of", and the store must hold at least those N
        // chapters.
        ASSERT_EQ(std::sscanf(log.c_str(), "stopped with %d of", &arrived), 1) << log;
        EXPECT_GT(arrived, 0);
        EXPECT_GE(before_kill.size(), static_cast<size_t>(arrived)) << log;
      }
    }
    // Fewer than all chapters are stored, so the stop really came before the collection finished.
    EXPECT_LT(before_kill.size(), static_cast<size_t>(kChapters));

    // The new Site has no delay, and its request counts start at zero.
    Site site(kChapters, port);
    const Outcome update = collect(site, base_ + "/update", {"--store", store_, "--update"});
    ASSERT_EQ(update.status, 0) << update.log;
    // A store left by a stopped or killed run must cause no message that mentions the book store.
    EXPECT_EQ(update.log.find("book store"), std::string::npos) << update.log;
    size_t stored = 0;
    for (int chapter = 1; chapter <= kChapters; ++chapter) {
      // `stored` moves forward only when a chapter matches; `++stored > 0` is then always true.
      // With before_kill {1, 2, 5}, chapter 3 finds before_kill[2] = 5, so it must have been
      // requested once.
      const bool was_stored =
          stored < before_kill.size() && before_kill[stored] == chapter && ++stored > 0;
      ASSERT_EQ(site.site().chapter_requests(chapter), was_stored ? 0 : 1) << chapter;
    }
    EXPECT_TRUE(exported(base_ + "/update") == full_export);
  }
}

}  // namespace
