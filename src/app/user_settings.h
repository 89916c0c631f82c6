// The user's settings, kept between runs by QSettings under the program's
// name: the export directory and encoding, the pace, the book store's place,
// and what the main window last held (the catalogue address, both patterns,
// the thread count). Used by both front ends; a QSettings object belongs to
// the thread that made it.
#ifndef NOVEL_APP_USER_SETTINGS_H_
#define NOVEL_APP_USER_SETTINGS_H_

#include <QSettings>
#include <QString>
#include <optional>

#include "export/text_encoding.h"

QSettings user_settings();

// The TXT export's encoding: GBK until the user chose another.
TextEncoding load_export_encoding();
void save_export_encoding(TextEncoding encoding);

// What the main window's boxes and thread choice held when it last closed.
struct RememberedInput {
  QString catalogue_address;
  QString match_pattern;
  QString filter_pattern;
  QString thread_count;
};

// Nullopt at the very first start and after the settings were cleared: the
// window then shows its defaults.
std::optional<RememberedInput> load_remembered_input();
void save_remembered_input(const RememberedInput& input);

#endif  // NOVEL_APP_USER_SETTINGS_H_
