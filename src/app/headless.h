// The collector without a window: given a catalogue address on the command
// line, it runs Match, Collect, ticks every chapter and exports, with the same
// routines and the same control model the window uses. Progress goes to
// stderr (a bar that rewrites one line on a terminal, plain lines otherwise),
// the written file's path is the last line on stdout. Each empty chapter gets
// a line on stderr: its number, address and the reason, tab-separated.
//
// Used by main on its thread; not for concurrent use.
#ifndef NOVEL_APP_HEADLESS_H_
#define NOVEL_APP_HEADLESS_H_

#include <QString>
#include <QStringList>
#include <cstdio>
#include <string>

#include "app/text_export.h"
#include "app/window_defaults.h"
#include "scrape/collection_pace.h"

class Program;

// The process's exit status; every exit of the collector takes one of these.
enum class ExitStatus {
  kAllChapters = 0,    // the file was written and every chapter arrived
  kFailure = 1,        // a usage error, or the file could not be written
  kNoChapters = 2,     // the catalogue gave no page or no chapter
  kEmptyChapters = 3,  // the file was written, some chapters came back empty
  kInterrupted = 130,  // stopped by SIGINT or SIGTERM; arrived chapters are in the store
};

struct HeadlessOptions {
  std::string address;  // GBK, like every text the routines read
  int threads = kDefaultThreadCount;
  std::string match_pattern;     // GBK; the window's default when not given
  std::string filter_pattern;    // GBK; the window's default when not given
  std::string output_directory;  // empty: the saved choice or the default (export_directory.h)
  std::string ca_file;           // PEM authorities for the catalogue; empty: the system's
  bool quiet = false;
  bool update = false;                // fetch only the chapters the store does not hold
  bool use_store = false;             // the command line sets it unless --no-store
  std::string store_path;             // --store, or the XDG place
  bool match_pattern_given = false;   // -m given: it wins over a site rule's
  bool filter_pattern_given = false;  // -f given: it wins over a site rule's
  std::string rule_file;              // --rule: followed whatever the host
  int preview_chapter = 0;            // --preview [N]: show chapter N cleaned; 0: collect
  ExportFormat format = ExportFormat::kTxt;
  TextEncoding encoding = TextEncoding::kGbk;
  int rate = 0;                   // requests per second per host; 0: no limit
  int retries = kDefaultRetries;  // further attempts of a failed chapter
  bool overwrite = false;         // replace a file of the book's name whatever book it holds
};

enum class CommandLine {
  kOpenWindow,  // no argument at all
  kRunHeadless,
  kListBooks,  // --list: print the stored books (options->store_path)
  kShowHelp,   // `message` holds the help text
  kBadUsage,   // `message` says what is wrong
};

// Reads the arguments (the program name first). Options: -t/--threads N,
// -m/--match-pattern, -f/--filter-pattern, -o/--output-dir, --ca-file,
// -q/--quiet, --rule FILE, --preview [N], --encoding gbk|gb18030|utf-8|utf-8-bom,
// --format txt|epub, --update, --store FILE, --no-store, --list, --rate R,
// --retries N, --overwrite, -h/--help, and one catalogue address (none with --list).
CommandLine parse_command_line(const QStringList& arguments, HeadlessOptions* options,
                               QString* message);

// Runs one whole scrape on `program`, whose controls must not be shown in a
// window, after checking that its export directory can be written (exit 1
// before any fetch when not). A match is given up after 5 empty pages.
// With `options.use_store` the book store is attached first; a store that
// cannot be used is reported on `err` and the run goes on without it.
ExitStatus run_headless(const HeadlessOptions& options, Program& program, FILE* out, FILE* err);

// Prints the books of the store at `store_path`: title, chapters held,
// chapters empty, last update, catalogue address, one book a line.
ExitStatus list_stored_books(const std::string& store_path, FILE* out, FILE* err);

// From now on the first SIGINT or SIGTERM asks run_headless to stop (a
// second one ends the process at once). Call once, before threads start.
void stop_headless_on_signals();

#endif  // NOVEL_APP_HEADLESS_H_
