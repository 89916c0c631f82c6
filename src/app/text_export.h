// The export: the ticked rows of 章节内容列表框, in row order, written as one
// file named after the book: a TXT in GBK (the default, byte for byte the
// rows), GB18030 or UTF-8, or an EPUB. The encodings that hold every
// character take the UTF-8 text a chapter job kept beside a row whose GBK
// text lost characters. The window runs it on a thread of its own behind
// 输出TXT按钮 (and the popup menu's 输出EPUB) and reports the outcome in a
// message box; the headless mode runs it at the end of a collection. Safe
// from any thread.
#ifndef NOVEL_APP_TEXT_EXPORT_H_
#define NOVEL_APP_TEXT_EXPORT_H_

#include <string>
#include <string_view>

#include <vector>

#include "export/epub_writer.h"
#include "export/text_encoding.h"
#include "platform/program_files.h"
#include "scrape/window_controls.h"

enum class ExportFormat { kTxt, kEpub };

struct ExportChoice {
  ExportFormat format = ExportFormat::kTxt;
  TextEncoding encoding = TextEncoding::kGbk;  // of a TXT
  // GBK; the book the file holds (exported_books.h). An EPUB's identifier
  // derives from it.
  std::string catalogue_address;
  // Replace a file of the book's name whatever book it holds.
  bool overwrite = false;
};

struct ExportResult {
  std::string path;  // the file, as the file system names it (UTF-8)
  bool written = false;
  // Nothing was ticked, so nothing was written: `path` is where the book
  // would have gone.
  bool nothing_ticked = false;
  // Another book's file that had the book's name, left as it was; the book
  // went to a numbered name beside it. Empty when there was none.
  std::string kept_path;
  std::string reason;      // why nothing was written; empty when the file was
  int empty_chapters = 0;  // ticked rows written without text (is_empty_chapter_text)
  ExportFormat format = ExportFormat::kTxt;
  TextEncoding encoding = TextEncoding::kGbk;
  // Characters the encoding could not hold (written as "?"), and the
  // numbers (from 1) of the chapters that held them, ascending.
  size_t lost_characters = 0;
  std::vector<int> lost_chapters;
};

// Passes the ticked rows, in row order, each followed by CR LF, to `write` in
// `encoding` (a UTF-8 byte-order mark first for kUtf8WithBom); stops and
// answers false as soon as `write` does. A chapter text already ends in
// CR LF, so chapters are one empty line apart. In GBK the bytes are column 1
// itself. Characters lost and rows written without text are counted into
// `result`.
bool write_ticked_chapters(WindowControls& controls, TextEncoding encoding,
                           const FilePartWriter& write, ExportResult* result);

// The GBK book title as a UTF-8 file name without extension that stays inside
// its directory: the ends trimmed of white space, path separators and control
// characters (NUL among them) replaced by "_", a leading "-" too, so the name
// is never taken for a command option; long names cut to fit the file system
// on a character boundary. A title that is empty or only white space gives
// kUntitledBookName, never a hidden ".txt".
std::string safe_file_name(std::string_view book_title);

// Writes the ticked chapters to `directory`/<safe title>.txt (or .epub),
// replacing the file an earlier export of the same book wrote; another
// book's file of that name is kept and the book goes to "<title>（2）.txt"
// (choose_export_target, unless `choice.overwrite`). With nothing ticked no
// file is written (nothing_ticked).
ExportResult export_ticked_chapters(WindowControls& controls, std::string_view book_title,
                                    const std::string& directory,
                                    const ExportChoice& choice = ExportChoice());

// The message box text that reports an export, as GBK: "输出TXT完成！路径："
// and the path, with a line giving the number of empty chapters written when
// there are any and one naming another book's file that was kept; with
// nothing ticked, 没有勾选的章节; otherwise "输出TXT失败！路径：", the path and the
// reason ("EPUB" in place of "TXT" for an EPUB). When characters were lost a
// last line says how many and in which chapters (export_loss_line).
std::string export_message(const ExportResult& result);

// "N个字符无法以GBK保存…（第a、b章）" (UTF-8; GB18030 in place of GBK for that
// encoding), naming the first five chapters that lost characters; empty when
// none was lost.
std::string export_loss_line(const ExportResult& result);

#endif  // NOVEL_APP_TEXT_EXPORT_H_
