#include "export/epub_writer.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <QXmlStreamReader>
#include <algorithm>

#include "export/epub_chapter.h"
#include "export/epub_reader.h"

namespace {

const QDateTime kModified = QDateTime::fromSecsSinceEpoch(1'800'000'000, Qt::UTC);

const ZipEntry* find_entry(const std::vector<ZipEntry>& entries, const std::string& name) {
  const auto it = std::find_if(entries.begin(), entries.end(),
                               [&](const ZipEntry& entry) { return entry.name == name; });
  return it == entries.end() ? nullptr : &*it;
}

// The texts of every `element` in the XML `bytes`; fails the test when the
// XML is not well-formed.
QStringList element_texts(const std::string& bytes, const QString& element) {
  QStringList texts;
  QXmlStreamReader xml(QByteArray::fromStdString(bytes));
  while (!xml.atEnd()) {
    if (xml.readNext() == QXmlStreamReader::StartElement && xml.name() == element) {
      texts.append(xml.readElementText());
    }
  }
  EXPECT_FALSE(xml.hasError()) << xml.errorString().toStdString();
  return texts;
}

class EpubWriterTest : public ::testing::Test {
 protected:
  std::string path(const char* name) const { return dir_.filePath(name).toStdString(); }

  std::vector<ZipEntry> write(const std::vector<std::string>& chapters, const QString& address,
                              const char* name = "book.epub") {
    EpubWriter writer({QStringLiteral("书 <名> & \"引号\""), address, kModified});
    for (size_t i = 0; i < chapters.size(); ++i) {
      writer.add_chapter(static_cast<int>(i + 1), chapters[i]);
    }
    std::string error;
    EXPECT_TRUE(writer.write(path(name), &error)) << error;
    return read_zip(path(name));
  }

  QTemporaryDir dir_;
};

TEST_F(EpubWriterTest, ContainerPackageAndNavigationListEveryChapter) {
  const std::vector<ZipEntry> entries =
      write({"\r\n第1章 <开始> & \"A\"\r\n　　甲乙\r\n\r\n　　丙丁\r\n\r\n", "\r\n",
             "  \r\n第3章 \x01😀'x'\r\n正文\r\n"},
            "http://127.0.0.1/info/1");
  ASSERT_FALSE(entries.empty());
  EXPECT_EQ(entries[0].name, "mimetype");
  EXPECT_TRUE(entries[0].stored);
  EXPECT_EQ(entries[0].bytes, "application/epub+zip");

  const ZipEntry* container = find_entry(entries, "META-INF/container.xml");
  ASSERT_NE(container, nullptr);
  EXPECT_NE(container->bytes.find("full-path=\"OEBPS/content.opf\""), std::string::npos);

  const ZipEntry* package = find_entry(entries, "OEBPS/content.opf");
  ASSERT_NE(package, nullptr);
  EXPECT_EQ(element_texts(package->bytes, "title"), QStringList{"书 <名> & \"引号\""});
  EXPECT_EQ(element_texts(package->bytes, "language"), QStringList{"zh"});
  EXPECT_EQ(element_texts(package->bytes, "meta"), QStringList{"2027-01-15T08:00:00Z"});
  EXPECT_EQ(std::count_if(entries.begin(), entries.end(),
                          [](const ZipEntry& e) { return e.name.ends_with(".xhtml"); }),
            4);  // three chapters and the navigation document

  const ZipEntry* navigation = find_entry(entries, "OEBPS/nav.xhtml");
  ASSERT_NE(navigation, nullptr);
  const QStringList titles = {"第1章 <开始> & \"A\"", "第2章（无内容）", "第3章 😀'x'"};
  EXPECT_EQ(element_texts(navigation->bytes, "a"), titles);

  const ZipEntry* first = find_entry(entries, "OEBPS/c1.xhtml");
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(element_texts(first->bytes, "h1"), QStringList{titles[0]});
  EXPECT_EQ(element_texts(first->bytes, "p"), (QStringList{"甲乙", "丙丁"}));
  const ZipEntry* empty = find_entry(entries, "OEBPS/c2.xhtml");
  ASSERT_NE(empty, nullptr);
  EXPECT_EQ(element_texts(empty->bytes, "p"), QStringList{"这一章没有取得内容。"});
}

TEST_F(EpubWriterTest, IdentifierFollowsTheCatalogueAddress) {
  const auto identifier = [](const std::vector<ZipEntry>& entries) {
    const ZipEntry* package = find_entry(entries, "OEBPS/content.opf");
    return package == nullptr ? QStringList() : element_texts(package->bytes, "identifier");
  };
  const QStringList first = identifier(write({"a\r\n"}, "http://a/info/1", "1.epub"));
  ASSERT_EQ(first.size(), 1);
  EXPECT_TRUE(first[0].startsWith("urn:uuid:"));
  EXPECT_EQ(identifier(write({"b\r\n"}, "http://a/info/1", "2.epub")), first);
  EXPECT_NE(identifier(write({"a\r\n"}, "http://a/info/2", "3.epub")), first);
}

TEST_F(EpubWriterTest, ReplacesAnEarlierBookAndReportsAFailedWrite) {
  write({"a\r\n", "b\r\n", "c\r\n"}, "x");
  const std::vector<ZipEntry> entries = write({"a\r\n"}, "x");
  EXPECT_EQ(find_entry(entries, "OEBPS/c2.xhtml"), nullptr);
  EXPECT_NE(find_entry(entries, "OEBPS/c1.xhtml"), nullptr);

  EpubWriter writer({"t", "x", kModified});
  std::string error;
  EXPECT_FALSE(writer.write(path("missing/book.epub"), &error));
  EXPECT_FALSE(error.empty());
}

TEST(LayOutChapter, TitleParagraphsAndWhatXmlCannotHold) {
  struct Case {
    const char* name;
    std::string text;
    QString title;
    QStringList paragraphs;
  };
  const QString long_line = QString(120, u'长');
  const std::vector<Case> cases = {
      {"nothing but line breaks", "\r\n\r\n", "", {}},
      {"lone CR and LF", "题\n甲\r乙\n", "题", {"甲乙"}},
      {"control characters dropped", "\x1B[题]\x7F\r\n\tA\xC2\x85\r\n", "[题]", {"A"}},
      {"noncharacters replaced",
       "\xEF\xBF\xBE\xF4\x8F\xBF\xBF\xEF\xB7\x90",
       "\uFFFD\uFFFD\uFFFD",
       {}},
      {"long first line cut in the title and kept whole",
       long_line.toStdString() + "\n正文",
       long_line.left(kMaxTitleLength) + "…",
       {long_line, "正文"}},
  };
  for (const Case& c : cases) {
    const EpubChapterLayout layout = lay_out_chapter(c.text);
    EXPECT_EQ(layout.title, c.title) << c.name;
    EXPECT_EQ(layout.paragraphs, c.paragraphs) << c.name;
  }
}

}  // namespace
