/*
 * Compares BookTxtWriter with the older write_ticked_chapters export over the same ControlModel
 * rows. Without a header or volumes, the new writer must give the same bytes and the same
 * lost-character count in every encoding. With them, the header lines and volume names must come
 * before the right chapters.
 */
#include "export/book_txt.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/control_model.h"
#include "app/text_export.h"
#include "text/conversions.h"

namespace {

struct Row {
  std::string unicode;  // the chapter's UTF-8 text, as a chapter job leaves it
  bool ticked = true;
};

// Rows as a collection leaves them: GBK text, and the UTF-8 text beside a
// row whose GBK text lost characters.
void fill(ControlModel& controls, const std::vector<Row>& rows) {
  // Each row stores its GBK text. The UTF-8 text is stored beside it only when converting the GBK
  // text back does not give the original.
  for (size_t i = 0; i < rows.size(); ++i) {
    const int row = static_cast<int>(i);
    controls.insert_row(ListView::kContentList, row, std::to_string(i + 1));
    const std::string text = utf8_to_ansi(rows[i].unicode);
    controls.set_chapter_text(row, text,
                              ansi_to_utf8(text) == rows[i].unicode ? "" : rows[i].unicode);
    controls.set_row_checked(row, rows[i].ticked);
  }
}

// The new writer over the ticked rows of `controls`.
std::string compose(ControlModel& controls, TextEncoding encoding, const TxtHeader* header,
                    const BookVolumes& volumes, size_t* lost) {
  std::string out;
  // The part writer collects every part into `out` and always reports success.
  const FilePartWriter write = [&](std::string_view part) {
    out.append(part);
    return true;
  };
  BookTxtWriter writer(encoding, write);
  writer.set_volumes(volumes);
  EXPECT_TRUE(writer.start(header));
  for (int row = 0; row < controls.row_count(ListView::kContentList); ++row) {
    // Unticked rows are skipped, but each chapter keeps its row index, so volume ranges count
    // rows, not written chapters.
    if (!controls.row_checked(row)) continue;
    EXPECT_TRUE(writer.add_chapter(static_cast<size_t>(row),
                                   controls.row_text(ListView::kContentList, row),
                                   controls.chapter_unicode_text(row), lost));
  }
  return out;
}

// The third row is unticked and the fourth has empty text.
const std::vector<Row> kRows = {
    {"第1章 起\r\n　　甲乙。\r\n"},  {"第2章 笑😀\r\n　　丙丁\U00020000。\r\n"},
    {"第3章 不选\r\n", false},       {""},
    {"第5章 末\r\n　　€ and ﬀ\r\n"},
};

TEST(BookTxtWriter, WithoutHeaderAndVolumesItWritesTheRowsAsBefore) {
  for (const TextEncoding encoding : {TextEncoding::kGbk, TextEncoding::kGb18030,
                                      TextEncoding::kUtf8, TextEncoding::kUtf8WithBom}) {
    ControlModel controls;
    fill(controls, kRows);
    std::string before;
    ExportResult result;
    ASSERT_TRUE(write_ticked_chapters(
        controls, encoding,
        [&](std::string_view part) {
          before.append(part);
          return true;
        },
        &result));
    size_t lost = 0;
    // The older export's output and lost count are the reference that the new writer must match
    // exactly.
    EXPECT_EQ(compose(controls, encoding, nullptr, {}, &lost), before)
        << text_encoding_name(encoding);
    EXPECT_EQ(lost, result.lost_characters) << text_encoding_name(encoding);
  }
}

TEST(BookTxtWriter, HeaderAndVolumeLines) {
  ControlModel controls;
  fill(controls, kRows);
  const TxtHeader header = {"墨舟记", "<b>青衫客</b>", "　　少年持舟。\n\n　　一念起。"};
  // The second volume's first chapter is not ticked: its name goes before
  // the first chapter written from it.
  const BookVolumes volumes = {{"第一卷 起", 0, 2}, {"第二卷 空", 2, 3}};
  size_t lost = 0;
  const std::string utf8 = compose(controls, TextEncoding::kUtf8, &header, volumes, &lost);
  // The author's tags are stripped, and the blank line inside the description is dropped. Each
  // volume name is followed by an empty line, and the empty fourth row is written as a single
  // blank line.
  EXPECT_EQ(utf8,
            "书名：墨舟记\r\n作者：青衫客\r\n简介：\r\n　　少年持舟。\r\n　　一念起。\r\n\r\n"
            "第一卷 起\r\n\r\n"
            "第1章 起\r\n　　甲乙。\r\n\r\n"
            "第2章 笑😀\r\n　　丙丁\U00020000。\r\n\r\n"
            "第二卷 空\r\n\r\n"
            "\r\n"
            "第5章 末\r\n　　€ and ﬀ\r\n\r\n");
  // Only the start of the header is compared in GBK, which is enough to show the header's labels
  // are converted too.
  const std::string gbk_start = utf8_to_ansi("书名：墨舟记\r\n作者：青衫客\r\n");
  EXPECT_EQ(
      compose(controls, TextEncoding::kGbk, &header, volumes, &lost).substr(0, gbk_start.size()),
      gbk_start);

  // When cleaning leaves nothing readable in any header field, the output is the same as with no
  // header at all.
  const TxtHeader nothing_readable = {"\x01", "<i></i>", ""};
  EXPECT_EQ(compose(controls, TextEncoding::kUtf8, &nothing_readable, {}, &lost),
            compose(controls, TextEncoding::kUtf8, nullptr, {}, &lost));
}

}  // namespace
