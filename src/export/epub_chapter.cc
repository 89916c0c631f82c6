#include "export/epub_chapter.h"

namespace {

constexpr char16_t kReplacementCharacter = u'\uFFFD';

bool is_noncharacter(char32_t code) {
  return (code >= 0xFDD0 && code <= 0xFDEF) || (code & 0xFFFE) == 0xFFFE;
}

}  // namespace

QString xml_safe(QString text) {
  qsizetype put = 0;
  const qsizetype size = text.size();
  QChar* data = text.data();
  for (qsizetype at = 0; at < size; ++at) {
    const QChar c = data[at];
    const char16_t unit = c.unicode();
    if ((unit < 0x20 && unit != u'\t' && unit != u'\n') || (unit >= 0x7F && unit <= 0x9F)) continue;
    if (c.isHighSurrogate() && at + 1 < size && data[at + 1].isLowSurrogate()) {
      const char32_t code = QChar::surrogateToUcs4(c, data[at + 1]);
      if (is_noncharacter(code)) {
        data[put++] = kReplacementCharacter;
      } else {
        data[put++] = c;
        data[put++] = data[at + 1];
      }
      ++at;
      continue;
    }
    data[put++] = c.isSurrogate() || is_noncharacter(unit) ? QChar(kReplacementCharacter) : c;
  }
  text.truncate(put);
  return text;
}

EpubChapterLayout lay_out_chapter(std::string_view text) {
  EpubChapterLayout layout;
  const QString all =
      xml_safe(QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())).remove(u'\r'));
  for (const QStringView line : QStringView(all).tokenize(u'\n')) {
    const QStringView trimmed = line.trimmed();
    if (trimmed.isEmpty()) continue;
    if (!layout.title.isEmpty() || !layout.paragraphs.isEmpty()) {
      layout.paragraphs.append(trimmed.toString());
      continue;
    }
    if (trimmed.size() <= kMaxTitleLength) {
      layout.title = trimmed.toString();
      continue;
    }
    qsizetype cut = kMaxTitleLength;
    if (trimmed[cut - 1].isHighSurrogate()) --cut;
    layout.title = trimmed.first(cut).toString() + u'…';
    layout.paragraphs.append(trimmed.toString());
  }
  return layout;
}
