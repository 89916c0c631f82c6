// Opens books written by EpubWriter in a reader application's own tools:
// ebook-meta must read the title, author, description and cover, and
// ebook-convert must give every chapter, in order, as text. Skipped, with the
// reason, where those tools are not installed.
#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include "demo_site/book_pages.h"
#include "export/epub_reader.h"
#include "export/epub_writer.h"

namespace {

// Limit on each tool run, in milliseconds: five minutes.
constexpr int kTimeoutMs = 300'000;

// The output of `program` run with `arguments`; empty when it failed.
QString run(const QString& program, const QStringList& arguments) {
  QProcess process;
  // Merging the error channel into the output puts whatever the tool printed into both the failure
  // message and the returned text.
  process.setProcessChannelMode(QProcess::MergedChannels);
  process.start(program, arguments);
  // A timeout or a nonzero exit adds a failure without stopping the test; the empty result then
  // fails every check that reads it.
  if (!process.waitForFinished(kTimeoutMs) || process.exitCode() != 0) {
    ADD_FAILURE() << program.toStdString() << " failed: " << process.readAll().toStdString();
    return QString();
  }
  return QString::fromUtf8(process.readAll());
}

TEST(Calibre, ReadsTheDetailsCoverAndEveryChapterInOrder) {
  const QString meta = QStandardPaths::findExecutable("ebook-meta");
  const QString convert = QStandardPaths::findExecutable("ebook-convert");
  if (meta.isEmpty() || convert.isEmpty()) {
    GTEST_SKIP() << "calibre's ebook-meta and ebook-convert are not installed";
  }
  QTemporaryDir dir;
  const GeneratedBook book(30, 11);
  EpubWriter writer({QString::fromStdString(book.title()),
                     QStringLiteral("http://127.0.0.1:8080/info/1012919215"),
                     QDateTime::currentDateTimeUtc()});
  writer.set_details({"青衫客", "少年持舟渡墨海。", "玄幻"});
  writer.set_cover(tiny_png());
  writer.set_volumes({{"第一卷 起", 0, 10}, {"第二卷 承", 10, 20}});
  for (int chapter = 1; chapter <= book.chapter_count(); ++chapter) {
    // Each chapter text ends with CR LF, as the other export tests give chapter texts.
    writer.add_chapter(chapter, book.cleaned_chapter_lines(chapter) + "\r\n");
  }
  const QString path = dir.filePath("book.epub");
  std::string error;
  ASSERT_TRUE(writer.write(path.toStdString(), &error)) << error;

  const QString cover = dir.filePath("cover.png");
  // With --get-cover the tool writes the cover into a file beside the book, and its printed
  // details carry the title, author and description checked below.
  const QString details = run(meta, {path, "--get-cover=" + cover});
  EXPECT_TRUE(details.contains(QString::fromStdString(book.title()))) << details.toStdString();
  EXPECT_TRUE(details.contains("青衫客")) << details.toStdString();
  EXPECT_TRUE(details.contains("少年持舟渡墨海。")) << details.toStdString();
  QFile cover_file(cover);
  // The cover file exists only when a cover was extracted, so its absence is reported together
  // with the printed details.
  ASSERT_TRUE(cover_file.open(QIODevice::ReadOnly)) << "no cover: " << details.toStdString();
  EXPECT_FALSE(cover_file.readAll().isEmpty());

  const QString text_path = dir.filePath("book.txt");
  // ebook-convert picks plain text as the output format from the .txt extension.
  run(convert, {path, text_path});
  QFile text_file(text_path);
  ASSERT_TRUE(text_file.open(QIODevice::ReadOnly));
  const QString text = QString::fromUtf8(text_file.readAll());
  // Each title is searched for from just past the previous match, so a chapter that is missing or
  // placed before an earlier one fails the search.
  qsizetype at = 0;
  for (int chapter = 1; chapter <= book.chapter_count(); ++chapter) {
    const QString title = QString::fromStdString(book.chapter_title(chapter));
    const qsizetype found = text.indexOf(title, at);
    ASSERT_GE(found, 0) << "chapter " << chapter << " missing or out of order";
    at = found + title.size();
  }
}

}  // namespace
