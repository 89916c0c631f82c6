// The front end of a build without the window: the collector needs a catalogue
// address, so it shows how to give one and fails.
#include <QStringList>
#include <cstdio>

#include "app/headless.h"
#include "app/window_front_end.h"

int run_window(int argc, char** argv) {
  const QString program = argc > 0 ? QString::fromLocal8Bit(argv[0]) : QString();
  HeadlessOptions options;
  QString usage;
  parse_command_line({program, QStringLiteral("--help")}, &options, &usage);
  std::fputs(usage.toLocal8Bit().constData(), stderr);
  return static_cast<int>(ExitStatus::kFailure);
}
