/*
 * Exercises export_ticked_chapters on a ControlModel filled row by row: only ticked rows are
 * written, in row order, into one file named from the title inside the given directory, in the
 * chosen encoding and format. A ledger beside the files records the catalogue address each export
 * came from, and that decides whether an existing file of the same name is replaced or kept, with
 * the book then written under a numbered name. safe_file_name's rules for titles, the loss counts
 * and the user messages are checked as well.
 */
#include "app/text_export.h"

#include <gtest/gtest.h>

#include <QString>
#include <algorithm>
#include <filesystem>
#include <iterator>
#include <string>
#include <vector>

#include "app/control_model.h"
#include "app/exported_books.h"
#include "app/gbk_qt.h"
#include "test_util.h"
#include "text/conversions.h"

namespace {

namespace fs = std::filesystem;

// Converts a UTF-8 literal to the GBK bytes rows and titles hold, so expected texts can be written
// readably.
std::string gbk(const char* utf8) { return to_gbk(QString::fromUtf8(utf8)); }

class TextExport : public ::testing::Test {
 protected:
  // Appends a row after the last, numbered from one, and gives it the GBK text, the UTF-8 text
  // (empty when GBK holds the chapter whole) and its tick.
  void add_chapter(const std::string& text, bool ticked, const std::string& unicode = "") {
    int row = controls_.row_count(ListView::kContentList);
    controls_.insert_row(ListView::kContentList, row, std::to_string(row + 1));
    controls_.set_chapter_text(row, text, unicode);
    controls_.set_row_checked(row, ticked);
  }

  ControlModel controls_;
  // Each test gets its own scratch directory, so files left by one test cannot meet another's.
  const TempDir scratch_{"app-export"};
  const fs::path directory_{scratch_.path()};
};

TEST_F(TextExport, WritesTheTickedRowsInOrderAsGbkWithCrLf) {
  add_chapter(gbk("第一章\r\n正文一\r\n"), true);
  add_chapter(gbk("第二章\r\n正文二\r\n"), false);
  add_chapter(gbk("第三章\r\n正文三\r\n"), true);
  // A text of only CRLF counts as an empty chapter yet is still written: it gives the last
  // "\r\n\r\n" of the expected file.
  add_chapter("\r\n", true);  // a chapter whose text did not arrive

  ExportResult result = export_ticked_chapters(controls_, gbk("墨舟测试书"), directory_.string());
  ASSERT_TRUE(result.written) << result.reason;
  EXPECT_EQ(result.path, (directory_ / "墨舟测试书.txt").string());
  EXPECT_EQ(result.empty_chapters, 1);
  EXPECT_EQ(export_message(result),
            gbk("输出TXT完成！路径：") + gbk(result.path.c_str()) + gbk("\n其中1章内容为空。"));
  // Each ticked chapter is written followed by one CRLF; the unticked second row is absent.
  EXPECT_EQ(read_file(result.path),
            gbk("第一章\r\n正文一\r\n\r\n第三章\r\n正文三\r\n\r\n") + "\r\n\r\n");
}

// An export with nothing ticked writes no file at all, whatever is there.
TEST_F(TextExport, NothingTickedWritesNoFile) {
  add_chapter("one\r\n", false);
  for (const ExportFormat format : {ExportFormat::kTxt, ExportFormat::kEpub}) {
    // Each format is tried with no file at the path and with an earlier book's file, which must be
    // left untouched.
    for (const char* earlier : {static_cast<const char*>(nullptr), "earlier book"}) {
      const fs::path path = directory_ / (format == ExportFormat::kTxt ? "book.txt" : "book.epub");
      fs::remove(path);
      if (earlier != nullptr) write_file(path, earlier);
      // The choice fields are format, encoding, catalogue address and overwrite; {} leaves the
      // encoding value-initialized.
      const ExportResult result =
          export_ticked_chapters(controls_, "book", directory_.string(), {format, {}, "", false});
      EXPECT_FALSE(result.written);
      EXPECT_TRUE(result.nothing_ticked);
      EXPECT_EQ(fs::exists(path), earlier != nullptr) << path;
      if (earlier != nullptr) {
        EXPECT_EQ(read_file(path), earlier);
      }
      EXPECT_NE(export_message(result).find(gbk("没有勾选的章节")), std::string::npos);
    }
  }
  // No ledger appears when nothing was exported.
  EXPECT_FALSE(fs::exists(directory_ / kExportLedgerName));
}

// A file of the book's name is replaced only when it holds the same book (the
// same catalogue address, its fragment aside), is empty, or the export was
// told to overwrite; another book's file is kept and the book goes beside it
// under the first free numbered name.
TEST_F(TextExport, ReplacesOnlyTheSameBooksFile) {
  struct Case {
    const char* name;
    const char* earlier_address;  // nullptr: a file no export wrote
    const char* earlier_bytes;
    bool overwrite;
    const char* written_name;
  };
  // The same-book case records its address with a fragment and exports without one; a non-empty
  // file with no ledger entry is kept like another book's, while an empty one is replaced.
  const Case cases[] = {
      {"same book", "http://a/info/1#Catalog", "old text", false, "book.txt"},
      {"another book", "http://b/info/2", "other book", false, "book（2）.txt"},
      {"a file of unknown origin", nullptr, "someone's notes", false, "book（2）.txt"},
      {"an empty file", nullptr, "", false, "book.txt"},
      {"another book, overwrite", "http://b/info/2", "other book", true, "book.txt"},
  };
  add_chapter("one\r\n", true);
  for (const Case& c : cases) {
    // A fresh directory per case, so the previous case's ledger and files cannot decide this one.
    fs::remove_all(directory_);
    fs::create_directories(directory_);
    const fs::path plain = directory_ / "book.txt";
    if (c.earlier_address != nullptr) {
      // The ledger entry is made for an existing file, and its bytes are then replaced by the
      // case's own, so only the ledger says which book it holds.
      write_file(plain, "placeholder");
      ASSERT_TRUE(record_exported_book(plain.string(), c.earlier_address)) << c.name;
    }
    write_file(plain, c.earlier_bytes);
    ExportChoice choice{ExportFormat::kTxt, TextEncoding::kGbk, "http://a/info/1", c.overwrite};
    const ExportResult result =
        export_ticked_chapters(controls_, "book", directory_.string(), choice);
    ASSERT_TRUE(result.written) << c.name << ": " << result.reason;
    EXPECT_EQ(result.path, (directory_ / c.written_name).string()) << c.name;
    EXPECT_EQ(read_file(result.path), "one\r\n\r\n") << c.name;
    // Kept means the book went under another name, and the earlier file must then hold exactly
    // what it held before.
    const bool kept = result.path != plain.string();
    EXPECT_EQ(result.kept_path, kept ? plain.string() : "") << c.name;
    if (kept) {
      EXPECT_EQ(read_file(plain), c.earlier_bytes) << c.name;
      EXPECT_EQ(export_message(result), gbk("输出TXT完成！路径：") + gbk(result.path.c_str()) +
                                            gbk("\n同名文件属于另一本书，已保留：") +
                                            plain.string())
          << c.name;
    }
    // The next export of the same book finds its own file and replaces it.
    controls_.set_row_checked(0, true);
    add_chapter("two\r\n", true);
    // The address carries yet another fragment, and the export must still land on the path the
    // first export chose, now with both chapters.
    const ExportResult again =
        export_ticked_chapters(controls_, "book", directory_.string(),
                               {ExportFormat::kTxt, TextEncoding::kGbk, "http://a/info/1#x"});
    EXPECT_EQ(again.path, result.path) << c.name;
    EXPECT_EQ(read_file(again.path), "one\r\n\r\ntwo\r\n\r\n") << c.name;
    // Back to the single ticked row the next case expects.
    controls_.clear_rows(ListView::kContentList);
    add_chapter("one\r\n", true);
  }
}

// A third book of the same title takes the next number, and the EPUB keeps
// its books apart the same way.
TEST_F(TextExport, EachFurtherBookTakesTheNextNumber) {
  add_chapter("one\r\n", true);
  // TXT and EPUB files are numbered apart: the EPUB round starts again at the plain name although
  // three TXT files of the title already exist.
  for (const ExportFormat format : {ExportFormat::kTxt, ExportFormat::kEpub}) {
    const std::string extension = format == ExportFormat::kTxt ? ".txt" : ".epub";
    const char* expected[] = {"book", "book（2）", "book（3）"};
    for (int book = 0; book < 3; ++book) {
      // Each iteration gives a new address, so each finds every earlier name taken by another
      // book.
      const ExportChoice choice{format, TextEncoding::kGbk, "http://b/" + std::to_string(book)};
      const ExportResult result =
          export_ticked_chapters(controls_, "book", directory_.string(), choice);
      ASSERT_TRUE(result.written) << result.reason;
      EXPECT_EQ(result.path, (directory_ / (expected[book] + extension)).string());
    }
  }
}

TEST_F(TextExport, ReportsAWriteThatFailed) {
  add_chapter("one\r\n", true);
  std::string missing = (directory_ / "no such directory").string();
  // The directory does not exist; the result still names the path it tried.
  ExportResult result = export_ticked_chapters(controls_, "book", missing);
  EXPECT_FALSE(result.written);
  EXPECT_EQ(result.path, missing + "/book.txt");
  EXPECT_NE(result.reason, "");
  std::string message = export_message(result);
  // rfind(prefix, 0) is 0 only when the message starts with the failure text and that path.
  EXPECT_EQ(message.rfind(gbk("输出TXT失败！路径：") + missing + "/book.txt", 0), 0u) << message;
}

TEST(SafeFileName, KeepsTheFileInsideItsDirectory) {
  struct Case {
    const char* name;
    std::string title;
    std::string expected;
  };
  // Separators, NUL and control bytes each become one underscore, white space at both ends is
  // trimmed first, and a name left empty becomes the default name. A leading dash becomes an
  // underscore and later dashes stay, so " --help" trims to "--help" and gives "_-help". ".."
  // alone becomes "__", while dots before a replaced slash stay.
  const Case cases[] = {
      {"no title", "", "未命名"},
      {"plain", "Book", "Book"},
      {"chinese title becomes utf-8", gbk("墨舟传"), "墨舟传"},
      {"separators", "a/b\\c", "a_b_c"},
      {"parent steps", "../../etc/passwd", ".._.._etc_passwd"},
      {"dots alone", "..", "__"},
      {"white space at the ends", " \r\n Book \t", "Book"},
      {"control bytes inside",
       "a\x01"
       "b\x7f"
       "c",
       "a_b_c"},
      {"only white space", "\r\n", "未命名"},
      {"nul inside", std::string("a\0b", 3), "a_b"},
      {"nul alone", std::string(1, '\0'), "_"},
      {"leading dash reads as an option", "-rf book", "_rf book"},
      {"leading dashes after white space", " --help", "_-help"},
      {"dash inside stays", "a-b", "a-b"},
      {"slash first", "/etc/passwd", "_etc_passwd"},
      {"backslash parent steps", "..\\..\\x", ".._.._x"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(safe_file_name(c.title), c.expected) << c.name;
  }
}

// Whatever the title, the export is one file directly inside the directory
// it was given, and nothing is written anywhere else.
TEST_F(TextExport, HostileTitlesWriteOnlyInsideTheDirectory) {
  add_chapter("one\r\n", true);
  const fs::path inner = directory_ / "out";
  fs::create_directories(inner);
  // Titles that climb out, name an absolute path, hide a slash after a NUL, start with a dash,
  // carry escape and control bytes, or run past the name length limit.
  const std::string titles[] = {
      "../escaped",
      "..",
      "/tmp/abs",
      std::string("a\0/../b", 7),
      "-n",
      "\x1b[2J\a\b",
      std::string(300, 'x') + "/..",
      gbk("墨/舟\\..") + std::string(300, '\x01'),
  };
  for (const std::string& title : titles) {
    ExportResult result = export_ticked_chapters(controls_, title, inner.string());
    ASSERT_TRUE(result.written) << result.reason;
    const fs::path path(result.path);
    // The file's parent is inner itself, not a directory below or above it.
    EXPECT_EQ(path.parent_path(), inner) << result.path;
    EXPECT_EQ(read_file(path), "one\r\n\r\n") << result.path;
    // Removed so the final listing below holds only what the exports left besides the books.
    fs::remove(path);
  }
  // Only "out" itself and the ledger of its books are left: nothing escaped
  // beside it or above it.
  std::vector<fs::path> left;
  // The walk starts at the scratch directory, one level above inner, so a file that escaped beside
  // or above inner would show up.
  for (const auto& entry : fs::recursive_directory_iterator(directory_))
    left.push_back(entry.path());
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left, (std::vector<fs::path>{inner, inner / kExportLedgerName}));
}

TEST(SafeFileName, CutsLongTitlesOnACharacterBoundary) {
  std::string title;
  // 5000 characters of two GBK bytes each, far beyond the name limit.
  for (int i = 0; i < 5000; ++i) title += gbk("墨");
  std::string name = safe_file_name(title);
  EXPECT_LE(name.size(), 200u);
  EXPECT_GE(name.size(), 190u);
  // After conversion each character is three UTF-8 bytes, so a cut between characters leaves a
  // multiple of three, such as 198 bytes for 66 characters.
  EXPECT_EQ(name.size() % 3, 0u);  // whole three-byte UTF-8 characters
}

TEST_F(TextExport, EachEncodingWritesWhatTheRowsLostAndGbkCountsIt) {
  // Rows as chapter jobs leave them: the GBK text, and the UTF-8 text beside
  // the rows whose GBK text lost characters.
  add_chapter(utf8_to_ansi("第一章\r\n甲😀乙€\r\n"), true, "第一章\r\n甲😀乙€\r\n");
  add_chapter(gbk("第二章\r\n丙\r\n"), true);
  // The third row is unticked, so its text reaches no output; the fourth's UTF-8 text has a
  // no-break space where its GBK text has a plain space.
  add_chapter(gbk("第三章 \r\n"), false, "第三章\xC2\xA0\r\n");
  add_chapter(gbk("第四章 \r\n"), true, "第四章\xC2\xA0\r\n");
  // The UTF-8 output: each ticked row's UTF-8 text where one is given, else its GBK text
  // converted, each followed by CRLF.
  const std::string unicode = "第一章\r\n甲😀乙€\r\n\r\n第二章\r\n丙\r\n\r\n第四章\xC2\xA0\r\n\r\n";
  struct Case {
    TextEncoding encoding;
    std::string bytes;
    size_t lost;
  };
  // GBK writes the rows' GBK texts as they are, with the emoji and euro sign already turned to
  // '?', and counts those 2 as lost; the no-break space that became plain is not counted. Both
  // UTF-8 forms and GB18030 take the UTF-8 texts and lose nothing.
  const Case cases[] = {
      {TextEncoding::kGbk,
       utf8_to_ansi("第一章\r\n甲?乙?\r\n\r\n第二章\r\n丙\r\n\r\n第四章 \r\n\r\n"), 2},
      {TextEncoding::kUtf8, unicode, 0},
      {TextEncoding::kUtf8WithBom, "\xEF\xBB\xBF" + unicode, 0},
      {TextEncoding::kGb18030,
       gbk("第一章\r\n甲") + "\x94\x39\xFC\x36" + gbk("乙") + "\xA2\xE3" +
           gbk("\r\n\r\n第二章\r\n丙\r\n\r\n第四章") + "\x81\x30\x84\x32" + "\r\n\r\n",
       0},
  };
  for (const Case& c : cases) {
    const ExportResult result = export_ticked_chapters(controls_, "book", directory_.string(),
                                                       {ExportFormat::kTxt, c.encoding, ""});
    ASSERT_TRUE(result.written) << result.reason;
    EXPECT_EQ(read_file(result.path), c.bytes) << text_encoding_name(c.encoding);
    EXPECT_EQ(result.lost_characters, c.lost) << text_encoding_name(c.encoding);
    // The loss line is empty exactly when no character was lost.
    EXPECT_EQ(export_loss_line(result).empty(), c.lost == 0) << text_encoding_name(c.encoding);
  }

  const ExportResult gbk_result = export_ticked_chapters(controls_, "book", directory_.string());
  // Without a choice the export is GBK TXT; chapters are numbered from one, so the lossy row 0 is
  // chapter 1.
  EXPECT_EQ(gbk_result.lost_chapters, std::vector<int>{1});
  EXPECT_EQ(export_message(gbk_result), gbk("输出TXT完成！路径：") + gbk(gbk_result.path.c_str()) +
                                            gbk("\n2个字符无法以GBK保存…（第1章）"));
}

TEST_F(TextExport, LossLineNamesTheFirstFiveChapters) {
  ExportResult result;
  result.lost_characters = 9;
  // Six chapters lost characters; the line names the first five and ends with 等 for the rest.
  result.lost_chapters = {2, 4, 6, 8, 10, 12};
  EXPECT_EQ(export_loss_line(result), "9个字符无法以GBK保存…（第2、4、6、8、10章等）");
}

TEST_F(TextExport, EpubLiesBesideTheTxtWithTheTickedChapters) {
  // The first row's GBK text is whole, the second has a UTF-8 text with a character GBK lacks, and
  // the third is unticked.
  add_chapter(gbk("第一章\r\n甲\r\n"), true, "");
  add_chapter(gbk("第二章\r\n乙?\r\n"), true, "第二章\r\n乙😀\r\n");
  add_chapter(gbk("第三章\r\n"), false);
  const ExportResult result =
      export_ticked_chapters(controls_, gbk("墨舟测试书"), directory_.string(),
                             {ExportFormat::kEpub, TextEncoding::kGbk, "http://a/"});
  ASSERT_TRUE(result.written) << result.reason;
  EXPECT_EQ(result.path, (directory_ / "墨舟测试书.epub").string());
  EXPECT_EQ(export_message(result), gbk("输出EPUB完成！路径：") + gbk(result.path.c_str()));
  const std::string bytes = read_file(result.path);
  // An EPUB is a ZIP archive, and ZIP files begin with the bytes "PK".
  EXPECT_TRUE(bytes.starts_with("PK")) << bytes.substr(0, 4);
  // The EPUB's mimetype entry is stored uncompressed, so its name and content sit side by side in
  // the archive.
  EXPECT_NE(bytes.find("mimetypeapplication/epub+zip"), std::string::npos);
}

}  // namespace
