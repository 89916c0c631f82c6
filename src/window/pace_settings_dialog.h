// The settings dialog of the chapter list's popup menu (设置…): the rate, at
// most so many requests a second to one site (0: no limit), how many more
// times a chapter whose fetch failed for a passing reason is tried, the TXT
// export's encoding and the folder exports go to. The choice is kept between
// runs in the user's settings (QSettings) and reaches the core as plain
// values.
//
// GUI thread only.
#ifndef NOVEL_WINDOW_PACE_SETTINGS_DIALOG_H_
#define NOVEL_WINDOW_PACE_SETTINGS_DIALOG_H_

#include <QDialog>
#include <QString>

#include "export/text_encoding.h"
#include "scrape/collection_pace.h"

class QComboBox;
class QLineEdit;
class QSpinBox;

struct PaceChoice {
  int rate = 0;
  int retries = kDefaultRetries;
};

// The stored choice; the defaults where nothing (or nothing valid) is stored.
PaceChoice load_pace_choice();
void save_pace_choice(const PaceChoice& choice);

class PaceSettingsDialog : public QDialog {
  Q_OBJECT

 public:
  // Shows `choice`; accepting stores the new one (see chosen()).
  explicit PaceSettingsDialog(const PaceChoice& choice, QWidget* parent = nullptr);

  PaceChoice chosen() const;

  // The export's encoding and folder the dialog shows and the user chose.
  void show_export_choice(TextEncoding encoding, const QString& directory);
  TextEncoding chosen_encoding() const;
  QString chosen_directory() const;

 private:
  QSpinBox* rate_ = nullptr;
  QSpinBox* retries_ = nullptr;
  QComboBox* encoding_ = nullptr;
  QLineEdit* directory_ = nullptr;
};

#endif  // NOVEL_WINDOW_PACE_SETTINGS_DIALOG_H_
