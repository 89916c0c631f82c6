// Takes the picture of the window that README shows: the demo book served on
// 127.0.0.1, matched and collected in a 1400 x 900 window as a user would,
// with a few chapters failing so that the 状态 column shows, then the window
// grabbed into the PNG file named on the command line. scripts/screenshot
// runs it under a virtual X display. Not a test: it prints the path and
// exits 0, or says what went wrong and exits 1.
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>
#include <QTemporaryDir>
#include <cstdio>
#include <string>

#include "app/program.h"
#include "demo_site/demo_site.h"
#include "demo_site/http_server.h"
#include "window/chinese_dialogs.h"
#include "window/main_window.h"
#include "window/qt_wait.h"

namespace {

constexpr int kChapters = 120;

int fail(const char* what) {
  std::fprintf(stderr, "window_screenshot: %s\n", what);
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  if (argc != 2) return fail("give the PNG file to write");
  install_chinese_qt_translations();

  SiteOptions site_options;
  site_options.chapter_count = kChapters;
  site_options.failure_fraction = 0.03;
  const DemoSite site(site_options);
  HttpServer server(ServerOptions{}, site.handler());
  std::string error;
  if (!server.start(&error)) return fail(error.c_str());
  const std::string host = "127.0.0.1:" + std::to_string(server.port());

  const QTemporaryDir scratch;
  Program program(scratch.path().toStdString());
  program.pacer().configure(0, 0);
  MainWindow window(program.controls(), program.state().EmptyChapterIndexes,
                    program.window_actions());
  window.resize(1400, 900);
  window.show();
  auto type = [&](const char* box, const std::string& text) {
    window.findChild<QLineEdit*>(QString::fromUtf8(box))->setText(QString::fromStdString(text));
  };
  type("目录地址", catalogue_address(server.port()));
  type("正则表达式匹配章节", "<a href=\"//" + host + "/chapter/(.*?)//");
  type("过滤章节表达式", host + "/chapter/[0-9a-zA-Z_-]+/[0-9a-zA-Z_-]+");
  window.findChild<QComboBox*>(QStringLiteral("线程数组合框"))->setCurrentIndex(0);
  auto button = [&](const char* name) {
    return window.findChild<QPushButton*>(QString::fromUtf8(name));
  };

  button("匹配按钮")->click();
  if (!wait_until([&] { return button("采集按钮")->isEnabled(); })) return fail("no Match");
  button("采集按钮")->click();
  if (!wait_until([&] { return button("输出TXT按钮")->isEnabled(); })) return fail("no collection");
  window.handle_select_all();
  // Let the last batch and the repaint land before the picture.
  wait_until([] { return false; }, 500);

  if (!window.grab().save(QString::fromLocal8Bit(argv[1]), "PNG")) return fail("cannot write PNG");
  std::printf("%s\n", argv[1]);
  window.close();
  program.shut_down();
  server.stop();
  return 0;
}
