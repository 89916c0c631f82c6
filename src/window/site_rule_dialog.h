// SiteRuleDialog: edits the site rule of the catalogue's host and previews it.
// The rule is shown as the JSON text of its file; a chapter page (the first
// matched chapter, or an address the user types) is fetched once on a thread
// of the dialog's own, and every edit of the rule cleans that page again at
// once, showing the page's whole text beside the chapter's text by the rule
// and which parts of the rule found nothing (or why the rule cannot be used).
// 保存 writes the rule into its file (the file of the rule that serves the
// host, else a new one named after the host in the rules folder) and puts it
// into the rule book.
//
// GUI thread only. The fetching thread never touches a widget; the dialog
// waits for it when it closes.
#ifndef NOVEL_WINDOW_SITE_RULE_DIALOG_H_
#define NOVEL_WINDOW_SITE_RULE_DIALOG_H_

#include <QDialog>
#include <QString>
#include <memory>
#include <string>

#include "rules/rule_book.h"

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QThread;

class SiteRuleDialog : public QDialog {
  Q_OBJECT

 public:
  // `catalogue_address` chooses the host; `chapter_address` is the page to
  // preview first (may be empty). `rules` must outlive the dialog.
  SiteRuleDialog(SiteRuleBook& rules, const QString& catalogue_address,
                 const QString& chapter_address, QWidget* parent = nullptr);
  ~SiteRuleDialog() override;

  // The JSON text of a new rule for `host`, holding the two patterns given.
  static QString new_rule_text(const QString& host, const QString& link_pattern,
                               const QString& address_pattern);
  void set_rule_text(const QString& text);

  // Fetches the page at the address box's text, then previews it.
  void fetch_page();
  // Cleans the fetched page by the rule as it stands in the editor.
  void update_preview();
  // Checks the rule and writes it to the rules folder; false, with the
  // reason shown, when it cannot be used or written.
  bool save_rule();

 signals:
  void page_fetched(const QString& address, const QByteArray& page);

 private:
  void show_page(const QString& address, const QByteArray& page);
  void wait_for_fetch();

  SiteRuleBook& rules_;
  QString host_;
  QString rule_path_;  // the file the rule is read from and saved to
  QPlainTextEdit* rule_text_ = nullptr;
  QLineEdit* chapter_address_ = nullptr;
  QPushButton* fetch_button_ = nullptr;
  QPlainTextEdit* rendered_ = nullptr;
  QPlainTextEdit* cleaned_ = nullptr;
  QLabel* findings_ = nullptr;
  std::string page_;  // the fetched page, UTF-8
  bool page_arrived_ = false;
  QThread* fetcher_ = nullptr;
};

#endif  // NOVEL_WINDOW_SITE_RULE_DIALOG_H_
