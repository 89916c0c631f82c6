#include "window/main_window.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QCursor>
#include <QDesktopServices>
#include <QFileDialog>
#include <QFileInfo>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QStringList>
#include <QStyle>
#include <QStyleFactory>
#include <QTableView>
#include <QTimer>
#include <QUrl>
#include <algorithm>
#include <utility>

#include "app/export_directory.h"
#include "app/gbk_qt.h"
#include "app/list_commands.h"
#include "app/window_defaults.h"
#include "scrape/collect_driver.h"
#include "window/anchor_layout.h"
#include "window/pace_settings_dialog.h"
#include "window/rows_table_model.h"
#include "window/site_rule_dialog.h"

namespace {

// Often enough that rows appear as they arrive, rarely enough that a
// collection of thousands of chapters costs the GUI thread little.
constexpr int kSyncIntervalMs = 50;
// How many empty chapters 检查's message names with their reasons.
constexpr size_t kReasonsNamed = 5;
constexpr int kStatusColumnWidth = 160;
// Both lists are drawn 584 pixels wide with a text column of 500; the text
// column takes what its list grows by.
constexpr int kListDesignWidth = 584;
constexpr int kTextColumnWidth = 500;
constexpr int kNarrowestTextColumn = 200;

// The window's size at the first start: the client area that a 1225 x 421
// outer window with thin borders leaves. Every control is drawn for it.
constexpr QSize kDesignSize(1219, 395);
constexpr QSize kGroupDesignSize(600, 384);
// Each group box's controls share what the group grows by; this much less
// still leaves every edit box over a hundred pixels wide and every list a
// few rows high.
constexpr QSize kGroupShrink(192, 195);
constexpr QSize kMinimumSize(kDesignSize.width() - 2 * kGroupShrink.width(),
                             kDesignSize.height() - kGroupShrink.height());

// How a control follows its group: it stays, moves with the right edge,
// widens with it, or fills the space that is left.
constexpr Follow kStays{};
constexpr Follow kMovesRight{1, 0, 0, 0};
constexpr Follow kWidens{0, 0, 1, 0};
constexpr Follow kFills{0, 0, 1, 1};

template <typename Widget>
Widget* place(AnchorLayout* layout, const char* name, QRect drawn, Follow follow = kStays) {
  auto* widget = new Widget(layout->parentWidget());
  widget->setObjectName(QString::fromUtf8(name));
  layout->add(widget, drawn, follow);
  return widget;
}

QLabel* place_label(AnchorLayout* layout, const char* name, const char* text, QRect drawn,
                    Follow follow = kStays) {
  QLabel* label = place<QLabel>(layout, name, drawn, follow);
  label->setText(QString::fromUtf8(text));
  label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  return label;
}

// Screen readers announce an edit box or a combo box by its accessible name;
// without one they fall back to the title of the group box around it. The
// name is the label's text without its colon and line break.
void name_after_label(QWidget* control, QLabel* label) {
  QString name = label->text().trimmed();
  if (name.endsWith(u'：')) name.chop(1);
  control->setAccessibleName(name);
  label->setBuddy(control);
}

QTableView* place_list(AnchorLayout* layout, const char* name, QRect drawn) {
  QTableView* view = place<QTableView>(layout, name, drawn, kFills);
  view->setShowGrid(true);
  view->setSelectionBehavior(QAbstractItemView::SelectRows);
  view->setSelectionMode(QAbstractItemView::SingleSelection);
  view->setSortingEnabled(false);
  // The list follows the current row as the keys move it.
  view->setAutoScroll(true);
  view->setEditTriggers(QAbstractItemView::NoEditTriggers);
  view->setWordWrap(false);
  view->verticalHeader()->hide();
  view->verticalHeader()->setDefaultSectionSize(20);
  view->horizontalHeader()->setStretchLastSection(false);
  return view;
}

// A box's tooltip: what it is for, and an example. Rich text, so that the
// example's own angle brackets show as they are.
QString example_tooltip(const QString& purpose, const char* example) {
  return QStringLiteral("<p>%1</p><p>例如：<code>%2</code></p>")
      .arg(purpose.toHtmlEscaped(), QString::fromUtf8(example).toHtmlEscaped());
}

QMessageBox* open_message_box(QWidget* owner, const QString& title, const QString& text) {
  auto* box = new QMessageBox(QMessageBox::NoIcon, title, text, QMessageBox::Ok, owner);
  box->setAttribute(Qt::WA_DeleteOnClose);
  box->setWindowModality(Qt::ApplicationModal);
  box->open();
  return box;
}

}  // namespace

MainWindow::MainWindow(ControlModel& controls, std::vector<int>& empty_chapter_rows,
                       WindowActions actions, QWidget* parent)
    : QWidget(parent),
      controls_(controls),
      empty_chapter_rows_(empty_chapter_rows),
      actions_(std::move(actions)) {
  setObjectName(QStringLiteral("窗口"));
  build_controls();
  sync_timer_ = new QTimer(this);
  connect(sync_timer_, &QTimer::timeout, this, &MainWindow::sync_from_model);
  sync_timer_->start(kSyncIntervalMs);
  handle_window_created();
  sync_from_model();
}

MainWindow::~MainWindow() = default;

void MainWindow::build_controls() {
  resize(kDesignSize);
  setMinimumSize(kMinimumSize);
  move(50, 50);
  // The two groups share the window's growth; within each, the lists take
  // the new space and the buttons follow the right edge.
  auto* window_layout = new AnchorLayout(this, kDesignSize, kMinimumSize);
  const QSize group_minimum = kGroupDesignSize - kGroupShrink;

  auto* group1 = place<QGroupBox>(window_layout, "分组框1", {8, 0, 600, 384}, {0, 0, 0.5, 1});
  group1->setTitle(QStringLiteral("章节匹配"));
  auto* layout1 = new AnchorLayout(group1, kGroupDesignSize, group_minimum);
  QLabel* address_label = place_label(layout1, "标签1", "目录地址：", {8, 16, 56, 24});
  catalogue_address_ = place<QLineEdit>(layout1, "目录地址", {64, 16, 400, 24}, kWidens);
  name_after_label(catalogue_address_, address_label);
  buttons_[0] = place<QPushButton>(layout1, "匹配按钮", {472, 16, 120, 40}, kMovesRight);
  buttons_[0]->setText(QStringLiteral("匹配"));
  QLabel* match_label = place_label(layout1, "标签2", "正则表达式匹配：\r\n", {8, 48, 96, 24});
  match_pattern_ = place<QLineEdit>(layout1, "正则表达式匹配章节", {104, 48, 360, 24}, kWidens);
  name_after_label(match_pattern_, match_label);
  count_label_ = place_label(layout1, "匹配数量输出", "", {472, 56, 120, 24}, kMovesRight);
  views_[0] = place_list(layout1, "匹配列表框", {8, 80, 584, 296});

  auto* group2 = place<QGroupBox>(window_layout, "分组框2", {616, 0, 600, 384}, {0.5, 0, 0.5, 1});
  group2->setTitle(QStringLiteral("采集区"));
  auto* layout2 = new AnchorLayout(group2, kGroupDesignSize, group_minimum);
  QLabel* filter_label = place_label(layout2, "标签3", "正则过滤章节地址：\r\n", {8, 16, 104, 24});
  filter_pattern_ = place<QLineEdit>(layout2, "过滤章节表达式", {112, 16, 312, 24}, kWidens);
  name_after_label(filter_pattern_, filter_label);
  buttons_[1] = place<QPushButton>(layout2, "采集按钮", {432, 16, 72, 40}, kMovesRight);
  buttons_[1]->setText(QStringLiteral("采集"));
  buttons_[2] = place<QPushButton>(layout2, "输出TXT按钮", {512, 16, 80, 40}, kMovesRight);
  buttons_[2]->setText(QStringLiteral("输出TXT"));
  QLabel* thread_label = place_label(layout2, "标签4", "线程数：", {8, 40, 48, 16});
  thread_count_ = place<QComboBox>(layout2, "线程数组合框", {56, 40, 80, 20});
  thread_count_->setEditable(false);
  name_after_label(thread_count_, thread_label);
  for (const char* count : kThreadCounts) thread_count_->addItem(QString::fromUtf8(count));
  progress_ = place<QProgressBar>(layout2, "采集进度条", {144, 40, 280, 20}, kWidens);
  // The bar repaints with every batch of a collection. The default style
  // draws its moving stripes as line spans that Qt's raster engine spreads
  // over its painting threads, so each repaint waited for those threads to
  // get a processor among the busy chapter jobs; the plain style fills a few
  // small chunks on the GUI thread alone.
  if (QStyle* plain = QStyleFactory::create(QStringLiteral("Windows"))) {
    plain->setParent(progress_);
    progress_->setStyle(plain);
  }
  // The bar's text is painted, not read out: the description carries it.
  progress_->setAccessibleName(QStringLiteral("采集进度"));
  progress_->setRange(0, 1);
  progress_->setValue(0);
  progress_->setFormat(QString());
  views_[1] = place_list(layout2, "章节内容列表框", {8, 64, 584, 312});
  views_[1]->setContextMenuPolicy(Qt::CustomContextMenu);

  const QString number_header = QStringLiteral("序号");
  rows_[0] =
      new RowsTableModel(controls_, false, number_header, QStringLiteral("匹配的章节地址"), this);
  rows_[1] = new RowsTableModel(controls_, true, number_header, QStringLiteral("章节内容"), this);
  for (int i = 0; i < 2; ++i) {
    views_[i]->setModel(rows_[i]);
    views_[i]->setColumnWidth(0, 50);
    views_[i]->setColumnWidth(1, kTextColumnWidth);
    views_[i]->installEventFilter(this);
  }

  // The 状态 column comes and goes with the empty rows' reasons.
  connect(rows_[1], &QAbstractItemModel::columnsInserted, this, [this] {
    views_[1]->setColumnWidth(2, kStatusColumnWidth);
    follow_text_column(views_[1]);
  });
  connect(rows_[1], &QAbstractItemModel::columnsRemoved, this,
          [this] { follow_text_column(views_[1]); });

  menu_ = new QMenu(this);
  menu_->setObjectName(QStringLiteral("菜单"));
  QAction* select_all = menu_->addAction(QStringLiteral("全选"));
  select_all->setObjectName(QStringLiteral("全选"));
  QAction* invert = menu_->addAction(QStringLiteral("反选"));
  invert->setObjectName(QStringLiteral("反选"));
  QAction* find_empty = menu_->addAction(QStringLiteral("检查"));
  find_empty->setObjectName(QStringLiteral("检查"));
  menu_->addSeparator();
  update_ = menu_->addAction(QStringLiteral("更新（只采集新章节）"));
  update_->setObjectName(QStringLiteral("更新"));
  collect_empty_ = menu_->addAction(QStringLiteral("重新采集空章节"));
  collect_empty_->setObjectName(QStringLiteral("重新采集空章节"));
  epub_ = menu_->addAction(QStringLiteral("输出EPUB"));
  epub_->setObjectName(QStringLiteral("输出EPUB"));
  menu_->addSeparator();
  QAction* choose_directory = menu_->addAction(QStringLiteral("输出目录…"));
  choose_directory->setObjectName(QStringLiteral("输出目录"));
  edit_rule_ = menu_->addAction(QStringLiteral("站点规则…"));
  edit_rule_->setObjectName(QStringLiteral("站点规则"));
  QAction* settings = menu_->addAction(QStringLiteral("设置…"));
  settings->setObjectName(QStringLiteral("设置…"));
  // A command that cannot act now says why when the pointer rests on it.
  menu_->setToolTipsVisible(true);
  connect(menu_, &QMenu::aboutToShow, this, &MainWindow::refresh_commands);

  catalogue_address_->setToolTip(example_tooltip(
      QStringLiteral("书的目录页地址，匹配从这一页找出全部章节。"), kDefaultCatalogueAddress));
  match_pattern_->setToolTip(
      example_tooltip(QStringLiteral("在目录页中找出每个章节链接的正则表达式，"
                                     "每个匹配列入左边的列表。"),
                      kDefaultMatchPattern));
  filter_pattern_->setToolTip(
      example_tooltip(QStringLiteral("从匹配到的链接中取出章节地址的正则表达式，"
                                     "采集时在前面加上 http://。"),
                      kDefaultFilterPattern));

  // The edit boxes start with what the model holds, then write every change back.
  catalogue_address_->setText(from_gbk(controls_.edit_text(EditBox::kCatalogueAddress)));
  match_pattern_->setText(from_gbk(controls_.edit_text(EditBox::kMatchPattern)));
  filter_pattern_->setText(from_gbk(controls_.edit_text(EditBox::kFilterPattern)));
  const std::pair<QLineEdit*, EditBox> edits[] = {{catalogue_address_, EditBox::kCatalogueAddress},
                                                  {match_pattern_, EditBox::kMatchPattern},
                                                  {filter_pattern_, EditBox::kFilterPattern}};
  for (auto [edit, box] : edits) {
    connect(edit, &QLineEdit::textChanged, this,
            [this, box = box](const QString& text) { controls_.set_edit_text(box, to_gbk(text)); });
  }
  connect(thread_count_, &QComboBox::currentTextChanged, this,
          [this](const QString& text) { controls_.set_thread_count_text(to_gbk(text)); });

  connect(buttons_[0], &QPushButton::clicked, this, &MainWindow::handle_match_button);
  connect(catalogue_address_, &QLineEdit::returnPressed, this, &MainWindow::handle_match_button);
  connect(buttons_[1], &QPushButton::clicked, this, &MainWindow::handle_collect_button);
  connect(buttons_[2], &QPushButton::clicked, this, &MainWindow::handle_export_button);
  connect(views_[1], &QWidget::customContextMenuRequested, this,
          &MainWindow::handle_content_list_right_click);
  connect(select_all, &QAction::triggered, this, &MainWindow::handle_select_all);
  connect(invert, &QAction::triggered, this, &MainWindow::handle_invert_checks);
  connect(find_empty, &QAction::triggered, this, &MainWindow::handle_find_empty);
  connect(choose_directory, &QAction::triggered, this, &MainWindow::handle_choose_export_directory);
  connect(update_, &QAction::triggered, this, &MainWindow::handle_update);
  connect(collect_empty_, &QAction::triggered, this, &MainWindow::handle_collect_empty);
  connect(settings, &QAction::triggered, this, &MainWindow::handle_settings);
  connect(edit_rule_, &QAction::triggered, this, &MainWindow::handle_edit_site_rule);
  // The EPUB export shares 输出TXT按钮's state: one export at a time.
  connect(epub_, &QAction::triggered, this, [this] {
    if (!buttons_[2]->isEnabled() || !actions_.start_epub_export) return;
    disable_buttons({Button::kExport});
    export_reports_ += 1;
    actions_.start_epub_export();
  });
  connect(catalogue_address_, &QLineEdit::textChanged, this, &MainWindow::refresh_commands);
  refresh_commands();
  // A typed catalogue address whose host has a rule brings the rule's
  // patterns; the user may still change them before 匹配.
  connect(catalogue_address_, &QLineEdit::textEdited, this, [this](const QString& address) {
    if (site_rules_ == nullptr) return;
    const std::shared_ptr<const SiteRule> rule = site_rules_->host_rule(address.toStdString());
    if (rule == nullptr) return;
    if (rule->link_pattern) match_pattern_->setText(from_gbk(*rule->link_pattern));
    if (rule->address_pattern) filter_pattern_->setText(from_gbk(*rule->address_pattern));
  });
}

void MainWindow::set_site_rules(SiteRuleBook* rules) {
  site_rules_ = rules;
  refresh_commands();
}

void MainWindow::handle_edit_site_rule() {
  if (site_rules_ == nullptr) return;
  const QString address = catalogue_address_->text().trimmed();
  // The first matched link's chapter is the page to preview.
  const std::vector<std::string> chapters =
      chapter_addresses(controls_.edit_text(EditBox::kFilterPattern),
                        controls_.row_text(ListView::kMatchList, 0), to_gbk(address));
  auto* dialog = new SiteRuleDialog(
      *site_rules_, address, chapters.empty() ? QString() : from_gbk(chapters.front()), this);
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  if (site_rules_->host_rule(address.toStdString()) == nullptr) {
    dialog->set_rule_text(SiteRuleDialog::new_rule_text(
        QString::fromStdString(std::string(address_host(address.toStdString()))),
        match_pattern_->text(), filter_pattern_->text()));
  }
  dialog->open();
  if (!chapters.empty()) dialog->fetch_page();
}

void MainWindow::refresh_commands() {
  const bool match = buttons_[0]->isEnabled();
  const bool collect = buttons_[1]->isEnabled();
  const bool exporting = buttons_[2]->isEnabled();
  // Match or Collect runs exactly while 匹配按钮 is disabled.
  const QString busy = QStringLiteral("正在匹配或采集，请等它结束");
  const bool no_address = catalogue_address_->text().trimmed().isEmpty();
  auto show = [](QAction* action, bool enabled, const QString& why) {
    action->setEnabled(enabled);
    action->setToolTip(enabled ? QString() : why);
  };
  show(collect_empty_, collect && actions_.start_collect_empty,
       !match ? busy : QStringLiteral("还没有可采集的章节：请先匹配目录"));
  show(update_, actions_.start_update && (collect || (match && !no_address)),
       !match ? busy : QStringLiteral("没有书可更新：请先在目录地址中填写目录页地址"));
  QString no_export = QStringLiteral("正在输出，请等它结束");
  if (!match) {
    no_export = busy;
  } else if (controls_.row_count(ListView::kContentList) == 0) {
    no_export = QStringLiteral("还没有章节可输出：请先匹配并采集");
  }
  show(epub_, exporting && actions_.start_epub_export, no_export);
  show(edit_rule_, site_rules_ != nullptr, QStringLiteral("站点规则没有载入"));
}

void MainWindow::start_collection_command(const std::function<void()>& start) {
  if (!buttons_[1]->isEnabled() || !start) return;
  disable_buttons({Button::kMatch, Button::kCollect, Button::kExport});
  start();
}

void MainWindow::handle_collect_empty() { start_collection_command(actions_.start_collect_empty); }

void MainWindow::handle_settings() {
  auto* dialog = new PaceSettingsDialog(load_pace_choice(), this);
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  const QString directory =
      actions_.export_directory ? QString::fromStdString(actions_.export_directory()) : QString();
  dialog->show_export_choice(load_export_encoding(), directory);
  connect(dialog, &QDialog::accepted, this, [this, dialog, directory] {
    const PaceChoice choice = dialog->chosen();
    save_pace_choice(choice);
    if (actions_.set_pace) actions_.set_pace(choice.retries, choice.rate);
    save_export_encoding(dialog->chosen_encoding());
    if (export_encoding_target_) export_encoding_target_(dialog->chosen_encoding());
    const QString chosen = dialog->chosen_directory();
    if (chosen.isEmpty() || chosen == directory) return;
    save_export_directory(chosen.toStdString());
    if (actions_.choose_export_directory) actions_.choose_export_directory(chosen.toStdString());
  });
  dialog->open();
}

void MainWindow::handle_window_created() {
  controls_.set_caption(to_gbk(QString::fromUtf8(kWindowCaption)));
  thread_count_->setCurrentIndex(kDefaultThreadCountIndex);
}

RememberedInput MainWindow::current_input() const {
  return RememberedInput{catalogue_address_->text(), match_pattern_->text(),
                         filter_pattern_->text(), thread_count_->currentText()};
}

void MainWindow::restore_input(const RememberedInput& input) {
  catalogue_address_->setText(input.catalogue_address);
  match_pattern_->setText(input.match_pattern);
  filter_pattern_->setText(input.filter_pattern);
  const int count = thread_count_->findText(input.thread_count);
  if (count >= 0) thread_count_->setCurrentIndex(count);
}

void MainWindow::disable_buttons(std::initializer_list<Button> buttons) {
  // Disabled in the model and on screen at once, so a second click that is
  // already queued finds the button disabled and cannot start a second worker.
  for (Button button : buttons) {
    controls_.set_button_enabled(button, false);
    buttons_[static_cast<int>(button)]->setEnabled(false);
  }
  refresh_commands();
}

void MainWindow::handle_match_button() {
  if (!buttons_[0]->isEnabled()) return;
  disable_buttons({Button::kMatch, Button::kCollect, Button::kExport});
  actions_.start_match();
}

void MainWindow::handle_collect_button() {
  if (!buttons_[1]->isEnabled()) return;
  disable_buttons({Button::kMatch, Button::kCollect, Button::kExport});
  actions_.start_collect();
}

void MainWindow::handle_update() {
  if (buttons_[1]->isEnabled()) {
    start_collection_command(actions_.start_update);
    return;
  }
  // No Match yet: the address in the box (the last one, after a restart)
  // names the book; its Match comes first.
  if (!buttons_[0]->isEnabled() || !actions_.start_update ||
      catalogue_address_->text().trimmed().isEmpty()) {
    return;
  }
  update_after_match_ = true;
  handle_match_button();
}

void MainWindow::handle_export_button() {
  if (!buttons_[2]->isEnabled()) return;
  disable_buttons({Button::kExport});
  export_reports_ += 1;
  actions_.start_export();
}

void MainWindow::handle_content_list_right_click() { menu_->popup(QCursor::pos()); }

void MainWindow::handle_select_all() {
  ::handle_select_all(controls_);
  sync_from_model();
}

void MainWindow::handle_invert_checks() {
  ::handle_invert_checks(controls_);
  sync_from_model();
}

void MainWindow::handle_find_empty() {
  find_empty_chapters(controls_, empty_chapter_rows_);
  // While a collection runs, a row whose job has not ended is not empty: its
  // chapter is still on the way.
  if (controls_.progress().running) {
    std::erase_if(empty_chapter_rows_, [this](int row) {
      return controls_.row_report(row).outcome == FetchOutcome::kPending;
    });
  }
  QString text = QStringLiteral("找到%1个空章节！").arg(empty_chapter_rows_.size());
  QMessageBox* box = open_message_box(this, QStringLiteral("找到空章节"), text);
  box->setInformativeText(first_empty_reasons());
  connect(box, &QMessageBox::finished, this, [this] {
    if (empty_chapter_rows_.empty()) return;
    controls_.select_row(ListView::kContentList, empty_chapter_rows_.front());
    sync_from_model();
    select_empty_rows();
  });
}

QString MainWindow::first_empty_reasons() const {
  QStringList lines;
  for (size_t i = 0; i < empty_chapter_rows_.size() && i < kReasonsNamed; ++i) {
    const int row = empty_chapter_rows_[i];
    QString reason = rows_[1]->empty_reason(row);
    if (reason.isEmpty()) reason = QStringLiteral("未采集");
    lines << QStringLiteral("第%1章：%2").arg(row + 1).arg(reason);
  }
  if (empty_chapter_rows_.size() > kReasonsNamed) lines << QStringLiteral("……");
  return lines.join(u'\n');
}

void MainWindow::select_empty_rows() {
  QTableView* view = views_[static_cast<int>(ListView::kContentList)];
  QItemSelection selection;
  for (int row : empty_chapter_rows_) {
    const QModelIndex index = rows_[1]->index(row, 0);
    if (index.isValid()) selection.select(index, index);
  }
  if (selection.isEmpty()) return;
  view->selectionModel()->select(selection,
                                 QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
  view->scrollTo(rows_[1]->index(empty_chapter_rows_.front(), 0), QAbstractItemView::PositionAtTop);
}

void MainWindow::handle_choose_export_directory() {
  const QString current =
      actions_.export_directory ? QString::fromStdString(actions_.export_directory()) : QString();
  auto* dialog = new QFileDialog(this, QStringLiteral("输出目录"), current);
  dialog->setObjectName(QStringLiteral("输出目录对话框"));
  dialog->setFileMode(QFileDialog::Directory);
  dialog->setOption(QFileDialog::ShowDirsOnly);
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  connect(dialog, &QFileDialog::fileSelected, this, [this](const QString& directory) {
    const std::string chosen = directory.toUtf8().toStdString();
    save_export_directory(chosen);
    if (actions_.choose_export_directory) actions_.choose_export_directory(chosen);
  });
  dialog->open();
}

void MainWindow::apply_buttons(const std::array<bool, 3>& enabled) {
  for (int i = 0; i < 3; ++i) buttons_[i]->setEnabled(enabled[i]);
  refresh_commands();
  // 匹配按钮 comes back when the Match has ended; the update follows a
  // Match that found chapters (采集按钮 came back with it).
  if (update_after_match_ && enabled[static_cast<int>(Button::kMatch)]) {
    update_after_match_ = false;
    if (enabled[static_cast<int>(Button::kCollect)])
      start_collection_command(actions_.start_update);
  }
}

void MainWindow::show_progress(const CollectProgress& progress) {
  progress_->setRange(0, std::max(progress.total, 1));
  progress_->setValue(std::min(progress.finished, std::max(progress.total, 1)));
  progress_->setFormat(QStringLiteral("%1/%2 章  空 %3")
                           .arg(progress.finished)
                           .arg(progress.total)
                           .arg(progress.empty));
  progress_->setAccessibleDescription(progress_->text());
}

void MainWindow::show_worker_message(const MessageRequest& request) {
  const QString text = from_gbk(request.text);
  QMessageBox* box = open_message_box(this, from_gbk(request.title), text);
  connect(box, &QMessageBox::finished, this,
          [this, id = request.id] { controls_.answer_message(id); });
  // An export this window started reports under 系统提示; a written file's
  // report names its path after "完成！路径：".
  if (export_reports_ == 0 || request.title != to_gbk(QStringLiteral("系统提示"))) return;
  export_reports_ -= 1;
  const QString written = QStringLiteral("完成！路径：");
  const qsizetype at = text.indexOf(written);
  if (at < 0) return;
  const QString path = text.mid(at + written.size()).section(u'\n', 0, 0);
  QPushButton* open_folder =
      box->addButton(QStringLiteral("打开所在文件夹"), QMessageBox::ActionRole);
  open_folder->setObjectName(QStringLiteral("打开所在文件夹"));
  connect(open_folder, &QPushButton::clicked, this, [path] {
    QDesktopServices::openUrl(QUrl::fromLocalFile(QFileInfo(path).absolutePath()));
  });
}

void MainWindow::sync_from_model() {
  const ControlChanges& changes = controls_.take_changes();
  if (changes.caption) setWindowTitle(from_gbk(*changes.caption));
  if (changes.count_label) count_label_->setText(from_gbk(*changes.count_label));
  if (changes.buttons) apply_buttons(*changes.buttons);
  for (int i = 0; i < 2; ++i) rows_[i]->apply(changes.lists[i]);
  if (changes.selection) {
    QTableView* view = views_[static_cast<int>(changes.selection->list)];
    QModelIndex index = view->model()->index(changes.selection->row, 0);
    if (index.isValid()) {
      view->selectionModel()->setCurrentIndex(
          index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
      view->setFocus();
    }
  }
  if (changes.progress) show_progress(*changes.progress);
  for (const MessageRequest& request : changes.messages) show_worker_message(request);
}

void MainWindow::follow_text_column(QTableView* view) {
  // A 状态 column takes its room from the text column, so that it shows.
  const int status = view->model()->columnCount() > 2 ? kStatusColumnWidth : 0;
  const int growth = view->width() - kListDesignWidth;
  view->setColumnWidth(1, std::max(kNarrowestTextColumn, kTextColumnWidth + growth - status));
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::Resize) {
    for (QTableView* view : views_) {
      if (watched == view) follow_text_column(view);
    }
  }
  return QWidget::eventFilter(watched, event);
}

void MainWindow::closeEvent(QCloseEvent* event) {
  // Workers may still run; from here on nothing they do waits for this window.
  controls_.close();
  sync_timer_->stop();
  event->accept();
}
