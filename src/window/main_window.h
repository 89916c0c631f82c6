// MainWindow, the program's one window: the catalogue address, the two
// patterns, the three buttons, the thread-count choice, the two list views,
// the popup menu on the chapter list, a progress bar and the message boxes.
// It opens at its design size with every control where it was drawn; made
// larger, the two groups share the space, the lists grow and the buttons
// follow the right edge (AnchorLayout); its minimum size keeps every control
// visible.
// Every control carries its design name as its Qt object name; each edit box
// and the thread choice carry their label's text as accessible name, and the
// progress bar its text as accessible description.
//
// The window owns no state the workers use: it shows a ControlModel, taking
// the model's changes in batches on a 50 ms timer, and writes back only what
// the user types, chooses or ticks. Its handlers start the routines through
// WindowActions and return at once.
//
// The window keeps answering while hundreds of workers fill it because of
// three things outside it, and nothing else: the work runs nineteen nice
// steps below it (Program::set_background_work_lowered), every thread has a
// heap arena of its own, and the GUI thread's heap grows in large steps
// (platform/process_memory.h), so it never queues behind a preempted worker
// for a processor, for the heap's lock or for the address space's lock.
// bench/window/window_stall turns each off in turn and shows the stalls
// that come back; keeping row texts in packed blocks, reusing batch storage
// and redrawing the progress bar less often made no difference there.
//
// Thread safety: GUI thread only. Workers never reach the window; closing it
// closes the ControlModel, which releases anything a worker waits on.
#ifndef NOVEL_WINDOW_MAIN_WINDOW_H_
#define NOVEL_WINDOW_MAIN_WINDOW_H_

#include <QWidget>
#include <functional>
#include <utility>
#include <vector>

#include "app/control_model.h"
#include "app/user_settings.h"
#include "app/window_actions.h"
#include "rules/rule_book.h"
#include "scrape/window_controls.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QAction;
class QMenu;
class QProgressBar;
class QPushButton;
class QTableView;
class QTimer;
class RowsTableModel;

class MainWindow : public QWidget {
  Q_OBJECT

 public:
  // `empty_chapter_rows` is AppState::EmptyChapterIndexes, which only this
  // window's 检查 touches. Both references must outlive the window.
  MainWindow(ControlModel& controls, std::vector<int>& empty_chapter_rows, WindowActions actions,
             QWidget* parent = nullptr);
  ~MainWindow() override;

  // The site rules the window offers: the pattern boxes take the rule of a
  // catalogue address as it is typed, and 站点规则… edits them. REQUIRES:
  // `rules` outlives the window.
  void set_site_rules(SiteRuleBook* rules);
  // Where 设置… hands the TXT export's encoding the user chose.
  void set_export_encoding_target(std::function<void(TextEncoding)> target) {
    export_encoding_target_ = std::move(target);
  }
  // Opens the rule dialog of the catalogue's host (站点规则…).
  void handle_edit_site_rule();

  // Runs once, after every control exists: the caption and "500".
  void handle_window_created();

  // What the three boxes and the thread choice hold now; and putting back
  // what they held in an earlier run (a thread count not offered is left).
  RememberedInput current_input() const;
  void restore_input(const RememberedInput& input);

  void handle_match_button();
  void handle_collect_button();
  void handle_export_button();
  void handle_content_list_right_click();
  void handle_select_all();
  void handle_invert_checks();
  void handle_find_empty();
  // 输出目录…: a directory dialog; the directory chosen is where exports go
  // from now on, and in later runs.
  void handle_choose_export_directory();
  // The popup menu's 更新（只采集新章节）: a collection of only the chapters the
  // book store does not hold, started like 采集 when 采集 could be. Before
  // any Match it matches the address in 目录地址 first and then updates.
  void handle_update();
  // 重新采集空章节: fetches the empty rows again; allowed when 采集 is.
  void handle_collect_empty();
  // 设置…: opens the settings dialog (pace, TXT encoding, export folder);
  // accepting it stores the choice and hands it to the core.
  void handle_settings();

  // Shows what changed in the model since the last call. The timer calls it;
  // tests may call it to see a change at once.
  void sync_from_model();

 protected:
  void closeEvent(QCloseEvent* event) override;
  // The lists' text columns follow the lists' width.
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void build_controls();
  void disable_buttons(std::initializer_list<Button> buttons);
  // Enables each popup command that can act now and gives each one that
  // cannot a tooltip saying why; 重新采集空章节 is enabled exactly when
  // 采集按钮 is.
  void refresh_commands();
  // A popup command that runs a collection (更新, 重新采集空章节): it needs a
  // Match and no collection running, as 采集 does. Does nothing when the
  // front end offers no `start`.
  void start_collection_command(const std::function<void()>& start);
  void apply_buttons(const std::array<bool, 3>& enabled);
  // "第N章：reason" for the first rows 检查 found.
  QString first_empty_reasons() const;
  // Selects every row 检查 found and scrolls the first to the top.
  void select_empty_rows();
  void show_progress(const CollectProgress& progress);
  // The text column takes what its list grows by, less a 状态 column's room.
  void follow_text_column(QTableView* view);
  void show_worker_message(const MessageRequest& request);

  ControlModel& controls_;
  std::vector<int>& empty_chapter_rows_;
  WindowActions actions_;

  QLineEdit* catalogue_address_ = nullptr;
  QLineEdit* match_pattern_ = nullptr;
  QLineEdit* filter_pattern_ = nullptr;
  QPushButton* buttons_[3] = {};  // indexed by Button
  QLabel* count_label_ = nullptr;
  QComboBox* thread_count_ = nullptr;
  QTableView* views_[2] = {};  // indexed by ListView
  RowsTableModel* rows_[2] = {};
  QProgressBar* progress_ = nullptr;
  QMenu* menu_ = nullptr;
  QAction* collect_empty_ = nullptr;
  QAction* update_ = nullptr;
  QAction* epub_ = nullptr;
  QAction* edit_rule_ = nullptr;
  // 更新 before any Match started a Match; the update follows once it ends.
  bool update_after_match_ = false;
  // Exports started here whose report has not come yet.
  int export_reports_ = 0;
  QTimer* sync_timer_ = nullptr;
  SiteRuleBook* site_rules_ = nullptr;
  std::function<void(TextEncoding)> export_encoding_target_;
};

#endif  // NOVEL_WINDOW_MAIN_WINDOW_H_
