/*
 * Tests EpubWriter by writing books into a temporary directory, reading each archive back with
 * read_zip and parsing its XML parts with QXmlStreamReader. Small helpers reduce a part to element
 * texts, attribute values or a nested rendering of the navigation list, so every check compares
 * plain strings. The cases cover the container, package and navigation documents, an identifier
 * tied to the catalogue address, replacing an earlier file, a failed write, details with cover and
 * volumes, parts left out with a note, and how lay_out_chapter cleans a chapter's text.
 */
#include "export/epub_writer.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <QXmlStreamReader>
#include <algorithm>

#include "export/book_fields.h"
#include "export/epub_chapter.h"
#include "export/epub_reader.h"

namespace {

// A fixed modification time, so the package's modified meta can be compared with an exact string.
const QDateTime kModified = QDateTime::fromSecsSinceEpoch(1'800'000'000, Qt::UTC);

// The first entry with exactly that name, or nullptr; the pointer points into `entries` and is
// valid only while that vector lives and is not changed.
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
    // readElementText reads through the element's end tag, so the loop goes on from the token
    // after it.
    if (xml.readNext() == QXmlStreamReader::StartElement && xml.name() == element) {
      texts.append(xml.readElementText());
    }
  }
  // The error is checked once after the loop, which stops either at the end of the input or at the
  // first parse error.
  EXPECT_FALSE(xml.hasError()) << xml.errorString().toStdString();
  return texts;
}

class EpubWriterTest : public ::testing::Test {
 protected:
  std::string path(const char* name) const { return dir_.filePath(name).toStdString(); }

  // Writes each text as a chapter numbered from 1 and reads the archive back; a failed write is
  // recorded, and read_zip then gives whatever file is at the path, or nothing when none can be
  // opened.
  std::vector<ZipEntry> write(const std::vector<std::string>& chapters, const QString& address,
                              const char* name = "book.epub") {
    // The title holds <, >, & and quotes, so every test also checks that the package escapes them.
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
  // The first chapter has indented paragraphs split by blank lines; the second holds only a line
  // break; the third starts with a blank line and has a control character before an emoji in its
  // title.
  const std::vector<ZipEntry> entries =
      write({"\r\n第1章 <开始> & \"A\"\r\n　　甲乙\r\n\r\n　　丙丁\r\n\r\n", "\r\n",
             "  \r\n第3章 \x01😀'x'\r\n正文\r\n"},
            "http://127.0.0.1/info/1");
  ASSERT_FALSE(entries.empty());
  // An EPUB container must begin with an uncompressed mimetype entry so readers can recognise it
  // from its leading bytes.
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
  // The only meta element is the modification time, written in UTC with a Z suffix.
  EXPECT_EQ(element_texts(package->bytes, "meta"), QStringList{"2027-01-15T08:00:00Z"});
  // No cover or introduction page appears because neither was set.
  EXPECT_EQ(std::count_if(entries.begin(), entries.end(),
                          [](const ZipEntry& e) { return e.name.ends_with(".xhtml"); }),
            4);  // three chapters and the navigation document

  const ZipEntry* navigation = find_entry(entries, "OEBPS/nav.xhtml");
  ASSERT_NE(navigation, nullptr);
  // The parsed link texts equal the raw titles, so the escaping of <, & and quotes round-trips;
  // the control character is gone and the empty chapter gets a placeholder title.
  const QStringList titles = {"第1章 <开始> & \"A\"", "第2章（无内容）", "第3章 😀'x'"};
  EXPECT_EQ(element_texts(navigation->bytes, "a"), titles);

  const ZipEntry* first = find_entry(entries, "OEBPS/c1.xhtml");
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(element_texts(first->bytes, "h1"), QStringList{titles[0]});
  // The ideographic indent is trimmed and blank lines make no empty paragraphs.
  EXPECT_EQ(element_texts(first->bytes, "p"), (QStringList{"甲乙", "丙丁"}));
  const ZipEntry* empty = find_entry(entries, "OEBPS/c2.xhtml");
  ASSERT_NE(empty, nullptr);
  // A chapter with no text still gets a page, with one placeholder paragraph.
  EXPECT_EQ(element_texts(empty->bytes, "p"), QStringList{"这一章没有取得内容。"});
}

TEST_F(EpubWriterTest, IdentifierFollowsTheCatalogueAddress) {
  const auto identifier = [](const std::vector<ZipEntry>& entries) {
    const ZipEntry* package = find_entry(entries, "OEBPS/content.opf");
    return package == nullptr ? QStringList() : element_texts(package->bytes, "identifier");
  };
  // Separate file names keep each book apart; the same address with other content gives the same
  // identifier, and another address gives a different one.
  const QStringList first = identifier(write({"a\r\n"}, "http://a/info/1", "1.epub"));
  ASSERT_EQ(first.size(), 1);
  EXPECT_TRUE(first[0].startsWith("urn:uuid:"));
  EXPECT_EQ(identifier(write({"b\r\n"}, "http://a/info/1", "2.epub")), first);
  EXPECT_NE(identifier(write({"a\r\n"}, "http://a/info/2", "3.epub")), first);
}

TEST_F(EpubWriterTest, ReplacesAnEarlierBookAndReportsAFailedWrite) {
  write({"a\r\n", "b\r\n", "c\r\n"}, "x");
  const std::vector<ZipEntry> entries = write({"a\r\n"}, "x");
  // The second write replaces the three-chapter book rather than adding to it, so chapter 2's page
  // is gone.
  EXPECT_EQ(find_entry(entries, "OEBPS/c2.xhtml"), nullptr);
  EXPECT_NE(find_entry(entries, "OEBPS/c1.xhtml"), nullptr);

  EpubWriter writer({"t", "x", kModified});
  std::string error;
  // The directory "missing" is never created, so the write fails and must say why.
  EXPECT_FALSE(writer.write(path("missing/book.epub"), &error));
  EXPECT_FALSE(error.empty());
}

// The attribute `name` of every `element` in the XML `bytes`.
QStringList attribute_values(const std::string& bytes, const QString& element,
                             const QString& name) {
  QStringList values;
  QXmlStreamReader xml(QByteArray::fromStdString(bytes));
  while (!xml.atEnd()) {
    if (xml.readNext() == QXmlStreamReader::StartElement && xml.name() == element) {
      // An element lacking the attribute gives an empty string, so the list has one value per
      // element; unlike element_texts, parse errors are not checked here.
      values.append(xml.attributes().value(name).toString());
    }
  }
  return values;
}

// The navigation document's list as nested text: "a" for a leaf entry,
// "a[b,c]" for one with entries under it.
QString table_of_contents(const std::string& navigation) {
  QString out;
  QXmlStreamReader xml(QByteArray::fromStdString(navigation));
  bool after_item = false;
  int depth = 0;
  while (!xml.atEnd()) {
    const QXmlStreamReader::TokenType token = xml.readNext();
    // depth++ > 0 is false only for the outermost list, so only nested lists add "["; after_item
    // is reset so the first entry inside gets no leading comma.
    if (token == QXmlStreamReader::StartElement && xml.name() == u"ol" && depth++ > 0) {
      out += u'[';
      after_item = false;
    } else if (token == QXmlStreamReader::EndElement && xml.name() == u"ol" && --depth > 0) {
      out += u']';
    } else if (token == QXmlStreamReader::StartElement && xml.name() == u"a") {
      if (after_item) out += u',';
      // Only link texts are taken, so an entry shows up only when it is a link.
      out += xml.readElementText();
      after_item = true;
    }
  }
  EXPECT_FALSE(xml.hasError()) << xml.errorString().toStdString();
  return out;
}

TEST_F(EpubWriterTest, AuthorDescriptionCategoryCoverAndNestedVolumes) {
  EpubWriter writer(
      {QStringLiteral("书"), QStringLiteral("http://book.mozhou.example/info/7"), kModified});
  // The author holds an ampersand and the description holds a line break and markup, to check that
  // both stay text.
  writer.set_details({"某 & 人", "第一段。\n第二段 <很长>。", "玄幻"});
  writer.set_cover(tiny_png());
  // Volumes take chapter indices 0–1 and 3–4, so 第3章 is left between them at the top level of the
  // navigation list.
  writer.set_volumes({{"第一卷 起", 0, 2}, {"第二卷 承", 3, 2}});
  for (int number = 1; number <= 5; ++number) {
    writer.add_chapter(number, "第" + std::to_string(number) + "章\r\n　　正文\r\n");
  }
  std::string error;
  ASSERT_TRUE(writer.write(path("full.epub"), &error)) << error;
  // Nothing was bad, so no part was left out with a note.
  EXPECT_TRUE(writer.notes().empty());
  const std::vector<ZipEntry> entries = read_zip(path("full.epub"));

  const ZipEntry* package = find_entry(entries, "OEBPS/content.opf");
  ASSERT_NE(package, nullptr);
  EXPECT_EQ(element_texts(package->bytes, "creator"), QStringList{"某 & 人"});
  EXPECT_EQ(element_texts(package->bytes, "description"), QStringList{"第一段。\n第二段 <很长>。"});
  EXPECT_EQ(element_texts(package->bytes, "subject"), QStringList{"玄幻"});
  EXPECT_EQ(element_texts(package->bytes, "source"),
            QStringList{"http://book.mozhou.example/info/7"});
  // Exactly one manifest item is marked as the cover image.
  EXPECT_EQ(attribute_values(package->bytes, "item", "properties").count("cover-image"), 1);
  const QStringList spine = attribute_values(package->bytes, "itemref", "idref");
  ASSERT_GE(spine.size(), 3);
  // The reading order opens with the cover page and the introduction before the first chapter.
  EXPECT_EQ(spine.mid(0, 3), (QStringList{"cover", "intro", "c1"}));

  const ZipEntry* image = find_entry(entries, "OEBPS/cover.png");
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(image->bytes, tiny_png());
  const ZipEntry* cover_page = find_entry(entries, "OEBPS/cover.xhtml");
  ASSERT_NE(cover_page, nullptr);
  EXPECT_EQ(attribute_values(cover_page->bytes, "img", "src"), QStringList{"cover.png"});
  const ZipEntry* intro = find_entry(entries, "OEBPS/intro.xhtml");
  ASSERT_NE(intro, nullptr);
  EXPECT_EQ(element_texts(intro->bytes, "p"),
            (QStringList{"作者：某 & 人", "类别：玄幻", "第一段。", "第二段 <很长>。"}));

  const ZipEntry* navigation = find_entry(entries, "OEBPS/nav.xhtml");
  ASSERT_NE(navigation, nullptr);
  // The introduction is listed as 简介 ahead of the chapters, while the cover page gets no entry.
  EXPECT_EQ(table_of_contents(navigation->bytes),
            "简介,第一卷 起[第1章,第2章],第3章,第二卷 承[第4章,第5章]");
}

// Each case spoils one part; the book must still be written, with at most one note saying what was
// left out, and the remaining parts intact.
TEST_F(EpubWriterTest, BadPartsAreLeftOutWithANote) {
  struct Case {
    const char* name;
    std::string cover;
    EpubDetails details;
    BookVolumes volumes;
    std::string note;  // the start of the one note expected
    QString contents;
  };
  // One mebibyte of a single letter, far past any description limit.
  const std::string huge_description(1 << 20, 'x');
  const std::vector<Case> cases = {
      {"HTML cover",
       "<!DOCTYPE html><html>404</html>",
       {},
       {},
       "没有封面：封面地址给出的是网页",
       "第1章,第2章"},
      {"empty cover", "", {}, {}, "没有封面：封面是空的", "第1章,第2章"},
      {"oversized cover",
       "\xFF\xD8\xFF" + std::string(50 << 20, '\0'),
       {},
       {},
       "没有封面：封面大于",
       "第1章,第2章"},
      {"author of nothing but markup",
       tiny_png(),
       {"<b>\x01</b>", "", ""},
       {},
       "作者没有可读的文字",
       "第1章,第2章"},
      {"megabyte description",
       tiny_png(),
       {"", huge_description, ""},
       {},
       "简介过长",
       "简介,第1章,第2章"},
      {"empty and overlapping volumes",
       tiny_png(),
       {},
       {{"卷一", 0, 2}, {"  ", 0, 1}, {"空", 1, 0}, {"重叠", 1, 1}},
       "",
       "卷一[第1章,第2章]"},
  };
  for (const Case& c : cases) {
    EpubWriter writer({QStringLiteral("书"), QStringLiteral("x"), kModified});
    writer.set_cover(c.cover);
    writer.set_details(c.details);
    writer.set_volumes(c.volumes);
    writer.add_chapter(1, "第1章\r\n");
    writer.add_chapter(2, "第2章\r\n");
    std::string error;
    ASSERT_TRUE(writer.write(path("bad.epub"), &error)) << c.name << ": " << error;
    if (c.note.empty()) {
      EXPECT_TRUE(writer.notes().empty()) << c.name;
    } else {
      ASSERT_EQ(writer.notes().size(), 1u) << c.name;
      EXPECT_TRUE(writer.notes()[0].starts_with(c.note)) << c.name << ": " << writer.notes()[0];
    }
    const std::vector<ZipEntry> entries = read_zip(path("bad.epub"));
    const ZipEntry* package = find_entry(entries, "OEBPS/content.opf");
    ASSERT_NE(package, nullptr) << c.name;
    // Whether the cover should survive is judged by sniff_cover on the same bytes, so the
    // expectation follows the writer's own reading of what an image is.
    const bool cover_kept = sniff_cover(c.cover).type != CoverType::kNone;
    EXPECT_EQ(attribute_values(package->bytes, "item", "properties").contains("cover-image"),
              cover_kept)
        << c.name;
    // No case has an author with readable text, so no creator element may appear.
    EXPECT_TRUE(element_texts(package->bytes, "creator").isEmpty()) << c.name;
    for (const QString& description : element_texts(package->bytes, "description")) {
      // A long description is cut; the bound allows one character beyond
      // kMaxDescriptionCharacters.
      EXPECT_LE(description.size(), static_cast<qsizetype>(kMaxDescriptionCharacters + 1))
          << c.name;
    }
    const ZipEntry* navigation = find_entry(entries, "OEBPS/nav.xhtml");
    ASSERT_NE(navigation, nullptr) << c.name;
    EXPECT_EQ(table_of_contents(navigation->bytes), c.contents) << c.name;
  }
}

// lay_out_chapter takes the first line with text as the title and each later line with text as a
// paragraph ended by a newline.
TEST(LayOutChapter, TitleParagraphsAndWhatXmlCannotHold) {
  struct Case {
    const char* name;
    std::string text;
    std::string title;
    std::string paragraphs;  // each ended by "\n"
  };
  std::string long_line;
  for (int i = 0; i < 120; ++i) long_line += "长";
  const std::vector<Case> cases = {
      {"nothing but line breaks", "\r\n\r\n", "", ""},
      {"lone CR and LF", "题\n甲\r乙\n", "题", "甲乙\n"},
      {"control characters dropped", "\x1B[题]\x7F\r\n\tA\xC2\x85\r\n", "[题]", "A\n"},
      {"noncharacters replaced", "\xEF\xBF\xBE\xF4\x8F\xBF\xBF\xEF\xB7\x90", "\uFFFD\uFFFD\uFFFD",
       ""},
      {"malformed UTF-8 replaced byte by byte", "\xC3(\xED\xA0\x80", "\uFFFD(\uFFFD\uFFFD\uFFFD",
       ""},
      {"ideographic and no-break spaces trimmed", "\u3000\u3000题\u00A0\n\u3000\u3000甲 乙\u3000",
       "题", "甲 乙\n"},
      {"controls between spaces at the ends", "题\n \x01\u3000甲\x02 \x7F\n", "题", "甲\n"},
      {"long first line cut in the title and kept whole", long_line + "\n正文",
       long_line.substr(0, kMaxTitleLength * 3) + "…", long_line + "\n正文\n"},
  };
  for (const Case& c : cases) {
    const EpubChapterLayout layout = lay_out_chapter(c.text);
    EXPECT_EQ(layout.title, c.title) << c.name;
    EXPECT_EQ(layout.paragraphs, c.paragraphs) << c.name;
  }
}

}  // namespace
