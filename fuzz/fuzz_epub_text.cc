// A book's texts come from strangers' pages: whatever their bytes, an EPUB
// document written from them must be well-formed XML that reads back as the
// texts laid out, and the book's details must come out XML-safe and cleaned.
// The input is split at NUL bytes: a chapter's text, then an author, a
// description and a volume name.
#include <QByteArray>
#include <QString>
#include <QXmlStreamReader>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "export/book_fields.h"
#include "export/epub_chapter.h"

namespace {

void check(bool ok) {
  if (!ok) std::abort();
}

std::vector<std::string_view> split_at_nul(std::string_view input) {
  std::vector<std::string_view> parts;
  while (true) {
    const size_t end = input.find('\0');
    parts.push_back(input.substr(0, end));
    if (end == std::string_view::npos) return parts;
    input.remove_prefix(end + 1);
  }
}

// The texts of each <h1> and <p> of `xhtml`, which must be well-formed.
std::vector<QString> read_back(const std::string& xhtml) {
  std::vector<QString> texts;
  QXmlStreamReader xml(QByteArray::fromStdString(xhtml));
  while (!xml.atEnd()) {
    if (xml.readNext() == QXmlStreamReader::StartElement &&
        (xml.name() == u"h1" || xml.name() == u"p")) {
      texts.push_back(xml.readElementText());
    }
  }
  check(!xml.hasError());
  return texts;
}

// Writes `text` as a paragraph of a document and reads it back.
void check_round_trip(const std::string& text) {
  check(xml_safe(text) == text);
  const std::vector<QString> texts = read_back(chapter_xhtml("t", text + "\n"));
  check(texts.size() == 2 && texts[1] == QString::fromStdString(text));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::vector<std::string_view> parts =
      split_at_nul(std::string_view(reinterpret_cast<const char*>(data), size));

  const EpubChapterLayout layout = lay_out_chapter(parts[0]);
  check(xml_safe(layout.title) == layout.title && xml_safe(layout.paragraphs) == layout.paragraphs);
  std::vector<QString> expected = {QString::fromStdString(layout.title)};
  std::string_view rest = layout.paragraphs;
  while (!rest.empty()) {
    const size_t end = rest.find('\n');
    check(end != std::string_view::npos && end > 0);
    expected.push_back(QString::fromUtf8(rest.data(), static_cast<qsizetype>(end)));
    check(expected.back() == expected.back().trimmed());
    rest.remove_prefix(end + 1);
  }
  check(read_back(chapter_xhtml(layout.title, layout.paragraphs)) == expected);

  for (size_t i = 1; i < parts.size() && i <= 3; ++i) {
    const bool description = i == 2;
    const CleanedField field =
        description ? clean_book_description(parts[i]) : clean_book_line(parts[i]);
    const QString text = QString::fromStdString(field.text);
    check(text == text.trimmed());
    check(static_cast<size_t>(text.toUcs4().size()) <=
          (description ? kMaxDescriptionCharacters : kMaxBookLineCharacters) + 1);
    check(description || !text.contains(u'\n'));
    for (const QString& line : text.split(u'\n', Qt::SkipEmptyParts)) {
      check_round_trip(line.toStdString());
    }
  }
  return 0;
}
