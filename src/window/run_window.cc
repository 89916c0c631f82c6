// The window front end: one QApplication, one Program and the main window on
// it, until the window closes.
#include <QApplication>

#include "app/program.h"
#include "app/window_front_end.h"
#include "platform/message_pump.h"
#include "platform/process_memory.h"
#include "platform/program_files.h"
#include "window/main_window.h"
#include "window/pace_settings_dialog.h"

int run_window(int argc, char** argv) {
  // Both before any thread starts: the heap's rules must not change under
  // running threads.
  give_every_thread_its_own_heap();
  grow_main_heap_in_large_steps();
  QApplication application(argc, argv);
  Program program(program_directory());
  const PaceChoice pace = load_pace_choice();
  program.pacer().configure(pace.retries, pace.rate);
  // Timed waits on this thread keep the window's events flowing.
  register_message_pump([] { QCoreApplication::processEvents(); });
  int status = 0;
  {
    MainWindow window(program.controls(), program.state().EmptyChapterIndexes,
                      program.window_actions());
    window.show();
    status = QApplication::exec();
  }
  register_message_pump({});
  program.shut_down();
  return status;
}
