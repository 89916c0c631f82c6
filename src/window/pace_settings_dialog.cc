#include "window/pace_settings_dialog.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QSpinBox>

#include "app/user_settings.h"

namespace {

// The stored number under `key` when it lies in [low, high]; `fallback` otherwise.
int stored_number(const QSettings& settings, const QString& key, int low, int high, int fallback) {
  bool number = false;
  const int value = settings.value(key).toInt(&number);
  return number && value >= low && value <= high ? value : fallback;
}

}  // namespace

PaceChoice load_pace_choice() {
  const QSettings settings = user_settings();
  PaceChoice choice;
  choice.rate = stored_number(settings, QStringLiteral("pace/rate"), 0, kMaxRate, choice.rate);
  choice.retries =
      stored_number(settings, QStringLiteral("pace/retries"), 0, kMaxRetries, choice.retries);
  return choice;
}

void save_pace_choice(const PaceChoice& choice) {
  QSettings settings = user_settings();
  settings.setValue(QStringLiteral("pace/rate"), choice.rate);
  settings.setValue(QStringLiteral("pace/retries"), choice.retries);
}

PaceSettingsDialog::PaceSettingsDialog(const PaceChoice& choice, QWidget* parent)
    : QDialog(parent) {
  setObjectName(QStringLiteral("设置"));
  setWindowTitle(QStringLiteral("设置"));
  rate_ = new QSpinBox(this);
  rate_->setObjectName(QStringLiteral("每秒请求数"));
  rate_->setRange(0, kMaxRate);
  rate_->setSpecialValueText(QStringLiteral("不限"));
  rate_->setValue(choice.rate);
  retries_ = new QSpinBox(this);
  retries_->setObjectName(QStringLiteral("重试次数"));
  retries_->setRange(0, kMaxRetries);
  retries_->setValue(choice.retries);

  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  auto* form = new QFormLayout(this);
  form->addRow(QStringLiteral("每秒最多请求数（0 为不限）："), rate_);
  form->addRow(QStringLiteral("失败章节重试次数："), retries_);
  form->addRow(buttons);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

PaceChoice PaceSettingsDialog::chosen() const { return {rate_->value(), retries_->value()}; }
