/*
 * Shows a host's site rule as editable JSON and previews what it does to a chapter page. The text
 * comes from the rule's file when that file can be read. Every edit is parsed again and, once a
 * page has arrived, cleans that page again, so the findings line always matches the editor. A
 * fetch runs on one worker thread at a time, held in `fetcher_`. Its result comes back through
 * `page_fetched` to `show_page` on the dialog's thread, which stores it in `page_` and
 * `page_arrived_` for `update_preview`. Saving checks the rule, writes the file, then puts the
 * rule into the book.
 */
#include "window/site_rule_dialog.h"

#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSaveFile>
#include <QThread>
#include <QVBoxLayout>

#include "app/gbk_qt.h"
#include "render/page_text.h"
#include "rules/rule_loader.h"
#include "scrape/chapter_job.h"
#include "text/conversions.h"
#include "text/page_encoding.h"
#include "web/http_fetch.h"

namespace {

// The panes are owned by `parent`, and long lines wrap at the pane's width instead of scrolling
// sideways.
QPlainTextEdit* read_only_text(QWidget* parent, const char* name) {
  auto* text = new QPlainTextEdit(parent);
  text->setObjectName(QString::fromUtf8(name));
  text->setReadOnly(true);
  text->setLineWrapMode(QPlainTextEdit::WidgetWidth);
  return text;
}

// The file of the rule that serves the catalogue's host, which may serve
// other hosts too under a name of its own; for a host without a rule, a new
// file named after the host.
QString rule_file_path(const SiteRuleBook& rules, const QString& catalogue_address,
                       const QString& host) {
  // The lookup is given the whole catalogue address. A found rule's `source` is the file it was
  // loaded from, so an edit goes back to that file even when its name is not the host's.
  const std::shared_ptr<const SiteRule> rule = rules.host_rule(catalogue_address.toStdString());
  if (rule != nullptr) return QString::fromStdString(rule->source);
  // With no rule for host "a.b", the path is the rules folder followed by "/a.b.json".
  return QString::fromStdString(site_rules_directory()) + QStringLiteral("/") + host +
         QStringLiteral(".json");
}

}  // namespace

SiteRuleDialog::SiteRuleDialog(SiteRuleBook& rules, const QString& catalogue_address,
                               const QString& chapter_address, QWidget* parent)
    : QDialog(parent),
      rules_(rules),
      host_(QString::fromStdString(std::string(address_host(catalogue_address.toStdString())))),
      rule_path_(rule_file_path(rules, catalogue_address, host_)) {
  setObjectName(QStringLiteral("站点规则对话框"));
  setWindowTitle(QStringLiteral("站点规则 - ") + host_);
  resize(960, 640);

  rule_text_ = new QPlainTextEdit(this);
  rule_text_->setObjectName(QStringLiteral("规则文本"));
  rule_text_->setAccessibleName(QStringLiteral("规则"));
  chapter_address_ = new QLineEdit(chapter_address, this);
  chapter_address_->setObjectName(QStringLiteral("预览章节地址"));
  chapter_address_->setAccessibleName(QStringLiteral("预览章节地址"));
  fetch_button_ = new QPushButton(QStringLiteral("预览"), this);
  fetch_button_->setObjectName(QStringLiteral("预览按钮"));
  rendered_ = read_only_text(this, "原始文本");
  rendered_->setAccessibleName(QStringLiteral("网页全文"));
  cleaned_ = read_only_text(this, "清理后文本");
  cleaned_->setAccessibleName(QStringLiteral("按规则清理后的章节"));
  findings_ = new QLabel(this);
  findings_->setObjectName(QStringLiteral("规则结果"));
  findings_->setWordWrap(true);
  // Plain text format keeps parser errors and page addresses holding '<' or '&' from being read as
  // rich text.
  findings_->setTextFormat(Qt::PlainText);

  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Save | QDialogButtonBox::Close, this);
  buttons->button(QDialogButtonBox::Save)->setText(QStringLiteral("保存"));
  buttons->button(QDialogButtonBox::Close)->setText(QStringLiteral("关闭"));

  auto* address_row = new QHBoxLayout;
  address_row->addWidget(new QLabel(QStringLiteral("章节地址："), this));
  address_row->addWidget(chapter_address_, 1);
  address_row->addWidget(fetch_button_);
  auto* texts = new QHBoxLayout;
  texts->addWidget(rendered_);
  texts->addWidget(cleaned_);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(new QLabel(QStringLiteral("规则（JSON）："), this));
  // The stretch factors split spare height 2 to 3 between the rule editor and the two page panes.
  layout->addWidget(rule_text_, 2);
  layout->addLayout(address_row);
  layout->addLayout(texts, 3);
  layout->addWidget(findings_);
  layout->addWidget(buttons);

  QFile file(rule_path_);
  // A missing or unreadable file leaves the editor empty, as for a host that has no rule yet.
  if (file.open(QIODevice::ReadOnly)) rule_text_->setPlainText(QString::fromUtf8(file.readAll()));
  // This runs before the `textChanged` connection exists, so filling the editor above does not
  // preview twice; later `set_rule_text` calls do go through the connection.
  update_preview();

  connect(rule_text_, &QPlainTextEdit::textChanged, this, &SiteRuleDialog::update_preview);
  connect(fetch_button_, &QPushButton::clicked, this, &SiteRuleDialog::fetch_page);
  // `page_fetched` is emitted on the worker thread, and the queued connection makes `show_page`
  // run on the dialog's thread, the only one that may touch the widgets.
  connect(this, &SiteRuleDialog::page_fetched, this, &SiteRuleDialog::show_page,
          Qt::QueuedConnection);
  connect(buttons, &QDialogButtonBox::accepted, this, [this] {
    // The dialog stays open when saving fails, with the reason left in the findings label.
    if (save_rule()) accept();
  });
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

// The worker's lambda captures `this` to emit, so the dialog must not be destroyed while that
// thread still runs.
SiteRuleDialog::~SiteRuleDialog() { wait_for_fetch(); }

QString SiteRuleDialog::new_rule_text(const QString& host, const QString& link_pattern,
                                      const QString& address_pattern) {
  QJsonObject rule;
  rule.insert(QStringLiteral("hosts"), QJsonArray{host});
  rule.insert(QStringLiteral("link_pattern"), link_pattern);
  rule.insert(QStringLiteral("address_pattern"), address_pattern);
  rule.insert(QStringLiteral("content"), QString());
  rule.insert(QStringLiteral("remove_lines"), QJsonArray{});
  rule.insert(QStringLiteral("replace"), QJsonArray{});
  // QJsonObject keeps its keys sorted, so the text lists them alphabetically rather than in
  // insertion order.
  return QString::fromUtf8(QJsonDocument(rule).toJson(QJsonDocument::Indented));
}

void SiteRuleDialog::set_rule_text(const QString& text) { rule_text_->setPlainText(text); }

void SiteRuleDialog::wait_for_fetch() {
  // After the first call the pointer is null, so later calls, including the destructor's, do
  // nothing.
  if (fetcher_ == nullptr) return;
  fetcher_->wait();
  delete fetcher_;
  fetcher_ = nullptr;
}

void SiteRuleDialog::fetch_page() {
  // At most one fetch runs at a time: a new request blocks the GUI thread until the previous fetch
  // returns.
  wait_for_fetch();
  const QString address = chapter_address_->text().trimmed();
  if (address.isEmpty()) {
    findings_->setText(QStringLiteral("请输入要预览的章节地址。"));
    return;
  }
  SiteRule rule;
  std::string error;
  const bool valid =
      parse_site_rule(rule_text_->toPlainText().toStdString(), "rule", &rule, &error);
  const std::string headers = valid ? rule_header_text(rule) : std::string();
  fetch_button_->setEnabled(false);
  findings_->setText(QStringLiteral("正在获取 ") + address + QStringLiteral(" …"));
  // The lambda copies the address and headers and never touches a widget. It uses `this` only to
  // emit.
  fetcher_ = QThread::create([this, address, headers] {
    std::string response_headers;
    std::string page = http_fetch(address.toStdString(),
                                  {.headers = headers, .response_headers = &response_headers});
    // The page is decoded with the response's content type while still on the worker thread,
    // before its bytes cross to the dialog.
    decode_page(page, content_type_of(response_headers));
    emit page_fetched(address, QByteArray::fromStdString(page));
  });
  fetcher_->start();
}

void SiteRuleDialog::show_page(const QString& address, const QByteArray& page) {
  fetch_button_->setEnabled(true);
  // If the user changed the address box while the page was on its way, for example from ".../1" to
  // ".../2", the stale page is dropped and `page_` keeps what it had.
  if (address != chapter_address_->text().trimmed()) return;
  page_ = page.toStdString();
  // An empty response counts as no page, so the preview goes back to the prompt to fetch one.
  page_arrived_ = !page_.empty();
  // The page's whole text does not depend on the rule: shown once per page.
  rendered_->setPlainText(from_gbk(utf8_html_to_text(page_)));
  update_preview();
}

void SiteRuleDialog::update_preview() {
  SiteRule rule;
  std::string error;
  // The rule's path is passed as the source name, so error messages name the file.
  if (!parse_site_rule(rule_text_->toPlainText().toStdString(), rule_path_.toStdString(), &rule,
                       &error)) {
    findings_->setText(QString::fromStdString(error));
    return;
  }
  if (!page_arrived_) {
    findings_->setText(QStringLiteral("规则可用。按“预览”获取章节页面。"));
    return;
  }
  RuleFindings found;
  cleaned_->setPlainText(from_gbk(clean_chapter_page(page_, rule, &found)));
  QStringList said;
  // `describe_findings` lists only the parts of the rule that matched nothing, so an empty list
  // means every part found content.
  for (const std::string& line : describe_findings(rule, found)) {
    said << QString::fromStdString(line);
  }
  findings_->setText(said.isEmpty() ? QStringLiteral("规则的每一部分都找到了内容。")
                                    : said.join(QLatin1Char('\n')));
}

bool SiteRuleDialog::save_rule() {
  const QString& path = rule_path_;
  const QByteArray text = rule_text_->toPlainText().toUtf8();
  SiteRule rule;
  std::string error;
  if (!parse_site_rule(text.toStdString(), path.toStdString(), &rule, &error)) {
    findings_->setText(QString::fromStdString(error));
    return false;
  }
  // The parser accepts a rule without hosts, but a rule saved to the folder must name at least one
  // host.
  if (rule.hosts.empty()) {
    findings_->setText(path + QStringLiteral(": key 'hosts': a rule in the rules folder must name "
                                             "its hosts"));
    return false;
  }
  // Creates the rules folder on first use. If that fails, the error shows up when the file is
  // opened below.
  QDir().mkpath(QFileInfo(path).absolutePath());
  QSaveFile file(path);
  // QSaveFile writes to a temporary file and replaces the target only on commit, so an open,
  // short-write or commit failure leaves the old rule file as it was.
  if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size() || !file.commit()) {
    findings_->setText(QStringLiteral("无法保存 ") + path + QStringLiteral("：") +
                       file.errorString());
    return false;
  }
  // The book is updated only after the file is committed, so the book never holds a rule its file
  // lacks.
  rules_.put_rule(std::move(rule));
  return true;
}
