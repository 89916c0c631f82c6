// Runs epubcheck over whole books written by EpubWriter: the demo book, a
// long book and one whose texts hold what XML must escape or cannot hold.
#include <gtest/gtest.h>

#include <QProcess>
#include <QTemporaryDir>
#include <functional>

#include "demo_site/book_pages.h"
#include "export/epub_reader.h"
#include "export/epub_writer.h"

namespace {

// The cleaned text of a demo chapter, as a collection gives it.
std::string demo_chapter(const GeneratedBook& book, int chapter) {
  return book.cleaned_chapter_lines(chapter) + "\r\n";
}

// epubcheck's report on `path`; empty when it found no error and no warning.
std::string epubcheck_problems(const std::string& path) {
  QProcess check;
  check.setProcessChannelMode(QProcess::MergedChannels);
  // epubcheck follows the reading order recursively, one frame per chapter:
  // a long book needs more than the default thread stack.
  check.start(JAVA_PROGRAM, {"-Xss64m", "-jar", EPUBCHECK_JAR, QString::fromStdString(path)});
  if (!check.waitForFinished(540'000)) return "epubcheck did not finish";
  const QString output = QString::fromUtf8(check.readAll());
  const bool clean = check.exitCode() == 0 && !output.contains("WARNING") &&
                     !output.contains("ERROR") && output.contains("No errors or warnings");
  return clean ? std::string() : output.left(2000).toStdString();
}

// Writes a book of `chapters` (UTF-8 texts), with what `dress` adds to it,
// and runs epubcheck over it.
void check_book(const char* name, const QString& title, const std::vector<std::string>& chapters,
                const std::function<void(EpubWriter&)>& dress = nullptr) {
  QTemporaryDir dir;
  EpubWriter writer({title, QStringLiteral("http://127.0.0.1:8080/info/1012919215"),
                     QDateTime::currentDateTimeUtc()});
  if (dress) dress(writer);
  for (size_t i = 0; i < chapters.size(); ++i) {
    writer.add_chapter(static_cast<int>(i + 1), chapters[i]);
  }
  const std::string path = dir.filePath(QString(name) + ".epub").toStdString();
  std::string error;
  ASSERT_TRUE(writer.write(path, &error)) << name << ": " << error;
  EXPECT_EQ(epubcheck_problems(path), "") << name;
}

void check_demo_book(const char* name, int chapter_count, uint64_t seed) {
  const GeneratedBook book(chapter_count, seed);
  std::vector<std::string> chapters;
  for (int chapter = 1; chapter <= book.chapter_count(); ++chapter) {
    chapters.push_back(demo_chapter(book, chapter));
  }
  check_book(name, QString::fromStdString(book.title()), chapters);
}

// One test per book, so that they run side by side.
TEST(Epubcheck, DemoBookIsClean) { check_demo_book("demo", 300, 1); }

TEST(Epubcheck, BookOfFiveThousandChaptersIsClean) { check_demo_book("long", 5000, 7); }

TEST(Epubcheck, TextsThatXmlMustEscapeOrCannotHoldAreClean) {
  check_book("hard texts", "<b>&amp;\"书'\x01\U0001F600",
             {"第1章 <i>&lt;\"'\x02\x1F\r\n　　a < b && c > d\x0B\r\n", "\r\n",
              "\xEF\xBF\xBE\U00020000\U0001F600 第3章\r\n\xEF\xB7\x90]]>\r\n",
              std::string("含\0零\r\n", 10), "\xC2\x85\xC2\xA0\xE2\x80\xA8\r\n"});
  check_book("no chapter", "空", {});
}

TEST(Epubcheck, BookWithDetailsCoverAndVolumesIsClean) {
  const GeneratedBook book(40, 3);
  std::vector<std::string> chapters;
  for (int chapter = 1; chapter <= book.chapter_count(); ++chapter) {
    chapters.push_back(demo_chapter(book, chapter));
  }
  check_book("dressed", QString::fromStdString(book.title()), chapters, [](EpubWriter& writer) {
    writer.set_details(
        {"青衫客 <b>&</b>", "　　少年持舟渡墨海。\n　　一念起，万卷生。\x01", "玄幻"});
    writer.set_cover(tiny_png());
    writer.set_volumes({{"第一卷 起", 2, 10}, {"第二卷 <承>", 12, 28}});
  });
}

}  // namespace
