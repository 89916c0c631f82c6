// novel-collector: with no argument it starts the window front end (see
// window_front_end.h); with a catalogue address it collects the book without
// one (see headless.h).
#include <QStringList>
#include <cstdio>
#include <cstdlib>

#include "app/export_directory.h"
#include "app/headless.h"
#include "app/program.h"
#include "app/window_front_end.h"
#include "platform/process_memory.h"
#include "web/curl_transfer.h"

namespace {

// Whether a window can open: an X or Wayland display, or a Qt platform
// chosen outright (offscreen, for one). Without any, Qt would abort.
bool display_available() {
  for (const char* variable : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) {
    const char* value = std::getenv(variable);
    if (value != nullptr && *value != '\0') return true;
  }
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  // All before any thread starts: libcurl's global set-up is not thread-safe,
  // a thousand connections need more than the usual open-file limit, and the
  // heap's rules must not change under running threads.
  return_large_blocks_to_system();
  init_network();
  raise_open_file_limit();

  QStringList arguments;
  for (int i = 0; i < argc; ++i) arguments << QString::fromLocal8Bit(argv[i]);
  HeadlessOptions options;
  QString message;
  switch (parse_command_line(arguments, &options, &message)) {
    case CommandLine::kOpenWindow:
      if (!display_available()) {
        std::fputs(
            "no display: give a catalogue address to collect without a window, or set DISPLAY\n",
            stderr);
        return static_cast<int>(ExitStatus::kFailure);
      }
      return run_window(argc, argv);
    case CommandLine::kShowHelp:
      std::fputs(message.toLocal8Bit().constData(), stdout);
      return static_cast<int>(ExitStatus::kAllChapters);
    case CommandLine::kBadUsage:
      std::fprintf(stderr, "%s\n", message.toLocal8Bit().constData());
      return static_cast<int>(ExitStatus::kFailure);
    case CommandLine::kListBooks:
      return static_cast<int>(list_stored_books(options.store_path, stdout, stderr));
    case CommandLine::kRunHeadless:
      break;
  }
  stop_headless_on_signals();
  Program program(options.output_directory.empty() ? saved_export_directory()
                                                   : options.output_directory);
  const ExitStatus status = run_headless(options, program, stdout, stderr);
  // Every chapter that arrived goes into the store before the process ends;
  // a stopped run leaves its running jobs behind.
  program.close_store();
  // The book is written and reported, and no job runs any more: the process
  // ends at once, without handing tens of megabytes of chapter rows back to
  // the heap piece by piece.
  std::fflush(stdout);
  std::fflush(stderr);
  std::_Exit(static_cast<int>(status));
}
