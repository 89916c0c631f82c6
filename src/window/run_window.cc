// The window front end: one QApplication, one Program and the main window on
// it, until the window closes.
#include <QApplication>
#include <QMessageBox>
#include <QSettings>
#include <QString>
#include <optional>
#include <string>
#include <vector>

#include "app/export_directory.h"
#include "app/gbk_qt.h"
#include "app/program.h"
#include "app/user_settings.h"
#include "app/window_front_end.h"
#include "platform/message_pump.h"
#include "platform/process_memory.h"
#include "rules/rule_loader.h"
#include "store/store_path.h"
#include "window/chinese_dialogs.h"
#include "window/main_window.h"
#include "window/pace_settings_dialog.h"

namespace {

// The rules folder into `rules`; a rule file that cannot be used is named in
// a message box, once, and left out.
void load_site_rules_for_window(SiteRuleBook& rules, QWidget& window) {
  std::vector<std::string> problems;
  rules.set_rules(load_site_rules(site_rules_directory(), &problems));
  if (problems.empty()) return;
  QStringList lines;
  for (const std::string& problem : problems) lines << QString::fromStdString(problem);
  auto* box = new QMessageBox(
      QMessageBox::Warning, QStringLiteral("系统提示"),
      QStringLiteral("这些站点规则无法使用，已略过：\n") + lines.join(QLatin1Char('\n')),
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
  install_chinese_qt_translations();
  Program program(saved_export_directory());
  const PaceChoice pace = load_pace_choice();
  program.pacer().configure(pace.retries, pace.rate);
  program.set_export_encoding(load_export_encoding());
  QSettings settings = user_settings();
  // The book store: on unless turned off, at its XDG place unless another
  // path is set. Both front ends read the same two keys' meaning; here they
  // live in QSettings.
  if (settings.value(QStringLiteral("store/enabled"), true).toBool()) {
    const QString path = settings.value(QStringLiteral("store/path")).toString();
    ControlModel& controls = program.controls();
    const StoreStatus status =
        program.attach_store(path.isEmpty() ? default_store_path() : path.toStdString(),
                             [&controls](const std::string& reason) {
                               controls.post_message(to_gbk(QStringLiteral("书库")),
                                                     to_gbk(QString::fromStdString(reason)));
                             });
    if (status.fault != StoreFault::kNone) {
      controls.post_message(to_gbk(QStringLiteral("书库")),
                            to_gbk(QString::fromStdString(status.reason)));
    }
  }
  // Timed waits on this thread keep the window's events flowing.
  register_message_pump([] { QCoreApplication::processEvents(); });
  int status = 0;
  {
    MainWindow window(program.controls(), program.state().EmptyChapterIndexes,
                      program.window_actions());
    load_site_rules_for_window(program.state().SiteRules, window);
    window.set_site_rules(&program.state().SiteRules);
    window.set_export_encoding_target(
        [&program](TextEncoding encoding) { program.set_export_encoding(encoding); });
    if (const std::optional<RememberedInput> input = load_remembered_input()) {
      window.restore_input(*input);
    }
    window.show();
    status = QApplication::exec();
    save_remembered_input(window.current_input());
  }
  register_message_pump({});
  program.shut_down();
  return status;
}
