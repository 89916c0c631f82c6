/*
 * Runs the program without a window. parse_command_line turns the arguments into HeadlessOptions
 * and picks what to do. run_headless then drives the Match and Collect (or Update) routines
 * through Program's ControlModel, polls the model for progress, exports every chapter, and lists
 * empty chapters on stderr. The export directory and the store are settled before any page is
 * fetched. SIGINT and SIGTERM only set a flag, which the progress loop checks between waits. The
 * returned ExitStatus tells a full book apart from one with empty chapters, from no chapters, from
 * a stop and from a failure.
 */
#include "app/headless.h"

#include <unistd.h>
#include <QCommandLineParser>
#include <QFileInfo>

#include <atomic>
#include <chrono>
#include <csignal>
#include <ctime>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/export_directory.h"
#include "app/gbk_qt.h"
#include "app/headless_rules.h"
#include "app/list_commands.h"
#include "app/program.h"
#include "app/text_export.h"
#include "app/window_defaults.h"
#include "scrape/catalogue_match.h"
#include "scrape/collect_driver.h"
#include "store/store_path.h"
#include "text/conversions.h"
#include "web/internet_session.h"

namespace {

// With this limit the Match gives up after five empty catalogue pages instead of using the model's
// default of 0, which retries without end.
constexpr int kMatchAttempts = 5;
constexpr int kMaxThreads = 1000;
// The progress loop wakes every 200 ms to look for a stop signal and redraw the bar. Output that
// is not a terminal gets a line at most every 2 s, so a log stays short.
constexpr std::chrono::milliseconds kProgressInterval{200};
constexpr std::chrono::seconds kPlainProgressInterval{2};

std::string utf8_of(const QString& text) { return text.toUtf8().toStdString(); }

// The value of `option` when it is a number from `low` to `high`; otherwise
// false, with the message that says so.
bool read_bounded(const QCommandLineParser& parser, const QCommandLineOption& option, int low,
                  int high, int* value, QString* message) {
  // toInt fails on text that is not a whole number, so "4x" or an empty value is refused just like
  // a number out of range. For example, --threads 0 gives "--threads takes a number from 1 to
  // 1000.", because the long name is last in names().
  bool number = false;
  *value = parser.value(option).toInt(&number);
  if (number && *value >= low && *value <= high) return true;
  *message = QStringLiteral("--%1 takes a number from %2 to %3.")
                 .arg(option.names().constLast())
                 .arg(low)
                 .arg(high);
  return false;
}

// Chapter progress on stderr: one bar rewritten in place on a terminal, a
// plain line now and then otherwise, nothing when quiet.
class ProgressPrinter {
 public:
  // Whether stderr is a terminal is decided once. A terminal gets one bar rewritten after "\r",
  // while a pipe or file gets whole lines.
  ProgressPrinter(FILE* err, bool quiet) : err_(err), quiet_(quiet), tty_(isatty(fileno(err))) {}

  void show(const CollectProgress& progress) {
    if (quiet_) return;
    auto now = std::chrono::steady_clock::now();
    // Only plain output is throttled. On a terminal every call redraws the bar, and the loop in
    // run_headless makes about one call per wait interval.
    if (!tty_ && now - last_line_ < kPlainProgressInterval) return;
    last_line_ = now;
    if (tty_) {
      constexpr int kWidth = 40;
      // Example: 30 of 120 chapters with a width of 40 gives 30*40/120 = 10 '#' and 30 '.'. A
      // total of 0, as before the collection starts, draws an empty bar instead of dividing by
      // zero.
      int filled = progress.total > 0 ? progress.finished * kWidth / progress.total : 0;
      std::fprintf(err_, "\r[%s%s] %d/%d chapters, %d empty", std::string(filled, '#').c_str(),
                   std::string(kWidth - filled, '.').c_str(), progress.finished, progress.total,
                   progress.empty);
    } else {
      std::fprintf(err_, "collected %d/%d chapters, %d empty\n", progress.finished, progress.total,
                   progress.empty);
    }
    std::fflush(err_);
  }

  void finish(const CollectProgress& progress) {
    if (quiet_) return;
    // Clearing the time stamp makes the final show print even if a plain line went out less than 2
    // s ago.
    last_line_ = {};
    show(progress);
    // The bar itself ends without a newline, so this one lets later messages start on a line of
    // their own.
    if (tty_) std::fputc('\n', err_);
  }

 private:
  FILE* err_;
  const bool quiet_;
  const bool tty_;
  std::chrono::steady_clock::time_point last_line_{};
};

// Set by the first stop signal; run_headless looks at it between progress lines.
std::atomic<bool> stop_requested{false};
// Only a lock-free atomic may be stored from a signal handler; this check stops the build where
// std::atomic<bool> would need a lock.
static_assert(std::atomic<bool>::is_always_lock_free);

void request_stop(int signal_number) {
  // Restoring the default action means a second SIGINT or SIGTERM ends the process at once rather
  // than setting the flag again.
  stop_requested.store(true);
  std::signal(signal_number, SIG_DFL);
}

// Seconds since the epoch as local "YYYY-MM-DD HH:MM".
std::string local_time_text(int64_t seconds) {
  // localtime_r fills the caller's own tm instead of a shared static one. The 32-byte buffer
  // easily holds the 16 characters of "YYYY-MM-DD HH:MM".
  const auto time = static_cast<std::time_t>(seconds);
  std::tm local{};
  localtime_r(&time, &local);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%d %H:%M", &local);
  return text;
}

// --preview takes an optional number, which the parser cannot express: a
// --preview not followed by a number becomes --preview=1.
QStringList with_preview_number(const QStringList& arguments) {
  // Examples: "--preview 7 URL" becomes "--preview=7 URL", and "--preview URL" becomes
  // "--preview=1 URL". In "--preview abc", "abc" is kept as a positional argument. "--preview=3"
  // is passed through unchanged, and "--preview -2" turns into "--preview=-2", which
  // parse_command_line later refuses.
  QStringList read;
  for (qsizetype i = 0; i < arguments.size(); ++i) {
    if (arguments[i] != QStringLiteral("--preview")) {
      read << arguments[i];
      continue;
    }
    bool number = false;
    if (i + 1 < arguments.size()) arguments[i + 1].toInt(&number);
    // The ++i consumes the number so it is not read again as a positional argument.
    read << QStringLiteral("--preview=") + (number ? arguments[++i] : QStringLiteral("1"));
  }
  return read;
}

// What the headless mode says of a pattern Match or Collect could not use.
std::string describe_pattern_failure(const PatternFailure& failure) {
  const std::string box =
      failure.box == EditBox::kFilterPattern ? "the filter pattern" : "the match pattern";
  // A pattern that compiled but found nothing reports how many matched links it searched. An
  // invalid pattern reports the engine's message and the character position.
  if (!failure.invalid) {
    return box + " finds no chapter address in the " + std::to_string(failure.matched_links) +
           " matched links";
  }
  return box + " is invalid: " + failure.engine_message + " at character " +
         std::to_string(failure.position);
}

}  // namespace

// Only SIGINT and SIGTERM are caught, and the handler does nothing but set the atomic flag and
// restore the default action.
void stop_headless_on_signals() {
  std::signal(SIGINT, request_stop);
  std::signal(SIGTERM, request_stop);
}

ExitStatus list_stored_books(const std::string& store_path, FILE* out, FILE* err) {
  StoreStatus status;
  std::unique_ptr<BookStore> store = BookStore::open(store_path, &status);
  // A fault on opening is printed even when a store still comes back; only a null store ends the
  // listing.
  if (status.fault != StoreFault::kNone)
    std::fprintf(err, "book store: %s\n", status.reason.c_str());
  if (store == nullptr) return ExitStatus::kFailure;
  const std::vector<StoredBook> books = store->list_books(&status);
  // A fault while listing stops before the header, so stdout gets either the whole table or
  // nothing.
  if (status.fault != StoreFault::kNone) {
    std::fprintf(err, "book store: %s\n", status.reason.c_str());
    return ExitStatus::kFailure;
  }
  std::fprintf(out, "title\theld\tempty\tlast update\taddress\n");
  for (const StoredBook& book : books) {
    // Titles and addresses are held as GBK and converted to UTF-8 for output. The rows are
    // tab-separated to match the header.
    std::fprintf(out, "%s\t%d\t%d\t%s\t%s\n", utf8_of(from_gbk(book.title)).c_str(),
                 book.chapters_held, book.chapters_empty, local_time_text(book.last_update).c_str(),
                 utf8_of(from_gbk(book.address)).c_str());
  }
  std::fflush(out);
  // A successful listing reports the same status as a complete book.
  return ExitStatus::kAllChapters;
}

CommandLine parse_command_line(const QStringList& arguments, HeadlessOptions* options,
                               QString* message) {
  // Just the program name opens the window, and the parser is never built for that case.
  if (arguments.size() <= 1) return CommandLine::kOpenWindow;
  QCommandLineParser parser;
  parser.setApplicationDescription(QStringLiteral(
      "Collects every chapter of one book into one TXT or EPUB file. Without arguments "
      "it opens the window; with a catalogue address it runs without one."));
  parser.addPositionalArgument(QStringLiteral("address"),
                               QStringLiteral("The address of the book's catalogue page."));
  const QCommandLineOption help({QStringLiteral("h"), QStringLiteral("help")},
                                QStringLiteral("Show this help."));
  // These defaults are the window's own starting values, so a headless run without options starts
  // from the window's initial settings.
  const QCommandLineOption threads({QStringLiteral("t"), QStringLiteral("threads")},
                                   QStringLiteral("Chapters fetched at once, 1 to 1000."),
                                   QStringLiteral("N"),
                                   QString::fromUtf8(kThreadCounts[kDefaultThreadCountIndex]));
  const QCommandLineOption match({QStringLiteral("m"), QStringLiteral("match-pattern")},
                                 QStringLiteral("Pattern of the chapter links."),
                                 QStringLiteral("PATTERN"),
                                 QString::fromUtf8(kDefaultMatchPattern));
  const QCommandLineOption filter({QStringLiteral("f"), QStringLiteral("filter-pattern")},
                                  QStringLiteral("Pattern of a chapter address within a link."),
                                  QStringLiteral("PATTERN"),
                                  QString::fromUtf8(kDefaultFilterPattern));
  const QCommandLineOption output({QStringLiteral("o"), QStringLiteral("output-dir")},
                                  QStringLiteral("Directory of the TXT file (default: the one "
                                                 "chosen in the window, else the program's "
                                                 "directory when writable, else the download "
                                                 "directory)."),
                                  QStringLiteral("DIR"));
  const QCommandLineOption ca_file(
      QStringLiteral("ca-file"),
      QStringLiteral("Check the catalogue's certificate against the authorities in FILE "
                     "(PEM) instead of the system's, for a site with a certificate of its own."),
      QStringLiteral("FILE"));
  const QCommandLineOption rate(
      QStringLiteral("rate"),
      QStringLiteral("At most R requests a second to one host; 0, the default, sets no limit."),
      QStringLiteral("R"), QStringLiteral("0"));
  const QCommandLineOption retries(
      QStringLiteral("retries"),
      QStringLiteral("Tries a chapter whose fetch failed for a passing reason up to N more "
                     "times (default %1).")
          .arg(kDefaultRetries),
      QStringLiteral("N"), QString::number(kDefaultRetries));
  const QCommandLineOption quiet({QStringLiteral("q"), QStringLiteral("quiet")},
                                 QStringLiteral("Print no progress."));
  const QCommandLineOption update(
      QStringLiteral("update"),
      QStringLiteral("Take every chapter the book store holds from it and fetch only the others."));
  const QCommandLineOption store(
      QStringLiteral("store"),
      QStringLiteral("The book store's file (default: $XDG_DATA_HOME/novel-collector/"
                     "library.sqlite3)."),
      QStringLiteral("FILE"));
  const QCommandLineOption no_store(QStringLiteral("no-store"),
                                    QStringLiteral("Keep nothing in the book store."));
  const QCommandLineOption list(QStringLiteral("list"),
                                QStringLiteral("List the books in the store and exit."));
  const QCommandLineOption rule(
      QStringLiteral("rule"),
      QStringLiteral("Follow the site rule in FILE whatever the host (otherwise the rule of "
                     "the catalogue's host applies, from the rules folder)."),
      QStringLiteral("FILE"));
  const QCommandLineOption preview(
      QStringLiteral("preview"),
      QStringLiteral("Show chapter N (default 1) cleaned by the site rule, with what each part "
                     "of the rule found, and write nothing."),
      QStringLiteral("N"));
  const QCommandLineOption encoding(
      QStringLiteral("encoding"),
      QStringLiteral("Encoding of the TXT file: gbk (the default), gb18030, utf-8 or utf-8-bom."),
      QStringLiteral("NAME"), QStringLiteral("gbk"));
  const QCommandLineOption format(QStringLiteral("format"),
                                  QStringLiteral("What to write: txt (the default) or epub."),
                                  QStringLiteral("FORMAT"), QStringLiteral("txt"));
  const QCommandLineOption overwrite(
      QStringLiteral("overwrite"),
      QStringLiteral("Replace a file of the book's name even when it holds another book "
                     "(otherwise the book goes to a numbered name beside it)."));
  parser.addOptions({help, threads, match, filter, output, ca_file, rate, retries, quiet, update,
                     store, no_store, list, rule, preview, encoding, format, overwrite});

  // An unknown option or a missing value is reported in the parser's own words.
  if (!parser.parse(with_preview_number(arguments))) {
    *message = parser.errorText();
    return CommandLine::kBadUsage;
  }
  if (parser.isSet(help)) {
    // Without a QCoreApplication the parser cannot know the program's name.
    *message = parser.helpText().replace(QStringLiteral("<executable_name>"),
                                         QFileInfo(arguments[0]).fileName());
    return CommandLine::kShowHelp;
  }
  // The store settings are read before --list is checked, so a listing uses the file named by
  // --store.
  options->use_store = !parser.isSet(no_store);
  options->store_path = parser.isSet(store) ? utf8_of(parser.value(store)) : default_store_path();
  const QStringList positional = parser.positionalArguments();
  if (parser.isSet(list)) {
    if (!positional.isEmpty() || parser.isSet(no_store)) {
      *message = QStringLiteral("--list takes no address and needs the store.");
      return CommandLine::kBadUsage;
    }
    return CommandLine::kListBooks;
  }
  // --update takes the chapters the store already holds, so it is refused when --no-store leaves
  // nothing to take them from.
  if (parser.isSet(update) && parser.isSet(no_store)) {
    *message = QStringLiteral("--update needs the store.");
    return CommandLine::kBadUsage;
  }
  if (positional.size() != 1) {
    *message = positional.isEmpty() ? QStringLiteral("A catalogue address is needed.")
                                    : QStringLiteral("Only one catalogue address is allowed.");
    return CommandLine::kBadUsage;
  }
  int count = 0;
  int rate_value = 0;
  int retries_value = 0;
  // The || chain stops at the first bad value, so the message names only that option. The bounds
  // for rate and retries are kMaxRate and kMaxRetries.
  if (!read_bounded(parser, threads, 1, kMaxThreads, &count, message) ||
      !read_bounded(parser, rate, 0, kMaxRate, &rate_value, message) ||
      !read_bounded(parser, retries, 0, kMaxRetries, &retries_value, message)) {
    return CommandLine::kBadUsage;
  }
  options->rate = rate_value;
  options->retries = retries_value;
  // The address and both patterns are converted to GBK, the form in which run_headless passes them
  // to the model.
  options->address = to_gbk(positional[0]);
  options->threads = count;
  options->match_pattern = to_gbk(parser.value(match));
  options->filter_pattern = to_gbk(parser.value(filter));
  options->output_directory = utf8_of(parser.value(output));
  options->ca_file = utf8_of(parser.value(ca_file));
  options->quiet = parser.isSet(quiet);
  options->update = parser.isSet(update);
  options->overwrite = parser.isSet(overwrite);
  // These flags record whether the user gave each pattern, since the value alone cannot tell an
  // explicit default from an omitted option.
  options->match_pattern_given = parser.isSet(match);
  options->filter_pattern_given = parser.isSet(filter);
  options->rule_file = utf8_of(parser.value(rule));
  if (parser.isSet(preview)) {
    bool number = false;
    options->preview_chapter = parser.value(preview).toInt(&number);
    // This refuses 0, negatives and text, for example "--preview=-2". A bare --preview has already
    // become 1.
    if (!number || options->preview_chapter < 1) {
      *message = QStringLiteral("--preview takes a chapter number from 1.");
      return CommandLine::kBadUsage;
    }
  }
  // The message lists the same four names that the option's help text offers.
  const std::optional<TextEncoding> named = text_encoding_named(utf8_of(parser.value(encoding)));
  if (!named) {
    *message = QStringLiteral("--encoding takes gbk, gb18030, utf-8 or utf-8-bom.");
    return CommandLine::kBadUsage;
  }
  options->encoding = *named;
  // The format name is lower-cased first, so "EPUB" and "Txt" are both accepted.
  const QString format_name = parser.value(format).toLower();
  if (format_name != QStringLiteral("txt") && format_name != QStringLiteral("epub")) {
    *message = QStringLiteral("--format takes txt or epub.");
    return CommandLine::kBadUsage;
  }
  options->format =
      format_name == QStringLiteral("epub") ? ExportFormat::kEpub : ExportFormat::kTxt;
  return CommandLine::kRunHeadless;
}

ExitStatus run_headless(const HeadlessOptions& options, Program& program, FILE* out, FILE* err) {
  // A directory the book cannot go into is found out before any page is fetched.
  std::string unwritable;
  if (const std::string directory = program.export_directory();
      !check_writable_directory(directory, &unwritable)) {
    std::fprintf(err, "cannot write into %s: %s\n", directory.c_str(), unwritable.c_str());
    return ExitStatus::kFailure;
  }
  ControlModel& controls = program.controls();
  if (options.use_store) {
    // A store that fails to open is not fatal. The suffix below is added only when Program ended
    // up without a store. The callback prints any reason that Program passes to it later.
    const StoreStatus status =
        program.attach_store(options.store_path, [err](const std::string& reason) {
          std::fprintf(err, "book store: %s\n", reason.c_str());
        });
    if (status.fault != StoreFault::kNone) {
      std::fprintf(err, "book store: %s%s\n", status.reason.c_str(),
                   program.store() == nullptr ? "; going on without it" : "");
    }
  }
  // Everything the Match reads (address, site rules, thread count, attempt limit, CA file, retries
  // and rate) is set before run_match starts.
  controls.set_edit_text(EditBox::kCatalogueAddress, options.address);
  if (!set_up_site_rules(options, program, err)) return ExitStatus::kFailure;
  controls.set_thread_count_text(std::to_string(options.threads));
  controls.set_match_attempt_limit(kMatchAttempts);
  set_internet_ca_file(options.ca_file);
  program.pacer().configure(options.retries, options.rate);

  run_match();
  // A pattern failure is checked first because it explains a failed Match better than the count of
  // attempts does.
  if (std::optional<PatternFailure> failure = controls.take_pattern_failure()) {
    std::fprintf(err, "%s\n", describe_pattern_failure(*failure).c_str());
    return ExitStatus::kFailure;
  }
  // Comparing with true also catches nullopt, which means a Match that never reported a result.
  if (controls.match_result() != true) {
    std::fprintf(err, "no catalogue page after %d attempts (%s)\n", kMatchAttempts,
                 describe_report(controls.catalogue_report()).c_str());
    return ExitStatus::kNoChapters;
  }
  // A label beyond the plain count says what went wrong on the way through
  // the catalogue: a loop, a page that failed, a selector that selected nothing.
  if (const std::string label = controls.count_label();
      label != match_count_text(controls.row_count(ListView::kMatchList))) {
    std::fprintf(err, "catalogue: %s\n", ansi_to_utf8(label).c_str());
  }
  // A preview stops after the Match: nothing is collected or written.
  if (options.preview_chapter > 0) return run_preview(options, program, out, err);

  // The count is read before the routine starts, so the wait below ends only when this collection
  // finishes, not one that finished earlier.
  int collections = controls.collections_finished();
  if (options.update) {
    run_update();
  } else {
    run_collect();
  }
  ProgressPrinter printer(err, options.quiet);
  // Each wait returns after at most 200 ms, giving a chance to notice a stop and redraw. The loop
  // ends when the count passes the value read before or the model is closed.
  while (!controls.wait_collections_finished(collections, kProgressInterval) &&
         !controls.closed()) {
    // On a stop the run returns without exporting. The message says the fetched chapters are kept
    // only when a store is attached.
    if (stop_requested.load()) {
      const CollectProgress progress = controls.progress();
      printer.finish(progress);
      std::fprintf(err, "stopped with %d of %d chapters arrived%s\n", progress.finished,
                   progress.total, program.store() != nullptr ? "; the book store keeps them" : "");
      return ExitStatus::kInterrupted;
    }
    printer.show(controls.progress());
  }
  int chapters = controls.row_count(ListView::kContentList);
  // No rows after collecting means either a catalogue without chapters or a pattern failure. An
  // invalid pattern is a failure, while a pattern that simply found nothing counts as no chapters.
  if (chapters == 0) {
    const std::optional<PatternFailure> failure = controls.take_pattern_failure();
    if (!failure) {
      std::fprintf(err, "the catalogue lists no chapter\n");
      return ExitStatus::kNoChapters;
    }
    std::fprintf(err, "%s\n", describe_pattern_failure(*failure).c_str());
    return failure->invalid ? ExitStatus::kFailure : ExitStatus::kNoChapters;
  }
  printer.finish(controls.progress());

  handle_select_all(controls);
  ExportResult result = export_ticked_chapters(
      controls, program.state().BookTitle.get(), program.export_directory(),
      {options.format, options.encoding, options.address, options.overwrite});
  if (!result.written) {
    std::fprintf(err, "could not write %s: %s\n", result.path.c_str(), result.reason.c_str());
    return ExitStatus::kFailure;
  }
  // A non-empty kept_path means another book already had the name, so this book was written under
  // a numbered name.
  if (!result.kept_path.empty()) {
    std::fprintf(err, "%s holds another book and was kept; this one went beside it\n",
                 result.kept_path.c_str());
  }
  const std::string loss = export_loss_line(result);
  if (!loss.empty()) std::fprintf(err, "%s\n", loss.c_str());
  std::vector<int> empty_rows;
  find_empty_chapters(controls, empty_rows);
  // One line per empty chapter: its number, its address and why it is empty.
  const std::vector<std::string>& addresses = program.state().ChapterUrlList;
  // Rows are 0-based, so 1 is added to each printed number. If the address list is shorter than
  // the rows, an empty address is printed instead of reading past its end.
  for (int row : empty_rows) {
    const std::string address =
        static_cast<size_t>(row) < addresses.size() ? ansi_to_utf8(addresses[row]) : "";
    std::fprintf(err, "%d\t%s\t%s\n", row + 1, address.c_str(),
                 describe_report(controls.row_report(row)).c_str());
  }
  if (!empty_rows.empty()) {
    std::fprintf(err, "%zu of %d chapters came back empty:", empty_rows.size(), chapters);
    for (int row : empty_rows) std::fprintf(err, " %d", row + 1);
    std::fputc('\n', err);
  }
  std::fprintf(out, "%s\n", result.path.c_str());
  std::fflush(out);
  // The path goes to stdout alone. Empty chapters change only the exit status, because the file
  // was still written.
  return empty_rows.empty() ? ExitStatus::kAllChapters : ExitStatus::kEmptyChapters;
}
