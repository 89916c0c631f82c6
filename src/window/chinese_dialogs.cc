#include "window/chinese_dialogs.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

bool install_chinese_qt_translations() {
  // Parented to the application, so it lives exactly as long as it does.
  auto* translator = new QTranslator(QCoreApplication::instance());
  // "qt" is the catalogue that pulls in qtbase and the other modules' files.
  if (!translator->load(QLocale(QLocale::Chinese, QLocale::China), QStringLiteral("qt"),
                        QStringLiteral("_"), QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
    delete translator;
    return false;
  }
  return QCoreApplication::installTranslator(translator);
}
