// Runs epubcheck over whole books written by EpubWriter: the demo book, a
// long book and one whose texts hold what XML must escape or cannot hold.
#include <gtest/gtest.h>

#include <QProcess>
#include <QTemporaryDir>

#include "demo_site/book_pages.h"
#include "export/epub_writer.h"

namespace {

// The cleaned text of a demo chapter, as a collection gives it.
std::string demo_chapter(const GeneratedBook& book, int chapter) {
  const ChapterText text = book.chapter_text(chapter);
  std::string row = text.title + "\r\n";
  for (const std::string& paragraph : text.paragraphs) row += "　　" + paragraph + "\r\n";
  return row + "\r\n";
}

// epubcheck's report on `path`; empty when it found no error and no warning.
std::string epubcheck_problems(const std::string& path) {
  QProcess check;
  check.setProcessChannelMode(QProcess::MergedChannels);
  check.start(JAVA_PROGRAM, {"-jar", EPUBCHECK_JAR, QString::fromStdString(path)});
  if (!check.waitForFinished(540'000)) return "epubcheck did not finish";
  const QString output = QString::fromUtf8(check.readAll());
  const bool clean = check.exitCode() == 0 && !output.contains("WARNING") &&
                     !output.contains("ERROR") && output.contains("No errors or warnings");
  return clean ? std::string() : output.toStdString();
}

struct BookCase {
  const char* name;
  QString title;
  std::vector<std::string> chapters;
};

TEST(Epubcheck, FindsNoErrorOrWarning) {
  const GeneratedBook demo(300, 1);
  const GeneratedBook long_book(5000, 7);
  std::vector<BookCase> books = {
      {"demo", QString::fromStdString(demo.title()), {}},
      {"long", QString::fromStdString(long_book.title()), {}},
      {"hard texts",
       "<b>&amp;\"书'\x01\U0001F600",
       {"第1章 <i>&lt;\"'\x02\x1F\r\n　　a < b && c > d\x0B\r\n", "\r\n",
        "\xEF\xBF\xBE\U00020000\U0001F600 第3章\r\n\xEF\xB7\x90]]>\r\n",
        std::string("含\0零\r\n", 10), "\xC2\x85\xC2\xA0\xE2\x80\xA8\r\n"}},
      {"no chapter", "空", {}},
  };
  for (int chapter = 1; chapter <= demo.chapter_count(); ++chapter) {
    books[0].chapters.push_back(demo_chapter(demo, chapter));
  }
  for (int chapter = 1; chapter <= long_book.chapter_count(); ++chapter) {
    books[1].chapters.push_back(demo_chapter(long_book, chapter));
  }

  QTemporaryDir dir;
  for (const BookCase& book : books) {
    EpubWriter writer({book.title, QStringLiteral("http://127.0.0.1:8080/info/1012919215"),
                       QDateTime::currentDateTimeUtc()});
    for (size_t i = 0; i < book.chapters.size(); ++i) {
      writer.add_chapter(static_cast<int>(i + 1), book.chapters[i]);
    }
    const std::string path = dir.filePath(QString(book.name) + ".epub").toStdString();
    std::string error;
    ASSERT_TRUE(writer.write(path, &error)) << book.name << ": " << error;
    EXPECT_EQ(epubcheck_problems(path), "") << book.name;
  }
}

}  // namespace
