// Qt's own texts in Chinese: the buttons of message boxes (确定, 取消), the
// file dialog's labels and the other strings Qt itself draws come from the
// zh_CN translations the system's Qt 6 ships (Debian's qt6-translations-l10n),
// so that nothing in the window speaks English. Used by run_window and the
// window tests. GUI thread only, after the QApplication exists.
#ifndef NOVEL_WINDOW_CHINESE_DIALOGS_H_
#define NOVEL_WINDOW_CHINESE_DIALOGS_H_

// Installs the translations into the running application for the rest of
// its life. False when they are not installed; Qt's texts then stay English.
bool install_chinese_qt_translations();

#endif  // NOVEL_WINDOW_CHINESE_DIALOGS_H_
