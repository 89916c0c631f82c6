/*
 * Writes a book as one text file through the FilePartWriter, in the chosen encoding. start goes
 * first, writing the encoding's preamble and an optional header; add_chapter then follows once per
 * chapter, in order, and puts a volume's name before the first chapter that volume_of places in
 * it. encoded_ is one buffer reused for every conversion.
 */
#include "export/book_txt.h"

#include "export/book_fields.h"
#include "text/conversions.h"

namespace {

constexpr std::string_view kLineEnd = "\r\n";
constexpr std::string_view kIndent = "\u3000\u3000";

}  // namespace

bool BookTxtWriter::write_unicode(std::string_view text) {
  encoded_.clear();
  append_encoded(text, encoding_, encoded_);
  return write_(encoded_);
}

bool BookTxtWriter::start(const TxtHeader* header) {
  const std::string_view preamble = encoding_preamble(encoding_);
  if (!preamble.empty() && !write_(preamble)) return false;
  if (header == nullptr) return true;
  std::string lines;
  const std::string title = clean_book_line(header->title).text;
  if (!title.empty()) lines.append("书名：").append(title).append(kLineEnd);
  const std::string author = clean_book_line(header->author).text;
  if (!author.empty()) lines.append("作者：").append(author).append(kLineEnd);
  const std::string description = clean_book_description(header->description).text;
  if (!description.empty()) {
    lines.append("简介：").append(kLineEnd);
    std::string_view rest = description;
    while (!rest.empty()) {
      const size_t end = rest.find('\n');
      lines.append(kIndent).append(rest.substr(0, end)).append(kLineEnd);
      // A trailing LF leaves rest empty and so adds no blank line: "a\nb\n" gives two indented
      // lines.
      rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
    }
  }
  // When every field is empty after cleaning, the file gets the preamble alone and no blank line.
  if (lines.empty()) return true;
  lines.append(kLineEnd);
  return write_unicode(lines);
}

bool BookTxtWriter::add_chapter(size_t index, std::string_view text, std::string_view unicode,
                                size_t* lost) {
  const BookVolume* volume = volume_of(volumes_, index);
  // last_volume_ points into volumes_, so set_volumes has to come before the first add_chapter.
  // The name is written once per run of chapters and is followed by an empty line.
  if (volume != nullptr && volume != last_volume_) {
    std::string line = clean_book_line(volume->name).text;
    if (!line.empty() && !write_unicode(line.append(kLineEnd).append(kLineEnd))) return false;
  }
  last_volume_ = volume;
  encoded_.clear();
  if (encoding_ == TextEncoding::kGbk) {
    // The row is the file's bytes; the kept UTF-8 text says what it lost.
    if (!unicode.empty()) *lost += append_encoded(unicode, encoding_, encoded_);
    if (!write_(text)) return false;
  } else if (unicode.empty()) {
    // The row holds every character. GB18030 writes each of them as GBK
    // does, and ansi_to_utf8 gives well-formed UTF-8.
    const bool written =
        encoding_ == TextEncoding::kGb18030 ? write_(text) : write_(ansi_to_utf8(text));
    if (!written) return false;
  } else {
    *lost += append_encoded(unicode, encoding_, encoded_);
    if (!write_(encoded_)) return false;
  }
  return write_(kLineEnd);
}
