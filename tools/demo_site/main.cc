// novel-demo-site: serves a generated novel on 127.0.0.1 until SIGINT or
// SIGTERM. The first line on stdout is the catalogue address.
#include <getopt.h>
#include <signal.h>
#include <sys/resource.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "demo_site/demo_site.h"
#include "demo_site/http_server.h"
#include "demo_site/tls_context.h"
#include "platform/mutex.h"

namespace {

// Printed to stdout for -h and to stderr on any bad argument.
constexpr const char* kUsage =
    "usage: novel-demo-site [options]\n"
    "  -p, --port N           port on 127.0.0.1 (0: a free one; default 0)\n"
    "  -c, --chapters N       chapters of the book (default 300)\n"
    "  -l, --latency-ms N     delay before every answer (default 0)\n"
    "  -f, --fail-fraction F  fraction of chapters that fail, 0..1 (default 0)\n"
    "  -m, --fail-mode MODES  comma-separated fault modes, each chapter that fails\n"
    "                         takes one of them: 500, 404, 429, reset, reset-mid,\n"
    "                         short, stall, redirect-loop, bad-utf8, huge,\n"
    "                         over-cap, empty; or mixed (500,reset; the default)\n"
    "                         or all\n"
    "  -s, --seed N           seed of the book and of the failing chapters (default 1)\n"
    "      --loops N          event-loop threads (default 1)\n"
    "      --https            speak TLS with a certificate made at start-up\n"
    "      --cert-out FILE    with --https, write that certificate (PEM) to FILE\n"
    "      --request-log FILE append one line per request to FILE: method and target\n"
    "      --layout NAME      demo (default), or other: another site's markup, which\n"
    "                         tools/demo_site/rules/other_layout.json cleans\n"
    "      --charset NAME     encoding of the pages: utf-8 (default), gbk,\n"
    "                         gb18030 or big5\n"
    "      --charset-in WHERE where the encoding is declared: header, meta,\n"
    "                         http-equiv, both (default) or none\n"
    "      --rate-limit N     serve at most N requests a second over all\n"
    "                         connections; answer the rest 429 with Retry-After: 1\n"
    "      --flaky K          each chapter fails its first K requests, by a reset\n"
    "                         connection or HTTP 503 in turn, then is served\n"
    "      --retry-after S    send Retry-After: S with those 503 answers\n"
    "      --counts-out FILE  at exit, write to FILE the requests handled and\n"
    "                         those answered 429 (\"requests N\", \"answered_429 M\"),\n"
    "                         shed (\"answered_shed S\") and soft-blocked\n"
    "                         (\"answered_soft_block B\")\n"
    "      --links FORM       how the catalogue links chapters: host (default,\n"
    "                         //host/chapter/...), relative (52000016.html),\n"
    "                         rooted (/book/...) or base (relative under <base href>)\n"
    "      --latest-block AT  a 最新章节 block of the 12 newest chapters above or\n"
    "                         below the 正文 list\n"
    "      --chapter-pages P  each chapter over P pages (1..40), chained by 下一页\n"
    "      --toc-pages T      the catalogue over T pages\n"
    "      --toc-paging HOW   its further pages offered as select (default), next\n"
    "                         (a 下一页 link) or both\n"
    "      --book-page        the address is a book page that links 查看完整目录\n"
    "      --title-outside    the chapter's <h1> title outside the content element\n"
    "      --gzip WHEN        gzip the answers: asked (Accept-Encoding) or always\n"
    "      --soft-block N     above N requests a second, answer 200 with a short\n"
    "                         page 访问太频繁，请稍后再试\n"
    "      --shed F           while over --shed-load requests are in flight,\n"
    "                         answer the fraction F (0..1) 503 with Retry-After: 1\n"
    "      --shed-load L      the requests in flight above which --shed acts\n"
    "                         (default 0)\n"
    "  -h, --help             this text\n";

// Long options without a letter of their own.
enum LongOnly {
  // Numbered from 1000 so they cannot clash with the short-option characters that getopt_long
  // returns.
  kRateLimit = 1000,
  kFlaky,
  kRetryAfter,
  kCountsOut,
  kLinks,
  kLatestBlock,
  kChapterPages,
  kTocPages,
  kTocPaging,
  kBookPage,
  kTitleOutside,
  kGzip,
  kSoftBlock,
  kShed,
  kShedLoad,
};

// Sets `*field` to the value `parse` reads from `text`; false when it reads none.
template <typename T, typename Parse>
bool parse_into(const char* text, Parse parse, T* field) {
  // On failure the field keeps its earlier value.
  const std::optional<T> value = parse(text);
  if (value) *field = *value;
  return value.has_value();
}

// The modes named in `text`, comma-separated; false on an unknown name.
bool parse_fault_modes(std::string_view text, std::vector<ChapterFault>* modes) {
  // Each call starts from an empty list. "mixed" is rewritten into its two modes, and a list that
  // ends up empty counts as a failure.
  modes->clear();
  if (text == "all") {
    *modes = all_faults();
    return true;
  }
  if (text == "mixed") text = "500,reset";
  while (!text.empty()) {
    const size_t comma = text.find(',');
    const std::optional<ChapterFault> fault = fault_from_name(text.substr(0, comma));
    if (!fault) return false;
    modes->push_back(*fault);
    // A trailing comma ends the loop without adding an empty name.
    text = comma == std::string_view::npos ? std::string_view() : text.substr(comma + 1);
  }
  return !modes->empty();
}

// Clearing errno first lets an ERANGE from strtoll show. The whole text must be digits within
// [low, high]; for example, "12x" stops at 'x' and fails.
bool parse_number(const char* text, long long low, long long high, long long* value) {
  char* end = nullptr;
  errno = 0;
  const long long parsed = std::strtoll(text, &end, 10);
  if (errno != 0 || end == text || *end != '\0' || parsed < low || parsed > high) return false;
  *value = parsed;
  return true;
}

// One line per request, written as it comes, so that a reader sees every
// request answered so far. Safe from the server's threads.
class RequestLog {
 public:
  // Opened before the server starts; add runs on the loop threads, and the lock keeps each line
  // whole.
  explicit RequestLog(std::string path) : path_(std::move(path)) {}
  ~RequestLog() {
    if (file_ != nullptr) std::fclose(file_);
  }
  bool open() {
    MutexLock guard(lock_);
    // Append mode keeps lines written by earlier runs.
    return (file_ = std::fopen(path_.c_str(), "a")) != nullptr;
  }
  void add(const ServedRequest& request) {
    MutexLock guard(lock_);
    // Flushed after every line so a reader of the file sees each request as soon as it is logged.
    std::fprintf(file_, "%s %s\n", request.method.c_str(), request.target.c_str());
    std::fflush(file_);
  }

 private:
  const std::string path_;
  Mutex lock_;
  std::FILE* file_ GUARDED_BY(lock_) = nullptr;
};

}  // namespace

int main(int argc, char** argv) {
  ServerOptions server;
  SiteOptions site;
  std::string certificate_file;
  std::string request_log_file;
  std::string counts_file;
  // Letters such as 'L', 'S' and 'C' are missing from the short-option string, so those options
  // work only by their long names.
  const option long_options[] = {
      {"port", required_argument, nullptr, 'p'},
      {"chapters", required_argument, nullptr, 'c'},
      {"latency-ms", required_argument, nullptr, 'l'},
      {"fail-fraction", required_argument, nullptr, 'f'},
      {"fail-mode", required_argument, nullptr, 'm'},
      {"seed", required_argument, nullptr, 's'},
      {"loops", required_argument, nullptr, 'L'},
      {"https", no_argument, nullptr, 'S'},
      {"cert-out", required_argument, nullptr, 'C'},
      {"request-log", required_argument, nullptr, 'R'},
      {"layout", required_argument, nullptr, 'Y'},
      {"charset", required_argument, nullptr, 'E'},
      {"charset-in", required_argument, nullptr, 'D'},
      {"rate-limit", required_argument, nullptr, kRateLimit},
      {"flaky", required_argument, nullptr, kFlaky},
      {"retry-after", required_argument, nullptr, kRetryAfter},
      {"counts-out", required_argument, nullptr, kCountsOut},
      {"links", required_argument, nullptr, kLinks},
      {"latest-block", required_argument, nullptr, kLatestBlock},
      {"chapter-pages", required_argument, nullptr, kChapterPages},
      {"toc-pages", required_argument, nullptr, kTocPages},
      {"toc-paging", required_argument, nullptr, kTocPaging},
      {"book-page", no_argument, nullptr, kBookPage},
      {"title-outside", no_argument, nullptr, kTitleOutside},
      {"gzip", required_argument, nullptr, kGzip},
      {"soft-block", required_argument, nullptr, kSoftBlock},
      {"shed", required_argument, nullptr, kShed},
      {"shed-load", required_argument, nullptr, kShedLoad},
      {"help", no_argument, nullptr, 'h'},
      {nullptr, 0, nullptr, 0},
  };
  for (;;) {
    const int option = getopt_long(argc, argv, "p:c:l:f:m:s:h", long_options, nullptr);
    if (option == -1) break;
    // Reset for every option; on failure the assigned value does not matter, because the program
    // exits with the usage text.
    long long number = 0;
    bool ok = true;
    switch (option) {
      case 'p':
        ok = parse_number(optarg, 0, 65535, &number);
        server.port = static_cast<int>(number);
        break;
      case 'c':
        ok = parse_number(optarg, 0, 10000000, &number);
        site.chapter_count = static_cast<int>(number);
        break;
      case 'l':
        ok = parse_number(optarg, 0, 600000, &number);
        server.latency_ms = static_cast<int>(number);
        break;
      case 'f': {
        char* end = nullptr;
        // A text such as "nan" parses, but it fails both range comparisons and is rejected.
        site.failure_fraction = std::strtod(optarg, &end);
        ok = end != optarg && *end == '\0' && site.failure_fraction >= 0 &&
             site.failure_fraction <= 1;
        break;
      }
      case 'm':
        ok = parse_fault_modes(optarg, &site.failure_modes);
        break;
      case 's':
        // Capped at 2^62 so the value always fits in long long before it becomes the unsigned
        // seed.
        ok = parse_number(optarg, 0, (1LL << 62), &number);
        site.seed = static_cast<uint64_t>(number);
        break;
      case 'L':
        ok = parse_number(optarg, 1, 64, &number);
        server.loop_count = static_cast<int>(number);
        break;
      case 'S':
        server.https = true;
        break;
      case 'C':
        certificate_file = optarg;
        break;
      case 'R':
        request_log_file = optarg;
        break;
      case 'Y':
        ok = std::strcmp(optarg, "demo") == 0 || std::strcmp(optarg, "other") == 0;
        site.layout = std::strcmp(optarg, "other") == 0 ? SiteLayout::kOther : SiteLayout::kDemo;
        break;
      case 'E': {
        const std::optional<std::string> charset = charset_from_name(optarg);
        ok = charset.has_value();
        if (ok) site.charset.charset = *charset;
        break;
      }
      case 'D': {
        const std::optional<CharsetDeclaration> declaration = declaration_from_name(optarg);
        ok = declaration.has_value();
        if (ok) site.charset.declaration = *declaration;
        break;
      }
      case kRateLimit:
        ok = parse_number(optarg, 0, 10000000, &number);
        site.rate_limit = static_cast<int>(number);
        break;
      case kFlaky:
        ok = parse_number(optarg, 0, 1000, &number);
        site.flaky_failures = static_cast<int>(number);
        break;
      case kRetryAfter:
        ok = parse_number(optarg, 0, 1000000000, &number);
        site.flaky_retry_after_s = static_cast<int>(number);
        break;
      case kCountsOut:
        counts_file = optarg;
        break;
      case kLinks:
        ok = parse_into(optarg, link_form_from_name, &site.shape.links);
        break;
      case kLatestBlock:
        ok = parse_into(optarg, latest_block_from_name, &site.shape.latest_block);
        break;
      case kChapterPages:
        ok = parse_number(optarg, 1, 40, &number);
        site.shape.chapter_pages = static_cast<int>(number);
        break;
      case kTocPages:
        ok = parse_number(optarg, 1, 10000000, &number);
        site.shape.toc_pages = static_cast<int>(number);
        break;
      case kTocPaging:
        ok = parse_into(optarg, toc_paging_from_name, &site.shape.toc_paging);
        break;
      case kBookPage:
        site.shape.book_page = true;
        break;
      case kTitleOutside:
        site.shape.title_outside = true;
        break;
      case kGzip:
        ok = parse_into(optarg, gzip_mode_from_name, &site.gzip);
        break;
      case kSoftBlock:
        ok = parse_number(optarg, 0, 10000000, &number);
        site.soft_block_rate = static_cast<int>(number);
        break;
      case kShed: {
        char* end = nullptr;
        site.shed_fraction = std::strtod(optarg, &end);
        ok = end != optarg && *end == '\0' && site.shed_fraction >= 0 && site.shed_fraction <= 1;
        break;
      }
      case kShedLoad:
        ok = parse_number(optarg, 0, 10000000, &number);
        site.shed_load = static_cast<int>(number);
        break;
      case 'h':
        std::fputs(kUsage, stdout);
        return 0;
      // getopt_long returns '?' for an unknown option or a missing argument.
      default:
        ok = false;
    }
    if (!ok) {
      std::fputs(kUsage, stderr);
      return 1;
    }
  }
  // Rejects leftover positional arguments, and --cert-out without --https.
  if (optind != argc || (!certificate_file.empty() && !server.https)) {
    std::fputs(kUsage, stderr);
    return 1;
  }
  // With no -m given, the modes default to "mixed".
  if (site.failure_modes.empty()) parse_fault_modes("mixed", &site.failure_modes);

  // Each connection holds a descriptor; a thousand clients need more than the
  // usual soft limit of 1024, so take what the hard limit allows.
  rlimit files{};
  if (getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur < files.rlim_max) {
    files.rlim_cur = files.rlim_max;
    setrlimit(RLIMIT_NOFILE, &files);
  }

  // Block the stop signals before any thread starts so that only sigwait sees them.
  sigset_t stop_signals;
  sigemptyset(&stop_signals);
  sigaddset(&stop_signals, SIGINT);
  sigaddset(&stop_signals, SIGTERM);
  // Threads created later inherit this mask, so neither loop thread nor any other thread runs a
  // default handler that would kill the process.
  pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);

  // Declared before http, so it outlives the server, whose destructor stops the loops that call
  // into it.
  const DemoSite demo(site);
  std::unique_ptr<RequestLog> request_log;
  if (!request_log_file.empty()) {
    request_log = std::make_unique<RequestLog>(request_log_file);
    if (!request_log->open()) {
      std::fprintf(stderr, "novel-demo-site: cannot write %s\n", request_log_file.c_str());
      return 1;
    }
  }
  RequestHandler handler = demo.handler();
  if (request_log != nullptr) {
    // Logs each request before handing it on; the lambda keeps demo by reference, which the
    // declaration order keeps alive.
    handler = [&demo, log = request_log.get()](const ServedRequest& request) {
      log->add(request);
      return demo.handle(request);
    };
  }
  HttpServer http(server, handler);
  std::string error;
  if (!http.start(&error)) {
    std::fprintf(stderr, "novel-demo-site: %s\n", error.c_str());
    return 1;
  }
  if (!certificate_file.empty()) {
    std::FILE* file = std::fopen(certificate_file.c_str(), "w");
    // Not null: --cert-out requires --https, and start() has succeeded.
    const std::string& pem = http.tls()->certificate_pem();
    const bool written =
        file != nullptr && std::fwrite(pem.data(), 1, pem.size(), file) == pem.size();
    // The file is closed even when the write fell short, and a failed close counts as a failed
    // write.
    if (file == nullptr || std::fclose(file) != 0 || !written) {
      std::fprintf(stderr, "novel-demo-site: cannot write %s\n", certificate_file.c_str());
      return 1;
    }
  }
  // Printed only once the socket is listening, so whoever reads this line can connect at once.
  std::printf("%s\n", catalogue_address(http.port(), server.https).c_str());
  std::fflush(stdout);

  int received = 0;
  sigwait(&stop_signals, &received);
  // Joining the loops first means the counts below no longer change.
  http.stop();
  if (!counts_file.empty()) {
    std::FILE* file = std::fopen(counts_file.c_str(), "w");
    if (file == nullptr) return 1;
    std::fprintf(file,
                 "requests %lld\nanswered_429 %lld\nanswered_shed %lld\nanswered_soft_block %lld\n",
                 static_cast<long long>(demo.requests_handled()),
                 static_cast<long long>(demo.answered_too_many()),
                 static_cast<long long>(demo.answered_shed()),
                 static_cast<long long>(demo.answered_soft_block()));
    if (std::fclose(file) != 0) return 1;
  }
  return 0;
}
