#include "export/epub_chapter.h"

#include "text/conversions.h"

namespace {

constexpr std::string_view kReplacementCharacter = "\uFFFD";

bool is_noncharacter(uint32_t code) {
  return (code >= 0xFDD0 && code <= 0xFDEF) || (code & 0xFFFE) == 0xFFFE;
}

bool is_control(uint32_t code) {
  return (code < 0x20 && code != '\t' && code != '\n') || (code >= 0x7F && code <= 0x9F);
}

// White space as Unicode has it (the separators, tab to CR, U+0085).
bool is_white_space(uint32_t code) {
  return (code >= 0x09 && code <= 0x0D) || code == 0x20 || code == 0x85 || code == 0xA0 ||
         code == 0x1680 || (code >= 0x2000 && code <= 0x200A) || code == 0x2028 || code == 0x2029 ||
         code == 0x202F || code == 0x205F || code == 0x3000;
}

// utf8_character_at, with the three-byte characters of Chinese text decoded
// in place.
inline size_t character_at(std::string_view text, size_t at, uint32_t* code) {
  const auto* s = reinterpret_cast<const unsigned char*>(text.data()) + at;
  if (s[0] < 0x80) {
    *code = s[0];
    return 1;
  }
  if ((s[0] & 0xF0) == 0xE0 && text.size() - at >= 3 && (s[1] & 0xC0) == 0x80 &&
      (s[2] & 0xC0) == 0x80) {
    const uint32_t decoded = (s[0] & 0x0Fu) << 12 | (s[1] & 0x3Fu) << 6 | (s[2] & 0x3Fu);
    if (decoded < 0x800 || (decoded >= 0xD800 && decoded <= 0xDFFF)) return 0;
    *code = decoded;
    return 3;
  }
  return utf8_character_at(text.substr(at), code);
}

// Where the line's first character that XML keeps and that is no white
// space starts.
size_t start_of_text(std::string_view line) {
  size_t at = 0;
  while (at < line.size()) {
    uint32_t code = 0;
    const size_t width = character_at(line, at, &code);
    if (width == 0 || !(is_white_space(code) || is_control(code))) break;
    at += width;
  }
  return at;
}

// Drops the white space at the end of `text` (well-formed UTF-8), back to
// `from` at most.
void trim_end(std::string& text, size_t from) {
  while (text.size() > from) {
    size_t lead = text.size() - 1;
    while (lead > from && (static_cast<unsigned char>(text[lead]) & 0xC0) == 0x80) --lead;
    uint32_t code = 0;
    if (character_at(text, lead, &code) == 0 || !is_white_space(code)) return;
    text.resize(lead);
  }
}

// Appends the XML-safe form of `text` (xml_safe) to `out`.
void append_xml_safe(std::string_view text, std::string& out) {
  size_t run = 0;  // start of the bytes kept as they are
  for (size_t at = 0; at < text.size();) {
    const auto byte = static_cast<unsigned char>(text[at]);
    if ((byte >= 0x20 && byte < 0x7F) || byte == '\t' || byte == '\n') {
      ++at;
      continue;
    }
    // Most of a Chinese text: a three-byte character led by E1 to EC or EE,
    // which can be no surrogate, noncharacter or control character.
    if (byte >= 0xE1 && byte <= 0xEE && byte != 0xED && at + 2 < text.size() &&
        (static_cast<unsigned char>(text[at + 1]) & 0xC0) == 0x80 &&
        (static_cast<unsigned char>(text[at + 2]) & 0xC0) == 0x80) {
      at += 3;
      continue;
    }
    uint32_t code = 0;
    const size_t width = character_at(text, at, &code);
    const bool replaced = width == 0 || is_noncharacter(code);
    if (!replaced && !is_control(code)) {
      at += width;
      continue;
    }
    out.append(text.substr(run, at - run));
    if (replaced) out.append(kReplacementCharacter);
    at += width == 0 ? 1 : width;
    run = at;
  }
  out.append(text.substr(run));
}

// The first `characters` code points of well-formed UTF-8 `text`; `*cut`
// says whether anything was left.
std::string_view first_characters(std::string_view text, size_t characters, bool* cut) {
  size_t count = 0;
  for (size_t at = 0; at < text.size(); ++at) {
    if ((static_cast<unsigned char>(text[at]) & 0xC0) == 0x80) continue;
    if (count++ == characters) {
      *cut = true;
      return text.substr(0, at);
    }
  }
  *cut = false;
  return text;
}

}  // namespace

std::string xml_safe(std::string_view text) {
  std::string safe;
  safe.reserve(text.size());
  append_xml_safe(text, safe);
  return safe;
}

void append_xml_escaped(std::string_view text, std::string& out) {
  size_t run = 0;
  for (size_t at = 0; at < text.size(); ++at) {
    const char c = text[at];
    // Every byte of the four is below '?'; most of a Chinese text is not.
    if (static_cast<unsigned char>(c) > '>') continue;
    std::string_view entity;
    if (c == '&') {
      entity = "&amp;";
    } else if (c == '<') {
      entity = "&lt;";
    } else if (c == '>') {
      entity = "&gt;";
    } else if (c == '"') {
      entity = "&quot;";
    } else {
      continue;
    }
    out.append(text.substr(run, at - run));
    out.append(entity);
    run = at + 1;
  }
  out.append(text.substr(run));
}

EpubChapterLayout lay_out_chapter(std::string_view text) {
  EpubChapterLayout layout;
  layout.paragraphs.reserve(text.size() + text.size() / 8);
  std::string& body = layout.paragraphs;
  while (!text.empty()) {
    const size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    line.remove_prefix(start_of_text(line));
    const size_t mark = body.size();
    append_xml_safe(line, body);
    trim_end(body, mark);
    if (body.size() == mark) continue;
    if (!layout.title.empty() || mark > 0) {
      body += '\n';
      continue;
    }
    bool cut = false;
    layout.title = first_characters(body, kMaxTitleLength, &cut);
    if (cut) {
      layout.title += "…";
      body += '\n';
    } else {
      body.clear();
    }
  }
  return layout;
}

void start_xhtml(std::string_view title, bool with_ops_namespace, std::string& out) {
  out += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!DOCTYPE html>\n";
  out += "<html xmlns=\"http://www.w3.org/1999/xhtml\"";
  if (with_ops_namespace) out += " xmlns:epub=\"http://www.idpf.org/2007/ops\"";
  out += " xml:lang=\"zh\" lang=\"zh\"><head><title>";
  append_xml_escaped(title, out);
  out += "</title></head>\n<body>\n";
}

void end_xhtml(std::string& out) { out += "</body>\n</html>\n"; }

std::string chapter_xhtml(std::string_view title, std::string_view paragraphs) {
  std::string out;
  out.reserve(200 + 2 * title.size() + paragraphs.size() + paragraphs.size() / 8);
  start_xhtml(title, false, out);
  out += "<h1>";
  append_xml_escaped(title, out);
  out += "</h1>\n";
  while (!paragraphs.empty()) {
    const size_t end = paragraphs.find('\n');
    out += "<p>";
    append_xml_escaped(paragraphs.substr(0, end), out);
    out += "</p>\n";
    paragraphs = end == std::string_view::npos ? std::string_view() : paragraphs.substr(end + 1);
  }
  end_xhtml(out);
  return out;
}
