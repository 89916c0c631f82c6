/*
 * Drives MainWindow through its widgets and through the ControlModel it shares, checking names,
 * layout, texts, enabling, menus, message boxes, progress, accessibility and responsiveness. A
 * test either changes a widget or writes the model as a worker would, then calls sync_from_model
 * so the window pulls the model's state into its widgets. Changes made in widgets reach the model
 * at once, without a sync. Widgets and actions are found by their object names. The fixture's
 * WindowActions callbacks only count calls, so a test sees how many workers a click would start.
 * Boxes, batches and held-back redraws that arrive over later event-loop turns are awaited with
 * wait_until.
 */
#include "window/main_window.h"

#include <gtest/gtest.h>

#include <QAbstractItemModel>
#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QGroupBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QTableView>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "app/control_model.h"
#include "app/export_directory.h"
#include "app/user_settings.h"
#include "window/chinese_dialogs.h"
#include "window/qt_wait.h"

namespace {

class MainWindowTest : public ::testing::Test {
 protected:
  // Each callback only counts its call, or reads and stores the export directory in a member, so a
  // test can tell how often a click would start work without any work running.
  MainWindowTest()
      : window_(controls_, empty_rows_,
                WindowActions{[this] { ++matches_; }, [this] { ++collects_; },
                              [this] { ++exports_; }, [this] { return export_directory_; },
                              [this](const std::string& chosen) { export_directory_ = chosen; },
                              [this] { ++epub_exports_; }, [this] { ++updates_; }}) {}

  // Looks the child up by object name anywhere below the window. A missing one fails the test with
  // its name but still returns null, so callers that go on must check for it.
  template <typename Widget>
  Widget* find(const char* name) {
    auto* widget = window_.findChild<Widget*>(QString::fromUtf8(name));
    EXPECT_NE(widget, nullptr) << name;
    return widget;
  }
  QPushButton* button(const char* name) { return find<QPushButton>(name); }
  QTableView* content_list() { return find<QTableView>("章节内容列表框"); }

  // Appends rows after any already there and numbers them from 1; with two rows present, the next
  // is numbered "3". It then syncs once so the view shows them all.
  void add_chapters(const std::vector<std::string>& texts) {
    for (const std::string& text : texts) {
      int row = controls_.row_count(ListView::kContentList);
      controls_.insert_row(ListView::kContentList, row, std::to_string(row + 1));
      controls_.set_row_text(ListView::kContentList, row, text);
    }
    window_.sync_from_model();
  }

  // The one message box open now, answered with OK; its title and text.
  std::pair<QString, QString> answer_message_box() {
    // Polls until exactly one message box exists and is visible. Syncing on each poll gives a box
    // asked for through the model, such as a worker's show_message, its chance to open.
    QMessageBox* box = nullptr;
    EXPECT_TRUE(wait_until([&] {
      window_.sync_from_model();
      auto boxes = window_.findChildren<QMessageBox*>();
      box = boxes.size() == 1 && boxes[0]->isVisible() ? boxes[0] : nullptr;
      return box != nullptr;
    }));
    // On a timeout the EXPECT above has already failed. Returning an empty pair makes the caller's
    // comparisons fail too, instead of touching a null box.
    if (box == nullptr) return {};
    std::pair<QString, QString> shown{box->windowTitle(), box->text()};
    // Processing events after the click lets whatever the window does once the box closes, such as
    // selecting the empty rows, happen before the caller checks.
    box->button(QMessageBox::Ok)->click();
    QApplication::processEvents();
    return shown;
  }

  // The model the window reads from and writes to; tests change it directly to play the part of a
  // worker.
  ControlModel controls_;
  // Handed to the window, which fills it with the rows that 检查 finds empty.
  std::vector<int> empty_rows_;
  int matches_ = 0;
  int collects_ = 0;
  int updates_ = 0;
  int exports_ = 0;
  // What the directory callbacks read and write; it starts at the system temporary directory.
  std::string export_directory_ = QDir::tempPath().toStdString();
  int epub_exports_ = 0;
  // Declared last, so the model, the row list and the counters its callbacks touch all exist
  // before it is built.
  MainWindow window_;
};

TEST_F(MainWindowTest, ControlsHaveTheirNamesPlacesAndTexts) {
  struct Expected {
    const char* name;
    const char* parent;
    QRect geometry;
    const char* text;
  };
  // Each geometry is relative to the parent named beside it. A null text means there is no text to
  // compare, as for the lists, the combo box and the progress bar.
  const Expected controls[] = {
      {"分组框1", "窗口", {8, 0, 600, 384}, "章节匹配"},
      {"标签1", "分组框1", {8, 16, 56, 24}, "目录地址："},
      {"目录地址",
       "分组框1",
       {64, 16, 400, 24},
       "https://book.mozhou.example/info/1012919215#Catalog"},
      {"匹配按钮", "分组框1", {472, 16, 120, 40}, "匹配"},
      {"标签2", "分组框1", {8, 48, 96, 24}, "正则表达式匹配：\r\n"},
      {"正则表达式匹配章节",
       "分组框1",
       {104, 48, 360, 24},
       "<a href=\"//read.mozhou.example/chapter/(.*?)//"},
      {"匹配数量输出", "分组框1", {472, 56, 120, 24}, ""},
      {"匹配列表框", "分组框1", {8, 80, 584, 296}, nullptr},
      {"分组框2", "窗口", {616, 0, 600, 384}, "采集区"},
      {"标签3", "分组框2", {8, 16, 104, 24}, "正则过滤章节地址：\r\n"},
      {"过滤章节表达式",
       "分组框2",
       {112, 16, 312, 24},
       "read.mozhou.example/chapter/[0-9a-zA-Z_-]+/[0-9a-zA-Z_-]+"},
      {"采集按钮", "分组框2", {432, 16, 72, 40}, "采集"},
      {"输出TXT按钮", "分组框2", {512, 16, 80, 40}, "输出TXT"},
      {"标签4", "分组框2", {8, 40, 48, 16}, "线程数："},
      {"线程数组合框", "分组框2", {56, 40, 80, 20}, nullptr},
      {"采集进度条", "分组框2", {144, 40, 280, 20}, nullptr},
      {"章节内容列表框", "分组框2", {8, 64, 584, 312}, nullptr},
  };
  for (const Expected& c : controls) {
    QWidget* widget = find<QWidget>(c.name);
    // find has already failed the test for a missing control; skipping avoids dereferencing null.
    if (widget == nullptr) continue;
    EXPECT_EQ(widget->parentWidget()->objectName(), QString::fromUtf8(c.parent)) << c.name;
    EXPECT_EQ(widget->geometry(), c.geometry) << c.name;
    if (c.text == nullptr) continue;
    QString text;
    // At most one of these casts succeeds, so the text comes from the property that this kind of
    // control shows: a group's title, or the text of a label, edit or button.
    if (auto* group = qobject_cast<QGroupBox*>(widget)) text = group->title();
    if (auto* label = qobject_cast<QLabel*>(widget)) text = label->text();
    if (auto* edit = qobject_cast<QLineEdit*>(widget)) text = edit->text();
    if (auto* push = qobject_cast<QPushButton*>(widget)) text = push->text();
    EXPECT_EQ(text, QString::fromUtf8(c.text)) << c.name;
  }
}

TEST_F(MainWindowTest, StartsWithTheCaptionThreadCountAndOnlyMatchEnabled) {
  // The caption ends in sixteen spaces.
  EXPECT_EQ(window_.windowTitle(), QStringLiteral("墨舟中文网小说采集器V1.0") + QString(16, u' '));
  QComboBox* counts = find<QComboBox>("线程数组合框");
  ASSERT_NE(counts, nullptr);
  EXPECT_FALSE(counts->isEditable());
  QStringList items;
  for (int i = 0; i < counts->count(); ++i) items << counts->itemText(i);
  EXPECT_EQ(items.join(u','), QStringLiteral("100,200,300,400,500,600,700,800,900,1000"));
  EXPECT_EQ(counts->currentText(), QStringLiteral("500"));
  // The model holds the default thread count without any user change, so the window writes its
  // first choice into the model.
  EXPECT_EQ(controls_.thread_count_text(), "500");

  EXPECT_TRUE(button("匹配按钮")->isEnabled());
  EXPECT_FALSE(button("采集按钮")->isEnabled());
  EXPECT_FALSE(button("输出TXT按钮")->isEnabled());
}

TEST_F(MainWindowTest, ListViewsHaveTheirColumnsAndOnlyTheChapterListHasCheckBoxes) {
  // The match list gets its row straight in the model; the sync inside add_chapters brings both
  // lists up to date.
  controls_.insert_row(ListView::kMatchList, 0, "1");
  add_chapters({"text\r\n"});
  struct Expected {
    const char* name;
    const char* header1;
    bool checkable;
  };
  for (Expected e : {Expected{"匹配列表框", "匹配的章节地址", false},
                     Expected{"章节内容列表框", "章节内容", true}}) {
    QTableView* view = find<QTableView>(e.name);
    QAbstractItemModel* model = view->model();
    EXPECT_EQ(model->columnCount(), 2) << e.name;
    EXPECT_EQ(model->headerData(0, Qt::Horizontal).toString(), QStringLiteral("序号")) << e.name;
    EXPECT_EQ(model->headerData(1, Qt::Horizontal).toString(), QString::fromUtf8(e.header1));
    EXPECT_EQ(view->columnWidth(0), 50) << e.name;
    EXPECT_EQ(view->columnWidth(1), 500) << e.name;
    EXPECT_EQ(view->selectionMode(), QAbstractItemView::SingleSelection) << e.name;
    EXPECT_EQ(view->selectionBehavior(), QAbstractItemView::SelectRows) << e.name;
    EXPECT_TRUE(view->showGrid()) << e.name;
    EXPECT_EQ(model->rowCount(), 1) << e.name;
    // Only the chapter list's number cell is user-checkable, which is what 全选 and 反选 act on.
    EXPECT_EQ(bool(model->flags(model->index(0, 0)) & Qt::ItemIsUserCheckable), e.checkable)
        << e.name;
    EXPECT_EQ(model->data(model->index(0, 0)).toString(), QStringLiteral("1")) << e.name;
  }
}

TEST_F(MainWindowTest, ClickHandlersDisableButtonsSoADoubleClickStartsOneWorker) {
  button("匹配按钮")->click();
  // The second click reaches a button that the first click disabled, so the count stays at one.
  button("匹配按钮")->click();
  EXPECT_EQ(matches_, 1);
  for (const char* name : {"匹配按钮", "采集按钮", "输出TXT按钮"}) {
    EXPECT_FALSE(button(name)->isEnabled()) << name;
  }
  // The disabled state is written back to the model too, so the worker and the window agree on it.
  EXPECT_FALSE(controls_.button_enabled(Button::kMatch));

  // The worker gives the buttons back through the model.
  controls_.set_button_enabled(Button::kMatch, true);
  // Enabling 匹配按钮 and 采集按钮 together stands for a Match that found chapters.
  controls_.set_button_enabled(Button::kCollect, true);
  window_.sync_from_model();
  button("采集按钮")->click();
  button("采集按钮")->click();
  EXPECT_EQ(collects_, 1);
  EXPECT_FALSE(button("匹配按钮")->isEnabled());
  // The menu's update is a collection too: only while 采集 could start.
  find<QAction>("更新")->trigger();
  // With 采集按钮 disabled by the running collection, 更新 does nothing.
  EXPECT_EQ(updates_, 0);
  controls_.set_button_enabled(Button::kMatch, true);
  controls_.set_button_enabled(Button::kCollect, true);
  window_.sync_from_model();
  find<QAction>("更新")->trigger();
  find<QAction>("更新")->trigger();
  // The second trigger finds the collection started by the first, so only one update starts.
  EXPECT_EQ(updates_, 1);
  EXPECT_FALSE(button("采集按钮")->isEnabled());

  controls_.set_button_enabled(Button::kMatch, true);
  controls_.set_button_enabled(Button::kExport, true);
  window_.sync_from_model();
  button("输出TXT按钮")->click();
  button("输出TXT按钮")->click();
  EXPECT_EQ(exports_, 1);
  // An export leaves 匹配按钮 enabled, unlike a Match or a collection, which both disable it.
  EXPECT_TRUE(button("匹配按钮")->isEnabled());
  EXPECT_FALSE(button("输出TXT按钮")->isEnabled());

  // 输出EPUB shares the export's button: not while an export runs.
  find<QAction>("输出EPUB")->trigger();
  // 输出TXT按钮 is still disabled by the running export, so 输出EPUB does nothing.
  EXPECT_EQ(epub_exports_, 0);
  controls_.set_button_enabled(Button::kExport, true);
  window_.sync_from_model();
  find<QAction>("输出EPUB")->trigger();
  find<QAction>("输出EPUB")->trigger();
  EXPECT_EQ(epub_exports_, 1);
  EXPECT_FALSE(button("输出TXT按钮")->isEnabled());
}

TEST_F(MainWindowTest, EditsAndTheThreadChoiceReachTheModelAsGbk) {
  find<QLineEdit>("目录地址")->setText(QStringLiteral("http://127.0.0.1:1/info/墨"));
  // Index 9 is the tenth item, "1000".
  find<QComboBox>("线程数组合框")->setCurrentIndex(9);
  // The model keeps edit text as GBK bytes, so the last character arrives as the two bytes
  // expected here rather than in UTF-8.
  EXPECT_EQ(controls_.edit_text(EditBox::kCatalogueAddress), "http://127.0.0.1:1/info/\xc4\xab");
  EXPECT_EQ(controls_.thread_count_text(), "1000");
}

TEST_F(MainWindowTest, MenuHasItsCommandsAndTheyTickAndInvert) {
  QMenu* menu = find<QMenu>("菜单");
  ASSERT_NE(menu, nullptr);
  QStringList items;
  for (QAction* action : menu->actions()) {
    if (!action->isSeparator()) items << action->text();
  }
  EXPECT_EQ(
      items.join(u','),
      QStringLiteral(
          "全选,反选,检查,更新（只采集新章节）,重新采集空章节,输出EPUB,输出目录…,站点规则…,设置…"));

  add_chapters({"a\r\n", "b\r\n", "c\r\n"});
  // Row 1 is ticked in the model before 反选, so inverting leaves rows 0 and 2 ticked and row 1
  // clear.
  controls_.set_row_checked(1, true);
  window_.sync_from_model();
  find<QAction>("反选")->trigger();
  QAbstractItemModel* model = content_list()->model();
  auto ticked = [&](int row) {
    return model->data(model->index(row, 0), Qt::CheckStateRole).toInt() == Qt::Checked;
  };
  EXPECT_TRUE(ticked(0));
  EXPECT_FALSE(ticked(1));
  EXPECT_TRUE(ticked(2));
  find<QAction>("全选")->trigger();
  EXPECT_TRUE(ticked(0) && ticked(1) && ticked(2));
  // 全选 writes its ticks back to the model as well as to the view.
  EXPECT_TRUE(controls_.row_checked(1));

  // A tick the user sets in the view is what the export reads.
  model->setData(model->index(2, 0), Qt::Unchecked, Qt::CheckStateRole);
  EXPECT_FALSE(controls_.row_checked(2));
}

TEST_F(MainWindowTest, CheckReportsEmptyChaptersAndSelectsTheFirstAfterTheBoxCloses) {
  // Row 2 is blank and row 5 holds only CR LF; both count as empty, which gives two.
  add_chapters({"a\r\n", "b\r\n", "", "c\r\n", "d\r\n", "\r\n"});
  find<QAction>("检查")->trigger();
  // Nothing is selected while the box is still open; the selection is made only once the box is
  // answered.
  EXPECT_EQ(content_list()->selectionModel()->selectedRows().size(), 0);
  auto [title, text] = answer_message_box();
  EXPECT_EQ(title, QStringLiteral("找到空章节"));
  EXPECT_EQ(text, QStringLiteral("找到2个空章节！"));
  EXPECT_EQ(empty_rows_, (std::vector<int>{2, 5}));
  QModelIndexList selected = content_list()->selectionModel()->selectedRows();
  // Sorted because the selection model gives no fixed order.
  std::sort(selected.begin(), selected.end());
  ASSERT_EQ(selected.size(), 2);
  EXPECT_EQ(selected[0].row(), 2);
  EXPECT_EQ(selected[1].row(), 5);
  EXPECT_EQ(content_list()->currentIndex().row(), 2);
}

// During a collection a row whose job has not ended is on its way, not
// empty; the box names the first reasons.
TEST_F(MainWindowTest, CheckDuringACollectionCountsOnlyChaptersThatCameBackEmpty) {
  // Row 0 arrived, row 2 came back with HTTP 404, and rows 1 and 3 have no report yet. With the
  // collection under way, only row 2 counts as empty.
  add_chapters({"a\r\n", "", "\r\n", ""});
  controls_.set_row_report(0, {FetchOutcome::kArrived, 200});
  controls_.set_row_report(2, {FetchOutcome::kHttpStatus, 404});
  controls_.collect_started(4);
  window_.sync_from_model();
  find<QAction>("检查")->trigger();
  // The box is already open right after the trigger, so its details can be read before
  // answer_message_box closes it.
  QMessageBox* box = window_.findChild<QMessageBox*>();
  ASSERT_NE(box, nullptr);
  // Reasons name chapters counting from 1, so row 2 is 第3章.
  EXPECT_EQ(box->informativeText(), QStringLiteral("第3章：HTTP 404"));
  EXPECT_EQ(answer_message_box().second, QStringLiteral("找到1个空章节！"));
  EXPECT_EQ(empty_rows_, (std::vector<int>{2}));
}

// Scrolled to the first empty row, far down a long list.
TEST_F(MainWindowTest, CheckScrollsToTheFirstEmptyRow) {
  // Row 250 of 300 is empty, far below what the view shows at first. Showing the window gives the
  // view a real viewport to scroll.
  std::vector<std::string> texts(300, "text\r\n");
  texts[250] = "\r\n";
  add_chapters(texts);
  window_.show();
  find<QAction>("检查")->trigger();
  answer_message_box();
  const QRect shown = content_list()->visualRect(content_list()->model()->index(250, 1));
  EXPECT_TRUE(content_list()->viewport()->rect().intersects(shown));
  window_.close();
}

TEST_F(MainWindowTest, StatusColumnShowsReasonsOnlyWhileSomeRowIsEmpty) {
  add_chapters({"a\r\n", "\r\n"});
  QAbstractItemModel* model = content_list()->model();
  // Row 1 is empty but has no report yet, so there is no reason to show and no third column.
  EXPECT_EQ(model->columnCount(), 2);
  controls_.set_row_report(1, {FetchOutcome::kRefused, 0});
  window_.sync_from_model();
  ASSERT_EQ(model->columnCount(), 3);
  EXPECT_EQ(model->headerData(2, Qt::Horizontal).toString(), QStringLiteral("状态"));
  EXPECT_EQ(model->data(model->index(1, 2)).toString(), QStringLiteral("连接被拒绝"));
  EXPECT_EQ(model->data(model->index(0, 2)).toString(), QString());
  // The reasons' column takes its room from the text column.
  EXPECT_GT(content_list()->columnWidth(2), 0);
  // The two columns together keep the 500 pixels the text column had alone.
  EXPECT_EQ(content_list()->columnWidth(1) + content_list()->columnWidth(2), 500);
  EXPECT_EQ(find<QTableView>("匹配列表框")->model()->columnCount(), 2);

  controls_.set_row_text(ListView::kContentList, 1, "b\r\n");  // fetched again
  window_.sync_from_model();
  // With no empty row left, the column goes away and the text column gets its full width back.
  EXPECT_EQ(model->columnCount(), 2);
  EXPECT_EQ(content_list()->columnWidth(1), 500);
}

// A popup command that cannot act now is disabled and says why.
TEST_F(MainWindowTest, MenuCommandsThatCannotActSayWhy) {
  struct Case {
    const char* name;
    const char* buttons;  // 匹配按钮, 采集按钮, 输出TXT按钮 enabled: "ttf"
    const char* address;
    bool update;
    bool epub;
  };
  const Case cases[] = {
      {"first start", "tff", "http://127.0.0.1:1/info/1", true, false},
      {"first start, no address", "tff", "", false, false},
      {"collecting", "fff", "http://127.0.0.1:1/info/1", false, false},
      {"collected", "ttt", "http://127.0.0.1:1/info/1", true, true},
      {"exporting", "ttf", "", true, false},
  };
  QAction* update = find<QAction>("更新");
  QAction* epub = find<QAction>("输出EPUB");
  // QMenu shows action tooltips only when this is on, so without it the reasons below would never
  // appear.
  EXPECT_TRUE(find<QMenu>("菜单")->toolTipsVisible());
  for (const Case& c : cases) {
    // Button(i) takes the letters in order: match, collect, export.
    for (int i = 0; i < 3; ++i) controls_.set_button_enabled(Button(i), c.buttons[i] == 't');
    find<QLineEdit>("目录地址")->setText(QString::fromUtf8(c.address));
    window_.sync_from_model();
    // In these cases 更新 is enabled when 采集按钮 is, or when 匹配按钮 is and the address box holds text;
    // 输出EPUB follows 输出TXT按钮.
    EXPECT_EQ(update->isEnabled(), c.update) << c.name;
    EXPECT_EQ(epub->isEnabled(), c.epub) << c.name;
    // An enabled command's tooltip is just its text. A disabled one's tooltip differs because it
    // gives the reason.
    for (QAction* action : {update, epub, find<QAction>("重新采集空章节")}) {
      EXPECT_EQ(action->toolTip() == action->text(), action->isEnabled())
          << c.name << ": " << action->objectName().toStdString() << " "
          << action->toolTip().toStdString();
    }
  }
}

// 更新 before any Match matches the address in the box, then updates once
// the Match found chapters.
TEST_F(MainWindowTest, UpdateBeforeAMatchMatchesFirst) {
  // The first pass plays a Match that found nothing, the second a Match that found chapters. The
  // update count carries over between passes, so it ends at 0 and then 1.
  for (bool found : {false, true}) {
    controls_.set_button_enabled(Button::kMatch, true);
    controls_.set_button_enabled(Button::kCollect, false);
    window_.sync_from_model();
    const int matches = matches_;
    // With 采集按钮 disabled, 更新 starts a Match instead of an update.
    find<QAction>("更新")->trigger();
    EXPECT_EQ(matches_, matches + 1);
    EXPECT_EQ(updates_, 0);
    controls_.set_button_enabled(Button::kMatch, true);
    controls_.set_button_enabled(Button::kCollect, found);
    // The sync that sees the Match's result starts the held-back update only if 采集按钮 came back
    // enabled.
    window_.sync_from_model();
    EXPECT_EQ(updates_, found ? 1 : 0) << found;
  }
}

TEST_F(MainWindowTest, ReturnInTheAddressBoxPressesMatch) {
  QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
  // Return in the address box starts a Match, just as a click on 匹配按钮 does.
  QApplication::sendEvent(find<QLineEdit>("目录地址"), &enter);
  EXPECT_EQ(matches_, 1);
  QApplication::sendEvent(find<QLineEdit>("目录地址"), &enter);
  EXPECT_EQ(matches_, 1) << "匹配按钮 is disabled while the Match runs";
}

TEST_F(MainWindowTest, TheListScrollsWithTheSelection) {
  add_chapters(std::vector<std::string>(300, "text\r\n"));
  window_.show();
  QTableView* list = content_list();
  list->setFocus();
  list->setCurrentIndex(list->model()->index(0, 1));
  // Ctrl+End moves to the last of the 300 rows, which starts out of view.
  QKeyEvent end(QEvent::KeyPress, Qt::Key_End, Qt::ControlModifier);
  QApplication::sendEvent(list, &end);
  EXPECT_EQ(list->currentIndex().row(), 299);
  EXPECT_TRUE(list->viewport()->rect().intersects(list->visualRect(list->currentIndex())));
  window_.close();
}

// What the window held comes back at the next start; with the settings
// cleared the defaults show again.
TEST_F(MainWindowTest, RememberedInputComesBackAndClearedSettingsGiveTheDefaults) {
  find<QLineEdit>("目录地址")->setText(QStringLiteral("http://127.0.0.1:1/info/墨"));
  find<QLineEdit>("正则表达式匹配章节")->setText(QStringLiteral("<a (.*?)>"));
  find<QLineEdit>("过滤章节表达式")->setText(QStringLiteral("chapter/[0-9]+"));
  find<QComboBox>("线程数组合框")->setCurrentIndex(1);
  // Stores the window's current input in the user settings; each fresh window below reads it back.
  save_remembered_input(window_.current_input());

  for (bool cleared : {false, true}) {
    // Settings are cleared only on the second pass, so the first pass reads what was just saved.
    if (cleared) user_settings().clear();
    ControlModel controls;
    std::vector<int> empty_rows;
    // A fresh model and a window with no callbacks, as at the next start.
    MainWindow next(controls, empty_rows, WindowActions{});
    // When nothing is loaded, the window keeps the defaults it was built with.
    if (const std::optional<RememberedInput> input = load_remembered_input()) {
      next.restore_input(*input);
    }
    EXPECT_EQ(next.findChild<QLineEdit*>(QStringLiteral("目录地址"))->text(),
              cleared ? QStringLiteral("https://book.mozhou.example/info/1012919215#Catalog")
                      : QStringLiteral("http://127.0.0.1:1/info/墨"));
    EXPECT_EQ(controls.edit_text(EditBox::kMatchPattern),
              cleared ? "<a href=\"//read.mozhou.example/chapter/(.*?)//" : "<a (.*?)>");
    EXPECT_EQ(
        controls.edit_text(EditBox::kFilterPattern),
        cleared ? "read.mozhou.example/chapter/[0-9a-zA-Z_-]+/[0-9a-zA-Z_-]+" : "chapter/[0-9]+");
    // Index 1 chose "200"; the default is "500".
    EXPECT_EQ(controls.thread_count_text(), cleared ? "500" : "200");
  }
}

// Shown, the window has its design size; made larger, the groups share the
// space and the lists take it; made as small as it goes, every control still
// shows whole inside its group and the window.
TEST_F(MainWindowTest, ResizedWindowKeepsEveryControlVisibleAndTheListsGrow) {
  const char* const names[] = {"分组框1",      "标签1",          "目录地址",
                               "匹配按钮",     "标签2",          "正则表达式匹配章节",
                               "匹配数量输出", "匹配列表框",     "分组框2",
                               "标签3",        "过滤章节表达式", "采集按钮",
                               "输出TXT按钮",  "标签4",          "线程数组合框",
                               "采集进度条",   "章节内容列表框"};
  window_.show();
  // The design size, before any resize.
  EXPECT_EQ(window_.size(), QSize(1219, 395));
  struct Case {
    QSize asked;
    bool larger;
  };
  // 1400×900 is larger than the design size. 100×100 is below the minimum, so the window ends at
  // its minimum size instead.
  for (const Case c : {Case{QSize(1400, 900), true}, Case{QSize(100, 100), false}}) {
    window_.resize(c.asked);
    // Waits because the resize may take effect only after the event loop has run.
    ASSERT_TRUE(
        wait_until([&] { return window_.size() == c.asked.expandedTo(window_.minimumSize()); }));
    QApplication::processEvents();
    for (const char* name : names) {
      QWidget* control = find<QWidget>(name);
      const QRect in_window(control->mapTo(&window_, QPoint(0, 0)), control->size());
      EXPECT_TRUE(window_.rect().contains(in_window)) << name << " " << c.asked.width();
      EXPECT_TRUE(control->parentWidget()->rect().contains(control->geometry())) << name;
      EXPECT_GE(control->width(), 40) << name;
    }
    const int width1 = find<QWidget>("分组框1")->width();
    // The groups split the width evenly, give or take a pixel for an odd remainder.
    EXPECT_NEAR(width1, find<QWidget>("分组框2")->width(), 1);
    for (const char* list : {"匹配列表框", "章节内容列表框"}) {
      QTableView* view = find<QTableView>(list);
      // The thresholds are the design width and height of 匹配列表框 and the text column's design
      // width, so a list passes them only in the larger case.
      EXPECT_EQ(view->width() > 584, c.larger) << list;
      EXPECT_EQ(view->height() > 296, c.larger) << list;
      EXPECT_EQ(view->columnWidth(1) > 500, c.larger) << list;
    }
  }
  window_.close();
}

TEST(ChineseDialogs, StandardButtonsSpeakChinese) {
  // Loads Chinese translations of Qt's own strings, which the standard buttons take their texts
  // from.
  ASSERT_TRUE(install_chinese_qt_translations());
  QDialogButtonBox buttons(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
  EXPECT_EQ(buttons.button(QDialogButtonBox::Ok)->text(), QStringLiteral("确定"));
  EXPECT_EQ(buttons.button(QDialogButtonBox::Cancel)->text(), QStringLiteral("取消"));
}

TEST_F(MainWindowTest, CheckOnAFullListReportsZeroAndSelectsNothing) {
  add_chapters({"a\r\n"});
  find<QAction>("检查")->trigger();
  EXPECT_EQ(answer_message_box().second, QStringLiteral("找到0个空章节！"));
  EXPECT_EQ(content_list()->selectionModel()->selectedRows().size(), 0);
}

TEST_F(MainWindowTest, WorkerMessageBoxIsShownAndItsAnswerReleasesTheWorker) {
  // show_message called from another thread waits until its box is answered; the future becoming
  // ready shows that the answer released it.
  auto worker = std::async(std::launch::async, [this] {
    controls_.show_message("\xcf\xb5\xcd\xb3\xcc\xe1\xca\xbe", "done");  // 系统提示 in GBK
  });
  auto [title, text] = answer_message_box();
  EXPECT_EQ(title, QStringLiteral("系统提示"));
  EXPECT_EQ(text, QStringLiteral("done"));
  // A timeout here means the answer never reached the waiting worker.
  EXPECT_EQ(worker.wait_for(std::chrono::seconds(10)), std::future_status::ready);
}

TEST_F(MainWindowTest, ProgressBarShowsChaptersFinishedAndEmpty) {
  // Four chapters, two of them finished and one of those empty: value 2 of 4, with the empty count
  // in the text.
  controls_.collect_started(4);
  controls_.chapter_finished(0, false);
  controls_.chapter_finished(1, true);
  window_.sync_from_model();
  QProgressBar* bar = find<QProgressBar>("采集进度条");
  EXPECT_EQ(bar->maximum(), 4);
  EXPECT_EQ(bar->value(), 2);
  EXPECT_TRUE(bar->text().contains(QStringLiteral("空 1"))) << bar->text().toStdString();

  // While the collection runs the bar is redrawn a few times a second: a
  // figure held back shows later without a further change, and the end of
  // the collection shows at once.
  controls_.chapter_finished(2, false);
  window_.sync_from_model();
  // The new value may be held back by the redraw pace; resyncing on each poll lets it show later.
  EXPECT_TRUE(wait_until([&] {
    window_.sync_from_model();
    return bar->value() == 3;
  }));
  controls_.chapter_finished(3, true);
  // collect_finished makes the final figure show on the very next sync.
  controls_.collect_finished();
  window_.sync_from_model();
  EXPECT_EQ(bar->value(), 4);
  EXPECT_TRUE(bar->text().contains(QStringLiteral("空 2"))) << bar->text().toStdString();
  // The bar's accessible description repeats its text, so a screen reader can read the count.
  EXPECT_EQ(QAccessible::queryAccessibleInterface(bar)->text(QAccessible::Description),
            bar->text());
}

// What a screen reader announces for each control: the edit boxes and the
// thread choice by their label, not by the group box around them. On this
// platform a combo box's name is its current item, and its label reaches the
// reader through the label relation alone.
TEST_F(MainWindowTest, ControlsAreAnnouncedByTheirLabelsAndCaptions) {
  struct Expected {
    const char* object;
    const char* name;   // nullptr: the platform's own
    const char* label;  // the label related to it, or nullptr
  };
  const Expected controls[] = {
      {"目录地址", "目录地址", "标签1"},
      {"正则表达式匹配章节", "正则表达式匹配", "标签2"},
      {"过滤章节表达式", "正则过滤章节地址", "标签3"},
      {"线程数组合框", nullptr, "标签4"},
      {"匹配按钮", "匹配", nullptr},
      {"采集按钮", "采集", nullptr},
      {"输出TXT按钮", "输出TXT", nullptr},
      {"采集进度条", "采集进度", nullptr},
  };
  // Checks the accessible name where one is given, then that the expected label is among the label
  // relations.
  for (const Expected& c : controls) {
    QWidget* widget = find<QWidget>(c.object);
    QAccessibleInterface* control = QAccessible::queryAccessibleInterface(widget);
    ASSERT_NE(control, nullptr) << c.object;
    if (c.name != nullptr) {
      EXPECT_EQ(control->text(QAccessible::Name), QString::fromUtf8(c.name)) << c.object;
    }
    if (c.label == nullptr) continue;
    QStringList labels;  // the group box around it counts as one as well
    for (const auto& [label, relation] : control->relations(QAccessible::Label)) {
      labels << label->object()->objectName();
    }
    EXPECT_TRUE(labels.contains(QString::fromUtf8(c.label))) << c.object;
  }
}

TEST_F(MainWindowTest, ChosenExportDirectoryIsHandedOverAndKeptForLaterRuns) {
  const QString chosen = QDir::currentPath();
  find<QAction>("输出目录")->trigger();
  QFileDialog* dialog = find<QFileDialog>("输出目录对话框");
  ASSERT_NE(dialog, nullptr);
  // The dialog opens at the directory the window got from its callback.
  EXPECT_EQ(dialog->directory().absolutePath(), QString::fromStdString(export_directory_));
  dialog->setDirectory(chosen);
  static_cast<QDialog*>(dialog)->accept();  // as the dialog's own button does
  EXPECT_EQ(export_directory_, chosen.toStdString());
  // The choice is also saved in the settings, for later runs.
  EXPECT_EQ(saved_export_directory(), chosen.toStdString());
}

// A list longer than one batch goes in over several turns of the event loop,
// each bounded, and ends whole and in order.
TEST_F(MainWindowTest, ALongListFillsOverSeveralBoundedTurns) {
  // Two full batches plus seven rows, so the list fills over three turns: one batch, another
  // batch, then seven rows.
  const int rows = static_cast<int>(2 * kRowsPerBatch + 7);
  for (int row = 0; row < rows; ++row) {
    controls_.insert_row(ListView::kMatchList, row, std::to_string(row + 1));
    controls_.set_row_text(ListView::kMatchList, row, "link " + std::to_string(row + 1));
  }
  window_.sync_from_model();
  QAbstractItemModel* model = find<QTableView>("匹配列表框")->model();
  // Right after the first sync, only the first batch is in the view.
  EXPECT_EQ(model->rowCount(), static_cast<int>(kRowsPerBatch));
  ASSERT_TRUE(wait_until([&] { return model->rowCount() == rows; }));
  // Checks the first row, the first row of the second batch and the last row, each with its
  // 1-based number and its text.
  for (int row : {0, static_cast<int>(kRowsPerBatch), rows - 1}) {
    EXPECT_EQ(model->data(model->index(row, 0)).toString(), QString::number(row + 1));
    EXPECT_EQ(model->data(model->index(row, 1)).toString(), QStringLiteral("link %1").arg(row + 1));
  }
}

// A thousand threads write rows while the event loop runs: a 10 ms probe
// timer keeps firing (the window's batches never hold the loop up for long),
// every row arrives, and closing the window releases a waiting worker.
TEST_F(MainWindowTest, StaysResponsiveWhileAThousandThreadsWriteRows) {
  // 3000 rows shared by 1000 writers, about three rows each.
  constexpr int kRows = 3000;
  constexpr int kWriters = 1000;
  for (int row = 0; row < kRows; ++row) {
    controls_.insert_row(ListView::kContentList, row, std::to_string(row + 1));
  }
  // The first paint loads fonts; that one-time cost is not what is measured.
  window_.show();
  window_.sync_from_model();
  QApplication::processEvents();
  const std::string text = std::string(6000, 'x') + "\r\n";
  std::atomic<int> next_row{0};
  // Writers start from a thread of their own and pace their rows, so the
  // writing overlaps the event loop below instead of ending before it starts.
  std::thread spawner([&] {
    std::vector<std::thread> writers;
    for (int w = 0; w < kWriters; ++w) {
      writers.emplace_back([&] {
        // The atomic increment hands each row to exactly one writer; a writer stops once it draws
        // an index past the last row.
        for (int row = next_row++; row < kRows; row = next_row++) {
          std::this_thread::sleep_for(std::chrono::milliseconds(2));
          controls_.set_row_text(ListView::kContentList, row, text);
          // Each finished row raises the progress count that the wait below compares with 3000.
          controls_.chapter_finished(row, false);
        }
      });
    }
    for (std::thread& writer : writers) writer.join();
  });

  QElapsedTimer clock;
  clock.start();
  qint64 last_tick = clock.elapsed();
  qint64 longest_gap = 0;
  QTimer probe;
  QObject::connect(&probe, &QTimer::timeout, [&] {
    // Each tick records how long it waited since the last one; the largest gap is the longest time
    // the event loop was busy elsewhere.
    longest_gap = std::max(longest_gap, clock.elapsed() - last_tick);
    last_tick = clock.elapsed();
  });
  probe.start(10);
  // Waits until the last row shows its text and every chapter is counted as finished, so the probe
  // ran for the whole of the writing.
  EXPECT_TRUE(wait_until([&] {
    return content_list()->model()->data(content_list()->model()->index(kRows - 1, 1)).isValid() &&
           controls_.progress().finished == kRows &&
           content_list()
               ->model()
               ->data(content_list()->model()->index(kRows - 1, 1))
               .toString()
               .startsWith(u"xxx");
  }));
  probe.stop();
  // Every row has been counted, so the writers are done or finishing and the join returns.
  spawner.join();
  // Generous, for a shared and loaded machine, where the probe alone misses
  // its turn by up to 150 ms; a loop that converted every row again on each
  // batch, or waited for a lock a preempted writer holds, stalls for seconds.
  RecordProperty("longest_event_loop_gap_ms", static_cast<int>(longest_gap));
  EXPECT_LT(longest_gap, 500);

  // This show_message waits for an answer that never comes; closing the window has to release it.
  auto waiting = std::async(std::launch::async, [this] { controls_.show_message("t", "x"); });
  window_.close();
  EXPECT_EQ(waiting.wait_for(std::chrono::seconds(10)), std::future_status::ready);
}

TEST_F(MainWindowTest, AnEmptyChapterSaysWhyInItsTooltip) {
  // Rows 1 to 3 are all empty; only rows with a report get a reason.
  add_chapters({"a\r\n", "\r\n", "\r\n", "\r\n"});
  controls_.set_row_report(0, {FetchOutcome::kArrived, 200});
  controls_.set_row_report(1, {FetchOutcome::kHttpStatus, 404});
  controls_.set_row_report(2, {FetchOutcome::kRefused, 0});
  window_.sync_from_model();
  QAbstractItemModel* model = content_list()->model();
  auto tooltip = [&](int row, int column) {
    return model->data(model->index(row, column), Qt::ToolTipRole);
  };
  EXPECT_FALSE(tooltip(0, 1).isValid()) << "a chapter that arrived has none";
  EXPECT_EQ(tooltip(1, 1).toString(), QStringLiteral("HTTP 404"));
  // The reason shows over the number column as well as over the text.
  EXPECT_EQ(tooltip(1, 0).toString(), QStringLiteral("HTTP 404"));
  EXPECT_EQ(tooltip(2, 1).toString(), QStringLiteral("连接被拒绝"));
  EXPECT_FALSE(tooltip(3, 1).isValid()) << "no job has reported on it";
}

TEST_F(MainWindowTest, APatternThatCannotBeUsedShowsASystemMessageBox) {
  // The failure names the match pattern and position 16. The box phrases it with the control's
  // label and the character number.
  controls_.pattern_failed(
      PatternFailure{EditBox::kMatchPattern, true, "missing closing parenthesis", 16, 0});
  auto [title, text] = answer_message_box();
  EXPECT_EQ(title, QStringLiteral("系统提示"));
  EXPECT_EQ(text,
            QStringLiteral("正则表达式匹配章节有误：missing closing parenthesis（第16个字符）"));
}

}  // namespace
