/*
 * Checks the 重新采集空章节 command and the settings dialog, which sets the request rate, the retries,
 * the TXT encoding and the export folder. The fixture's callbacks count collections of empty rows
 * and record each pace handed to the core. Settings are written under a temporary directory.
 * set_in_dialog opens the dialog from 设置…, reads the two number boxes and changes them if asked,
 * answers with OK or Cancel, and waits both for the dialog to open and for it to go away.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QSpinBox>
#include <QTemporaryDir>
#include <utility>
#include <vector>

#include "app/control_model.h"
#include "app/export_directory.h"
#include "app/user_settings.h"
#include "window/main_window.h"
#include "window/pace_settings_dialog.h"
#include "window/qt_wait.h"

namespace {

class PaceMenuTest : public ::testing::Test {
 protected:
  PaceMenuTest()
      : window_(controls_, empty_rows_,
                WindowActions{.start_match = [] {},
                              .start_collect = [] {},
                              .start_export = [] {},
                              .start_collect_empty = [this] { ++collect_empties_; },
                              .set_pace =
                                  [this](int retries, int rate) {
                                    // The callback receives retries first, but the pair is stored
                                    // rate first, so each entry reads as {rate, retries}.
                                    paces_.push_back({rate, retries});
                                  }}) {
    // Runs after window_ is built. It points QSettings' user-scope native path at the temporary
    // directory, so settings the tests write go there.
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settings_home_.path());
  }

  QAction* action(const char* name) {
    auto* found = window_.findChild<QAction*>(QString::fromUtf8(name));
    EXPECT_NE(found, nullptr) << name;
    return found;
  }

  // Opens the settings dialog, sets its two boxes when asked, and answers it.
  PaceChoice set_in_dialog(std::optional<PaceChoice> choice, bool accept) {
    // Returns what the boxes showed on opening, before any change, or an empty choice if the
    // dialog never showed.
    action("设置…")->trigger();
    QDialog* dialog = nullptr;
    EXPECT_TRUE(wait_until([&] {
      dialog = window_.findChild<QDialog*>(QStringLiteral("设置"));
      return dialog != nullptr && dialog->isVisible();
    }));
    if (dialog == nullptr) return {};
    auto* rate = dialog->findChild<QSpinBox*>(QStringLiteral("每秒请求数"));
    auto* retries = dialog->findChild<QSpinBox*>(QStringLiteral("重试次数"));
    const PaceChoice shown{rate->value(), retries->value()};
    if (choice) {
      rate->setValue(choice->rate);
      retries->setValue(choice->retries);
    }
    auto* buttons = dialog->findChild<QDialogButtonBox*>();
    buttons->button(accept ? QDialogButtonBox::Ok : QDialogButtonBox::Cancel)->click();
    // The dialog is gone once answered, so the next call finds a fresh one.
    EXPECT_TRUE(wait_until([&] { return window_.findChild<QDialog*>() == nullptr; }));
    return shown;
  }

  QTemporaryDir settings_home_;
  ControlModel controls_;
  std::vector<int> empty_rows_;
  int collect_empties_ = 0;
  std::vector<std::pair<int, int>> paces_;  // rate, retries
  MainWindow window_;
};

TEST_F(PaceMenuTest, CollectingEmptyRowsIsAllowedExactlyWhenCollectIs) {
  QAction* collect_empty = action("重新采集空章节");
  ASSERT_NE(collect_empty, nullptr);
  EXPECT_FALSE(collect_empty->isEnabled());  // no Match yet
  collect_empty->trigger();
  EXPECT_EQ(collect_empties_, 0);

  for (const Button button : {Button::kMatch, Button::kCollect, Button::kExport}) {
    controls_.set_button_enabled(button, true);
  }
  // With all three buttons enabled, as after a collection, the command is allowed.
  window_.sync_from_model();
  EXPECT_TRUE(collect_empty->isEnabled());
  collect_empty->trigger();
  collect_empty->trigger();  // a second click finds the collection running
  EXPECT_EQ(collect_empties_, 1);
  EXPECT_FALSE(collect_empty->isEnabled());
  // Starting it disables 采集按钮 in the model, as a collection does.
  EXPECT_FALSE(controls_.button_enabled(Button::kCollect));
}

TEST_F(PaceMenuTest, SettingsAreKeptBetweenRunsAndReachTheCore) {
  // On opening, the dialog shows the defaults: rate 0 and 3 retries.
  const PaceChoice defaults = set_in_dialog(PaceChoice{50, 5}, false);
  EXPECT_EQ(defaults.rate, 0);
  EXPECT_EQ(defaults.retries, 3);
  EXPECT_TRUE(paces_.empty());  // cancelled

  // Accepting both hands the pace to the core and stores it, so the dialog opens with it next
  // time.
  set_in_dialog(PaceChoice{50, 5}, true);
  EXPECT_EQ(paces_, (std::vector<std::pair<int, int>>{{50, 5}}));
  const PaceChoice stored = load_pace_choice();
  EXPECT_EQ(stored.rate, 50);
  EXPECT_EQ(stored.retries, 5);
  const PaceChoice shown = set_in_dialog(std::nullopt, false);
  EXPECT_EQ(shown.rate, 50);
  EXPECT_EQ(shown.retries, 5);

  // A stored value out of range falls back to the default.
  QSettings(QStringLiteral("novel-collector"), QStringLiteral("novel-collector"))
      .setValue(QStringLiteral("pace/retries"), 99);
  // 99 retries is out of range, so 3 is read instead.
  EXPECT_EQ(load_pace_choice().retries, 3);
}

// The TXT encoding and the export folder are chosen in the same dialog; both
// are kept and the encoding reaches the core.
TEST_F(PaceMenuTest, EncodingAndExportFolderAreChosenInSettings) {
  std::vector<TextEncoding> handed;
  // Collects each encoding the window hands on.
  window_.set_export_encoding_target([&](TextEncoding encoding) { handed.push_back(encoding); });
  const QString folder = settings_home_.path() + QStringLiteral("/书架");
  action("设置…")->trigger();
  auto* dialog = window_.findChild<QDialog*>(QStringLiteral("设置"));
  ASSERT_NE(dialog, nullptr);
  auto* encoding = dialog->findChild<QComboBox*>(QStringLiteral("TXT编码"));
  auto* directory = dialog->findChild<QLineEdit*>(QStringLiteral("输出目录"));
  ASSERT_TRUE(encoding && directory);
  // GBK is the default encoding.
  EXPECT_EQ(encoding->currentText(), QStringLiteral("GBK（默认）"));
  encoding->setCurrentIndex(encoding->findText(QStringLiteral("UTF-8")));
  directory->setText(folder);
  dialog->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
  // A single OK hands the encoding on once, stores it, and stores the folder.
  EXPECT_EQ(handed, std::vector<TextEncoding>{TextEncoding::kUtf8});
  EXPECT_EQ(load_export_encoding(), TextEncoding::kUtf8);
  EXPECT_EQ(saved_export_directory(), folder.toStdString());
}

}  // namespace
