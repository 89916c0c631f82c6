// The real window driven through Match, Collect and Export against the demo
// site, as a user would, and closed in the middle of a collection.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

#include "app/gbk_qt.h"
#include "app/program.h"
#include "app/served_book.h"
#include "store/book_store.h"
#include "window/main_window.h"
#include "window/qt_wait.h"

namespace {

// Each test builds a served demo book, a Program in that book's directory, and a shown MainWindow
// on the program's controls, then drives the window by object names.
class WindowFlow : public ::testing::Test {
 protected:
  // The window exists before typing, because type looks its line edits up in the window. The three
  // edits get the book's own catalogue address, match pattern and filter pattern.
  void open(const SiteOptions& site, const ServerOptions& server = {}) {
    book_ = std::make_unique<ServedBook>(site, server);
    program_ = std::make_unique<Program>(book_->directory());
    window_ = std::make_unique<MainWindow>(
        program_->controls(), program_->state().EmptyChapterIndexes, program_->window_actions());
    window_->show();
    type("目录地址", book_->catalogue());
    type("正则表达式匹配章节", book_->match_pattern());
    type("过滤章节表达式", book_->filter_pattern());
  }
  // A book store in the book's scratch directory.
  std::string attach_store() {
    const std::string path = book_->directory() + "/library.sqlite3";
    // Attaching must report no store fault; the path is returned so a test can reopen the store
    // itself.
    EXPECT_EQ(program_->attach_store(path, nullptr).fault, StoreFault::kNone);
    return path;
  }
  // The window is built from the program's controls and actions, so it goes first; the program
  // shuts down before it is destroyed, and the served book goes last. Every step tolerates null
  // pointers, so a test that already called TearDown may have it called again.
  void TearDown() override {
    window_.reset();
    if (program_) program_->shut_down();
    program_.reset();
    book_.reset();
  }

  // Finds the line edit by its UTF-8 object name and replaces its whole text.
  void type(const char* edit, const std::string& text) {
    window_->findChild<QLineEdit*>(QString::fromUtf8(edit))->setText(QString::fromStdString(text));
  }
  QPushButton* button(const char* name) {
    return window_->findChild<QPushButton*>(QString::fromUtf8(name));
  }
  // Enabled states of 匹配按钮, 采集按钮, 输出TXT按钮 as "ttf".
  std::string button_states() {
    std::string states;
    for (const char* name : {"匹配按钮", "采集按钮", "输出TXT按钮"}) {
      states += button(name)->isEnabled() ? 't' : 'f';
    }
    return states;
  }
  // Polls until the three states equal the string exactly; false after wait_until's 30 s default.
  bool wait_for_states(const std::string& states) {
    return wait_until([&] { return button_states() == states; });
  }
  // Polls until some child message box is visible and returns the last visible one found, or
  // nullptr on time-out.
  QMessageBox* open_message_box() {
    QMessageBox* box = nullptr;
    wait_until([&] {
      for (QMessageBox* candidate : window_->findChildren<QMessageBox*>()) {
        if (candidate->isVisible()) box = candidate;
      }
      return box != nullptr;
    });
    return box;
  }
  // Builds the bytes an export of these rows should hold: each row's text followed by CR LF, in
  // the order given.
  std::string exported_text_of_rows(std::initializer_list<int> rows) {
    std::string text;
    for (int row : rows)
      text += program_->controls().row_text(ListView::kContentList, row) + "\r\n";
    return text;
  }

  std::unique_ptr<ServedBook> book_;
  std::unique_ptr<Program> program_;
  std::unique_ptr<MainWindow> window_;
};

TEST_F(WindowFlow, MatchCollectAndExportAgainstTheDemoSite) {
  SiteOptions site;
  site.chapter_count = 40;
  open(site);
  // Before a match only 匹配按钮 is enabled.
  EXPECT_EQ(button_states(), "tff");

  button("匹配按钮")->click();
  // Clicking disables all three buttons at once; match gives back 匹配按钮 and 采集按钮.
  EXPECT_EQ(button_states(), "fff");
  ASSERT_TRUE(wait_for_states("ttf"));
  const QString title = QString::fromStdString(book_->site().book().title());
  // The title is the fixed program name, 16 spaces, 10 dashes, then the book title.
  EXPECT_EQ(window_->windowTitle(), QStringLiteral("墨舟中文网小说采集器V1.0") + QString(16, u' ') +
                                        QStringLiteral("----------") + title);
  EXPECT_EQ(window_->findChild<QLabel*>(QStringLiteral("匹配数量输出"))->text(),
            QStringLiteral("已匹配40章！"));

  button("采集按钮")->click();
  EXPECT_EQ(button_states(), "fff");
  // Collection ends with all three buttons enabled and the bar full at 40 of 40.
  ASSERT_TRUE(wait_for_states("ttt"));
  QProgressBar* progress = window_->findChild<QProgressBar*>(QStringLiteral("采集进度条"));
  EXPECT_EQ(progress->value(), 40);
  EXPECT_EQ(progress->maximum(), 40);

  // Rows 0 and 2 ticked: their texts, each followed by CR LF, and nothing else.
  window_->findChild<QAction*>(QStringLiteral("全选"))->trigger();
  // Selecting all and then inverting clears every tick, so only the rows ticked next are exported.
  window_->findChild<QAction*>(QStringLiteral("反选"))->trigger();
  program_->controls().set_row_checked(0, true);
  program_->controls().set_row_checked(2, true);
  button("输出TXT按钮")->click();
  EXPECT_FALSE(button("输出TXT按钮")->isEnabled());
  QMessageBox* box = open_message_box();
  ASSERT_NE(box, nullptr);
  EXPECT_TRUE(button("输出TXT按钮")->isEnabled());  // given back before the report
  // Program was built in the book's directory, so with no directory chosen the file is named after
  // the book's title there.
  const std::string path = book_->directory() + "/" + book_->site().book().title() + ".txt";
  EXPECT_EQ(box->windowTitle(), QStringLiteral("系统提示"));
  EXPECT_EQ(box->text(), QStringLiteral("输出TXT完成！路径：") + QString::fromStdString(path));
  box->button(QMessageBox::Ok)->click();

  std::string bytes = read_file(path);
  EXPECT_EQ(bytes, exported_text_of_rows({0, 2}));
  std::string first_title =
      to_gbk(QString::fromStdString(book_->site().book().chapter_text(1).title));
  // The file is GBK, so titles are converted with to_gbk before searching: chapter 1's title opens
  // the file.
  EXPECT_EQ(bytes.find(first_title), 0u);
  std::string third_title =
      to_gbk(QString::fromStdString(book_->site().book().chapter_text(3).title));
  // Chapter 3's title follows an empty line, right after row 0's text.
  EXPECT_NE(bytes.find("\r\n\r\n" + third_title), std::string::npos);
  // Chapter 2 sits in row 1, which was not ticked, so its title must be absent.
  EXPECT_EQ(bytes.find(to_gbk(QString::fromStdString(book_->site().book().chapter_text(2).title))),
            std::string::npos);
  // Every LF in the file must come right after a CR.
  for (size_t i = 0; i < bytes.size(); ++i) {
    if (bytes[i] == '\n') {
      ASSERT_TRUE(i > 0 && bytes[i - 1] == '\r') << "bare LF at " << i;
    }
  }
}

// A site shaped as real sites are (a book page, a catalogue over pages under
// a latest block, <base> links, chapters over pages with their titles
// outside the text, gzip unasked) gives the window the plain site's book.
TEST_F(WindowFlow, EveryPageShapeTogetherGivesThePlainSitesBook) {
  // Runs the whole flow for one site and returns the exported bytes. It ends with TearDown so the
  // next call opens a fresh book, program and window.
  const auto collect_and_export = [&](const SiteOptions& site, const char* match,
                                      const char* filter) {
    open(site);
    if (match != nullptr) {
      type("正则表达式匹配章节", match);
      type("过滤章节表达式", filter);
    }
    button("匹配按钮")->click();
    EXPECT_TRUE(wait_for_states("ttf"));
    button("采集按钮")->click();
    EXPECT_TRUE(wait_for_states("ttt"));
    window_->findChild<QAction*>(QStringLiteral("全选"))->trigger();
    button("输出TXT按钮")->click();
    if (QMessageBox* box = open_message_box()) box->button(QMessageBox::Ok)->click();
    std::string bytes = read_file(book_->directory() + "/" + book_->site().book().title() + ".txt");
    TearDown();
    return bytes;
  };
  SiteOptions site;
  site.chapter_count = 30;
  // With null patterns the book's own patterns typed by open stay in place.
  const std::string plain = collect_and_export(site, nullptr, nullptr);
  ASSERT_FALSE(plain.empty());

  // Every page shape at once: base links, a latest block above the list, chapters split over 2
  // pages, a catalogue over 3 pages selected by a pager, a book page, and titles outside the text;
  // gzip is sent unasked.
  site.shape = {.links = LinkForm::kBase,
                .latest_block = LatestBlock::kAbove,
                .chapter_pages = 2,
                .toc_pages = 3,
                .toc_paging = TocPaging::kSelect,
                .book_page = true,
                .title_outside = true};
  site.gzip = GzipMode::kAlways;
  // The match pattern takes each anchor whose text starts with a chapter number, and the filter
  // keeps either chapter paths or .html paths.
  const std::string shaped =
      collect_and_export(site, "<a href=\"[^\"]*\"[^>]*>第[0-9]+章[^<]*</a>",
                         "[0-9.:]+/chapter/[0-9]+/[0-9]+|[0-9a-z_/]+\\.html");
  // The two files must be byte for byte the same.
  EXPECT_TRUE(shaped == plain);
}

// The directory chosen with 输出目录… is where the next export goes.
TEST_F(WindowFlow, ExportGoesToTheDirectoryChosenInTheMenu) {
  SiteOptions site;
  site.chapter_count = 3;
  open(site);
  const std::string chosen = book_->directory() + "/书架";
  std::filesystem::create_directories(chosen);
  // The menu action opens a file dialog found by its object name; accepting it with the directory
  // set makes that folder the export target.
  window_->findChild<QAction*>(QStringLiteral("输出目录"))->trigger();
  auto* dialog = window_->findChild<QFileDialog*>(QStringLiteral("输出目录对话框"));
  ASSERT_NE(dialog, nullptr);
  dialog->setDirectory(QString::fromStdString(chosen));
  static_cast<QDialog*>(dialog)->accept();

  button("匹配按钮")->click();
  ASSERT_TRUE(wait_for_states("ttf"));
  button("采集按钮")->click();
  ASSERT_TRUE(wait_for_states("ttt"));
  window_->findChild<QAction*>(QStringLiteral("全选"))->trigger();
  button("输出TXT按钮")->click();
  QMessageBox* box = open_message_box();
  ASSERT_NE(box, nullptr);
  const std::string path = chosen + "/" + book_->site().book().title() + ".txt";
  EXPECT_EQ(box->text(), QStringLiteral("输出TXT完成！路径：") + QString::fromStdString(path));
  box->button(QMessageBox::Ok)->click();
  // The file appears in the chosen folder rather than in the book's directory.
  EXPECT_EQ(read_file(path), exported_text_of_rows({0, 1, 2}));
}

// Nothing ticked writes nothing; another book's file of the same title is
// kept and the book goes beside it, and the message says both.
TEST_F(WindowFlow, ExportNeverWritesNothingNorReplacesAnotherBook) {
  SiteOptions site;
  site.chapter_count = 3;
  open(site);
  button("匹配按钮")->click();
  ASSERT_TRUE(wait_for_states("ttf"));
  button("采集按钮")->click();
  ASSERT_TRUE(wait_for_states("ttt"));
  const std::string title = book_->site().book().title();
  const std::string plain = book_->directory() + "/" + title + ".txt";
  // A written file's message offers to open its folder.
  bool offers_folder = false;
  auto export_and_read_message = [&] {
    button("输出TXT按钮")->click();
    QMessageBox* box = open_message_box();
    if (box == nullptr) return QString();
    const QString text = box->text();
    offers_folder = box->findChild<QPushButton*>(QStringLiteral("打开所在文件夹")) != nullptr;
    box->button(QMessageBox::Ok)->click();
    QApplication::processEvents();
    return text;
  };

  // No row has been ticked yet, so the export reports that none is ticked, writes no file and
  // offers no folder button.
  EXPECT_TRUE(export_and_read_message().contains(QStringLiteral("没有勾选的章节")));
  EXPECT_FALSE(std::filesystem::exists(plain));
  EXPECT_FALSE(offers_folder);

  // A file of the book's title that belongs to another book now sits where the export would go.
  write_file(plain, "another book of the same title");
  window_->findChild<QAction*>(QStringLiteral("全选"))->trigger();
  // The export takes the next free name, with the number in full-width parentheses, and the
  // message names both files.
  const std::string numbered = book_->directory() + "/" + title + "（2）.txt";
  EXPECT_EQ(export_and_read_message(),
            QStringLiteral("输出TXT完成！路径：") + QString::fromStdString(numbered) +
                QStringLiteral("\n同名文件属于另一本书，已保留：") + QString::fromStdString(plain));
  EXPECT_TRUE(offers_folder);
  // The other book's file is left as it was.
  EXPECT_EQ(read_file(plain), "another book of the same title");
  EXPECT_EQ(read_file(numbered), exported_text_of_rows({0, 1, 2}));
}

TEST_F(WindowFlow, UpdateFromTheMenuFetchesOnlyWhatTheStoreLacks) {
  SiteOptions site;
  site.chapter_count = 40;
  open(site);
  attach_store();
  button("匹配按钮")->click();
  ASSERT_TRUE(wait_for_states("ttf"));
  QAction* update = window_->findChild<QAction*>(QStringLiteral("更新"));
  ASSERT_NE(update, nullptr);
  // The menu item's text must say that it collects only new chapters.
  EXPECT_EQ(update->text(), QStringLiteral("更新（只采集新章节）"));

  // An empty store: every chapter is fetched. Then none is.
  for (int round = 0; round < 2; ++round) {
    update->trigger();
    EXPECT_EQ(button_states(), "fff");
    ASSERT_TRUE(wait_for_states("ttt"));
    QProgressBar* progress = window_->findChild<QProgressBar*>(QStringLiteral("采集进度条"));
    EXPECT_EQ(progress->value(), 40);
    EXPECT_EQ(progress->maximum(), 40);
  }
  // Across both rounds the site saw exactly one request for each chapter.
  for (int chapter = 1; chapter <= 40; ++chapter) {
    EXPECT_EQ(book_->site().chapter_requests(chapter), 1) << chapter;
  }
  const std::string title =
      to_gbk(QString::fromStdString(book_->site().book().chapter_text(40).title));
  // Row 39 still begins with chapter 40's GBK title after the second round, so the rows are filled
  // without fetching again.
  EXPECT_EQ(program_->controls().row_text(ListView::kContentList, 39).find(title), 0u);
}

TEST_F(WindowFlow, ClosingTheWindowDuringACollectionEndsCleanly) {
  SiteOptions site;
  site.chapter_count = 600;
  ServerOptions server;
  server.latency_ms = 200;
  open(site, server);
  const std::string store = attach_store();
  // Index 0 is the largest thread count, so many transfers are in flight at the close.
  window_->findChild<QComboBox*>(QStringLiteral("线程数组合框"))->setCurrentIndex(0);  // 100
  button("匹配按钮")->click();
  ASSERT_TRUE(wait_for_states("ttf"));
  button("采集按钮")->click();
  // Waits until at least one chapter has finished before closing.
  ASSERT_TRUE(wait_until([&] { return program_->controls().progress().finished > 0; }));

  window_->close();
  QElapsedTimer clock;
  clock.start();
  // The clock covers shut_down and the count of rows, which must end within 30 s in all.
  program_->shut_down();
  // It really was cut short: the chapters still queued were never fetched.
  EXPECT_LT(book_->site().chapters_served(), 600);
  ControlModel& controls = program_->controls();
  size_t arrived = 0;
  for (int row = 0; row < controls.row_count(ListView::kContentList); ++row) {
    // A row counts as arrived when its text is not an empty chapter text.
    if (!is_empty_chapter_text(controls.row_text(ListView::kContentList, row))) ++arrived;
  }
  EXPECT_LT(clock.elapsed(), 30000);
  // Every chapter that arrived before the end is in the store.
  StoreStatus status;
  // The store is opened afresh, and it must hold exactly as many chapters for this catalogue as
  // the rows that arrived.
  const auto held = BookStore::open(store, &status)->held_chapters(book_->catalogue(), &status);
  EXPECT_EQ(held.size(), arrived);
  // The window and program are dropped here, before TearDown runs.
  window_.reset();
  program_.reset();
}

// Chapters the site never answers hold their transfers until the network
// time-out; closing the window must not wait for it.
TEST_F(WindowFlow, ClosingTheWindowWhileChaptersStallEndsWithoutWaitingForThem) {
  SiteOptions site;
  site.chapter_count = 40;
  site.failure_fraction = 0.25;
  // A quarter of 40 is 10 chapters that stall instead of answering.
  site.failure_modes = {ChapterFault::kStall};
  open(site);
  button("匹配按钮")->click();
  ASSERT_TRUE(wait_for_states("ttf"));
  button("采集按钮")->click();
  // 30 finished means every chapter that answers is done and only the 10 stalled ones remain.
  ASSERT_TRUE(wait_until([&] { return program_->controls().progress().finished == 30; }));

  QElapsedTimer clock;
  clock.start();
  window_->close();
  window_.reset();
  program_->shut_down();
  program_.reset();
  const qint64 elapsed = clock.elapsed();
  std::printf("close to exit with 10 chapters stalled: %lld ms\n", static_cast<long long>(elapsed));
  // From the close to the program's end must take under 5 s, far less than a network time-out.
  EXPECT_LT(elapsed, 5000);
}

}  // namespace
