#include "app/text_export.h"

#include <QString>

#include <QDateTime>
#include <QStringList>

#include "app/exported_books.h"
#include "app/gbk_qt.h"
#include "export/epub_writer.h"
#include "platform/program_files.h"
#include "text/conversions.h"

namespace {

// Room for ".txt" and the temporary suffix the write adds, within the common
// 255-byte limit of a file name.
constexpr qsizetype kMaxNameBytes = 200;
constexpr size_t kLossChaptersNamed = 5;

bool any_row_ticked(WindowControls& controls) {
  const int rows = controls.row_count(ListView::kContentList);
  for (int row = 0; row < rows; ++row) {
    if (controls.row_checked(row)) return true;
  }
  return false;
}

bool unsafe_in_name(QChar c) {
  return c == u'/' || c == u'\\' || c.category() == QChar::Other_Control ||
         c.category() == QChar::Other_Format;
}

// The UTF-8 text of ticked row `row`: the one kept beside it, or the row's
// own, which then holds every character.
std::string unicode_chapter(WindowControls& controls, int row, const std::string& text) {
  std::string unicode = controls.chapter_unicode_text(row);
  return unicode.empty() ? ansi_to_utf8(text) : unicode;
}

void count_loss(size_t lost, int row, ExportResult* result) {
  if (lost == 0 || result == nullptr) return;
  result->lost_characters += lost;
  result->lost_chapters.push_back(row + 1);
}

bool write_epub(WindowControls& controls, std::string_view book_title, const ExportChoice& choice,
                ExportResult* result) {
  EpubWriter writer(
      {from_gbk(book_title), from_gbk(choice.catalogue_address), QDateTime::currentDateTimeUtc()});
  const int rows = controls.row_count(ListView::kContentList);
  for (int row = 0; row < rows; ++row) {
    if (!controls.row_checked(row)) continue;
    const std::string text = controls.row_text(ListView::kContentList, row);
    writer.add_chapter(row + 1, unicode_chapter(controls, row, text));
  }
  return writer.write(result->path, &result->reason);
}

}  // namespace

bool write_ticked_chapters(WindowControls& controls, TextEncoding encoding,
                           const FilePartWriter& write, ExportResult* result) {
  if (!encoding_preamble(encoding).empty() && !write(encoding_preamble(encoding))) return false;
  std::string encoded;
  const int rows = controls.row_count(ListView::kContentList);
  for (int row = 0; row < rows; ++row) {
    if (!controls.row_checked(row)) continue;
    const std::string text = controls.row_text(ListView::kContentList, row);
    encoded.clear();
    const std::string unicode = controls.chapter_unicode_text(row);
    if (encoding == TextEncoding::kGbk) {
      // The row is the file's bytes; the kept UTF-8 text says what it lost.
      if (!unicode.empty()) count_loss(append_encoded(unicode, encoding, encoded), row, result);
      if (!write(text)) return false;
    } else if (unicode.empty()) {
      // The row holds every character. GB18030 writes each of them as GBK
      // does, and ansi_to_utf8 gives well-formed UTF-8.
      if (!write(encoding == TextEncoding::kGb18030 ? text : ansi_to_utf8(text))) return false;
    } else {
      count_loss(append_encoded(unicode, encoding, encoded), row, result);
      if (!write(encoded)) return false;
    }
    if (!write("\r\n")) return false;
    if (is_empty_chapter_text(text)) ++result->empty_chapters;
  }
  return true;
}

std::string safe_file_name(std::string_view book_title) {
  QString name = from_gbk(book_title).trimmed();
  if (name.isEmpty()) return kUntitledBookName;
  for (QChar& c : name) {
    if (unsafe_in_name(c)) c = u'_';
  }
  // "." and ".." would name the directory itself or its parent.
  if (!name.isEmpty() && name.count(u'.') == name.size()) name.fill(u'_');
  // A name starting with "-" reads as an option to any command the user
  // later runs on the file (rm, cp, iconv...).
  if (name.startsWith(u'-')) name[0] = u'_';
  // Every character takes at least one byte, so this cut loses nothing the
  // byte limit would keep, and the loop below stays short.
  if (name.size() > kMaxNameBytes) {
    name.truncate(name.at(kMaxNameBytes - 1).isHighSurrogate() ? kMaxNameBytes - 1 : kMaxNameBytes);
  }
  QByteArray bytes = name.toUtf8();
  while (bytes.size() > kMaxNameBytes) {
    name.chop(name.size() >= 2 && name.at(name.size() - 1).isLowSurrogate() ? 2 : 1);
    bytes = name.toUtf8();
  }
  return std::string(bytes.constData(), static_cast<size_t>(bytes.size()));
}

ExportResult export_ticked_chapters(WindowControls& controls, std::string_view book_title,
                                    const std::string& directory, const ExportChoice& choice) {
  ExportResult result;
  result.format = choice.format;
  result.encoding = choice.encoding;
  const bool epub = choice.format == ExportFormat::kEpub;
  const std::string name = safe_file_name(book_title);
  const std::string extension = epub ? ".epub" : ".txt";
  // An empty file replaces no book, but it is no book either.
  if (!any_row_ticked(controls)) {
    result.nothing_ticked = true;
    result.path = directory + "/" + name + extension;
    result.reason = "nothing is ticked";
    return result;
  }
  ExportTarget target =
      choose_export_target(directory, name, extension, choice.catalogue_address, choice.overwrite);
  if (target.path.empty()) {
    result.path = directory + "/" + name + extension;
    result.reason = "every numbered name of the book is taken by other books";
    return result;
  }
  result.path = std::move(target.path);
  result.kept_path = std::move(target.kept_path);
  if (epub) {
    result.written = write_epub(controls, book_title, choice, &result);
  } else {
    // Row by row into the file: a whole book of tens of thousands of chapters
    // never has to be one string in memory beside the list that holds it.
    result.written = write_file_in_parts(
        result.path,
        [&](const FilePartWriter& write) {
          return write_ticked_chapters(controls, choice.encoding, write, &result);
        },
        &result.reason);
  }
  if (result.written) record_exported_book(result.path, choice.catalogue_address);
  return result;
}

std::string export_loss_line(const ExportResult& result) {
  if (result.lost_characters == 0) return std::string();
  QStringList chapters;
  for (size_t i = 0; i < result.lost_chapters.size() && i < kLossChaptersNamed; ++i) {
    chapters.append(QString::number(result.lost_chapters[i]));
  }
  const bool more = result.lost_chapters.size() > kLossChaptersNamed;
  const QString encoding =
      result.encoding == TextEncoding::kGb18030 ? QStringLiteral("GB18030") : QStringLiteral("GBK");
  return QStringLiteral("%1个字符无法以%2保存…（第%3章%4）")
      .arg(result.lost_characters)
      .arg(encoding)
      .arg(chapters.join(u'、'), more ? QStringLiteral("等") : QString())
      .toStdString();
}

std::string export_message(const ExportResult& result) {
  const QString path = QString::fromStdString(result.path);
  const QString format =
      result.format == ExportFormat::kEpub ? QStringLiteral("EPUB") : QStringLiteral("TXT");
  QString message;
  if (result.written) {
    message = QStringLiteral("输出%1完成！路径：").arg(format) + path;
    if (result.empty_chapters > 0) {
      message += QStringLiteral("\n其中%1章内容为空。").arg(result.empty_chapters);
    }
    if (!result.kept_path.empty()) {
      message += QStringLiteral("\n同名文件属于另一本书，已保留：") +
                 QString::fromStdString(result.kept_path);
    }
  } else if (result.nothing_ticked) {
    message = QStringLiteral("输出%1未完成：没有勾选的章节，没有写出文件。").arg(format);
  } else {
    QString reason =
        QString::fromUtf8(result.reason.data(), static_cast<qsizetype>(result.reason.size()));
    message = QStringLiteral("输出%1失败！路径：").arg(format) + path + QStringLiteral("（") +
              reason + QStringLiteral("）");
  }
  const std::string loss = export_loss_line(result);
  if (!loss.empty()) message += u'\n' + QString::fromStdString(loss);
  return to_gbk(message);
}
