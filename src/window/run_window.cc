// The window front end: one QApplication, one Program and the main window on
// it, until the window closes.
#include <QApplication>
#include <QMessageBox>
#include <string>
#include <vector>

#include "app/program.h"
#include "app/window_front_end.h"
#include "platform/message_pump.h"
#include "platform/process_memory.h"
#include "platform/program_files.h"
#include "rules/rule_loader.h"
#include "window/main_window.h"

namespace {

// The rules folder into `rules`; a rule file that cannot be used is named in
// a message box, once, and left out.
void load_site_rules_for_window(SiteRuleBook& rules, QWidget& window) {
  std::vector<std::string> problems;
  rules.set_rules(load_site_rules(site_rules_directory(), &problems));
  if (problems.empty()) return;
  QStringList lines;
  for (const std::string& problem : problems) lines << QString::fromStdString(problem);
  auto* box = new QMessageBox(QMessageBox::Warning, QStringLiteral("系统提示"),
                              QStringLiteral("这些站点规则无法使用，已略过：\n") +
                                  lines.join(QLatin1Char('\n')),
                              QMessageBox::Ok, &window);
  box->setAttribute(Qt::WA_DeleteOnClose);
  box->open();
}

}  // namespace

int run_window(int argc, char** argv) {
  // Both before any thread starts: the heap's rules must not change under
  // running threads.
  give_every_thread_its_own_heap();
  grow_main_heap_in_large_steps();
  QApplication application(argc, argv);
  Program program(program_directory());
  // Timed waits on this thread keep the window's events flowing.
  register_message_pump([] { QCoreApplication::processEvents(); });
  int status = 0;
  {
    MainWindow window(program.controls(), program.state().EmptyChapterIndexes,
                      program.window_actions());
    load_site_rules_for_window(program.state().SiteRules, window);
    window.set_site_rules(&program.state().SiteRules);
    window.show();
    status = QApplication::exec();
  }
  register_message_pump({});
  program.shut_down();
  return status;
}
