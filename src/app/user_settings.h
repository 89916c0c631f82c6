// The user's settings, kept between runs by QSettings under the program's
// name: the export directory and encoding, the pace, the book store's place.
// Used by both front ends; a QSettings object belongs to the thread that
// made it.
#ifndef NOVEL_APP_USER_SETTINGS_H_
#define NOVEL_APP_USER_SETTINGS_H_

#include <QSettings>

QSettings user_settings();

#endif  // NOVEL_APP_USER_SETTINGS_H_
