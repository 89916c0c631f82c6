/*
 * Tests SiteRuleDialog against a served demo book in the other layout and against a rule file on
 * disk. The first test feeds the dialog rule text by set_rule_text, reads its findings label and
 * its two preview panes, fetches a chapter page, and saves under a config folder of its own. The
 * second loads a rule whose file is named after no host, opens the dialog for one of its hosts,
 * and checks that the save rewrites that same file.
 */
#include "window/site_rule_dialog.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPlainTextEdit>
#include <string>

#include "app/served_book.h"
#include "demo_site/other_layout.h"
#include "rules/rule_loader.h"
#include "test_util.h"
#include "window/qt_wait.h"

namespace {

// Reads the demo rule afresh on each call, so the replace in the first test edits only its own
// copy.
QString rule_file_text() {
  QFile file(QStringLiteral(NOVEL_DEMO_RULE));
  EXPECT_TRUE(file.open(QIODevice::ReadOnly));
  return QString::fromUtf8(file.readAll());
}

TEST(SiteRuleDialog, PreviewsTheRuleAsItIsEditedAndSavesIt) {
  SiteOptions site;
  site.chapter_count = 3;
  site.layout = SiteLayout::kOther;
  ServedBook book(site);
  // The rules folder of this test alone.
  const std::string config = book.directory() + "/config";
  // XDG_CONFIG_HOME is pointed at the book's scratch folder for this test's lifetime, which is
  // where the load below looks for the saved file.
  const ScopedEnv config_env("XDG_CONFIG_HOME", config);
  ASSERT_TRUE(config_env.applied());
  const std::string catalogue = book.catalogue();
  // The chapter address is the catalogue address cut just before "/info/", followed by chapter 2's
  // path.
  const std::string chapter =
      catalogue.substr(0, catalogue.find("/info/")) + book.site().book().chapter_path(2);

  SiteRuleBook rules;
  SiteRuleDialog dialog(rules, QString::fromStdString(catalogue), QString::fromStdString(chapter));
  auto* cleaned = dialog.findChild<QPlainTextEdit*>(QStringLiteral("清理后文本"));
  auto* rendered = dialog.findChild<QPlainTextEdit*>(QStringLiteral("原始文本"));
  auto* findings = dialog.findChild<QLabel*>(QStringLiteral("规则结果"));
  ASSERT_TRUE(cleaned && rendered && findings);

  // "(x" opens a group it never closes, so the findings name the key remove_lines[0], and
  // save_rule refuses the rule.
  dialog.set_rule_text(QStringLiteral(R"({"hosts": ["127.0.0.1"], "remove_lines": ["(x"]})"));
  EXPECT_TRUE(findings->text().contains(QStringLiteral("key 'remove_lines[0]'")))
      << findings->text().toStdString();
  EXPECT_FALSE(dialog.save_rule());

  dialog.set_rule_text(rule_file_text());
  dialog.fetch_page();
  const QString ad = QString::fromUtf8(kOtherLayoutAdLine.data(),
                                       static_cast<qsizetype>(kOtherLayoutAdLine.size()));
  // Waits, up to wait_until's 30 s default, until the fetched page shows in the raw pane with the
  // ad line still in it.
  ASSERT_TRUE(wait_until([&] { return rendered->toPlainText().contains(ad); }));
  const QString title = QString::fromStdString(book.site().book().chapter_title(2));
  // The cleaned pane starts with chapter 2's title and has lost the ad line.
  EXPECT_TRUE(cleaned->toPlainText().startsWith(title)) << cleaned->toPlainText().toStdString();
  EXPECT_FALSE(cleaned->toPlainText().contains(ad));

  // An edit cleans the fetched page again at once: without the removal the ad stays.
  dialog.set_rule_text(
      rule_file_text().replace(QStringLiteral("请记住本书首发域名"), QStringLiteral("从未出现")));
  // No fetch runs between the edit and this check; set_rule_text alone cleans the page again, and
  // because the pattern now matches nothing the ad remains.
  EXPECT_TRUE(cleaned->toPlainText().contains(ad));
  EXPECT_TRUE(findings->text().contains(QStringLiteral("remove_lines[0]: no line matched")));

  ASSERT_TRUE(dialog.save_rule()) << findings->text().toStdString();
  SiteRule saved;
  std::string error;
  ASSERT_TRUE(load_site_rule_file(config + "/novel-collector/sites/127.0.0.1.json", &saved, &error))
      << error;
  // Saving also puts the rule into the SiteRuleBook, so the catalogue's host now finds it.
  EXPECT_NE(rules.host_rule(catalogue), nullptr);
}

// A rule file named otherwise than the host it serves is the one the dialog
// shows and saves; no second file for the host appears beside it.
TEST(SiteRuleDialog, EditsTheFileOfTheRuleThatServesTheHost) {
  TempDir folder("rule-dialog");
  const QString path = QString::fromStdString(folder.file("several-sites.json"));
  // One file holds a rule for two hosts; its name matches neither of them.
  const QByteArray original = R"({"hosts": ["example.com", "example.org"]})";
  write_file(path.toStdString(), original.toStdString());
  SiteRule rule;
  std::string error;
  ASSERT_TRUE(load_site_rule_file(path.toStdString(), &rule, &error)) << error;
  SiteRuleBook rules;
  rules.put_rule(std::move(rule));

  SiteRuleDialog dialog(rules, QStringLiteral("http://www.example.org/book/1/"), QString());
  auto* text = dialog.findChild<QPlainTextEdit*>(QStringLiteral("规则文本"));
  ASSERT_NE(text, nullptr);
  // The editor shows the file's text byte for byte.
  EXPECT_EQ(text->toPlainText(), QString::fromUtf8(original));

  const QString edited = QStringLiteral(R"({"hosts": ["example.com", "example.org"], "cut": []})");
  dialog.set_rule_text(edited);
  ASSERT_TRUE(dialog.save_rule());
  EXPECT_EQ(QString::fromStdString(read_file(path.toStdString())), edited);
  // After the save the folder still holds only the original file.
  EXPECT_EQ(QDir(QString::fromStdString(folder.path())).entryList(QDir::Files),
            QStringList{QStringLiteral("several-sites.json")});
  // The rule the book serves for the host still records the original file as its source.
  EXPECT_EQ(rules.host_rule("http://www.example.org/")->source, path.toStdString());
}

}  // namespace
