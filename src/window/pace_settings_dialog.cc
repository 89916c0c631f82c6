/*
 * Reads and writes the pace choice in the user's settings and builds the 设置 dialog that edits it
 * together with the TXT encoding and the export folder. load_pace_choice checks each stored number
 * against the same ranges the spin boxes allow, so a loaded choice always fits the dialog. The
 * dialog only shows and returns values: a caller passes a PaceChoice in, sets the export fields
 * with show_export_choice, and after accept reads chosen(), chosen_encoding() and
 * chosen_directory(); storing the result is left to save_pace_choice and the caller.
 */
#include "window/pace_settings_dialog.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>

#include "app/user_settings.h"

namespace {

// The stored number under `key` when it lies in [low, high]; `fallback` otherwise.
int stored_number(const QSettings& settings, const QString& key, int low, int high, int fallback) {
  // A missing key yields an empty QVariant, whose conversion leaves `number` false, so absent and
  // non-numeric values both take the fallback.
  bool number = false;
  const int value = settings.value(key).toInt(&number);
  // A value out of range is replaced, not clamped: a stored rate of kMaxRate + 1 yields the
  // fallback rather than kMaxRate.
  return number && value >= low && value <= high ? value : fallback;
}

struct EncodingItem {
  TextEncoding encoding;
  const char* label;
};
constexpr EncodingItem kEncodingItems[] = {
    {TextEncoding::kGbk, "GBK（默认）"},
    {TextEncoding::kGb18030, "GB18030"},
    {TextEncoding::kUtf8, "UTF-8"},
    {TextEncoding::kUtf8WithBom, "UTF-8（带BOM）"},
};

}  // namespace

PaceChoice load_pace_choice() {
  const QSettings settings = user_settings();
  PaceChoice choice;
  // The fallback is the default member's own value, so an unusable key keeps rate 0 or
  // kDefaultRetries.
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
  // The special text replaces the minimum, 0, which is the rate that means no limit.
  rate_->setSpecialValueText(QStringLiteral("不限"));
  rate_->setValue(choice.rate);
  retries_ = new QSpinBox(this);
  retries_->setObjectName(QStringLiteral("重试次数"));
  retries_->setRange(0, kMaxRetries);
  retries_->setValue(choice.retries);

  encoding_ = new QComboBox(this);
  encoding_->setObjectName(QStringLiteral("TXT编码"));
  for (const EncodingItem& item : kEncodingItems) {
    // The enum's integer is stored as item data so that findData and currentData can map between
    // items and encodings.
    encoding_->addItem(QString::fromUtf8(item.label), static_cast<int>(item.encoding));
  }
  directory_ = new QLineEdit(this);
  directory_->setObjectName(QStringLiteral("输出目录"));
  auto* browse = new QPushButton(QStringLiteral("选择…"), this);
  connect(browse, &QPushButton::clicked, this, [this] {
    const QString chosen =
        QFileDialog::getExistingDirectory(this, QStringLiteral("输出目录"), directory_->text());
    if (!chosen.isEmpty()) directory_->setText(chosen);
  });
  auto* directory_row = new QHBoxLayout;
  directory_row->addWidget(directory_);
  directory_row->addWidget(browse);

  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  auto* form = new QFormLayout(this);
  form->addRow(QStringLiteral("每秒最多请求数（0 为不限）："), rate_);
  form->addRow(QStringLiteral("失败章节重试次数："), retries_);
  form->addRow(QStringLiteral("TXT编码："), encoding_);
  form->addRow(QStringLiteral("输出目录："), directory_row);
  form->addRow(buttons);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

// Only rate and retries; the export fields are read through their own getters.
PaceChoice PaceSettingsDialog::chosen() const { return {rate_->value(), retries_->value()}; }

void PaceSettingsDialog::show_export_choice(TextEncoding encoding, const QString& directory) {
  encoding_->setCurrentIndex(encoding_->findData(static_cast<int>(encoding)));
  directory_->setText(directory);
}

TextEncoding PaceSettingsDialog::chosen_encoding() const {
  return static_cast<TextEncoding>(encoding_->currentData().toInt());
}

// Surrounding spaces typed or pasted into the box are dropped.
QString PaceSettingsDialog::chosen_directory() const { return directory_->text().trimmed(); }
