#include "export/epub_chapter.h"

#include "text/conversions.h"

namespace {

constexpr std::string_view kReplacementCharacter = "\uFFFD";

bool is_noncharacter(uint32_t code) {
  return (code >= 0xFDD0 && code <= 0xFDEF) || (code & 0xFFFE) == 0xFFFE;
}

// White space as Unicode has it (the separators, tab to CR, U+0085).
bool is_white_space(uint32_t code) {
  return (code >= 0x09 && code <= 0x0D) || code == 0x20 || code == 0x85 || code == 0xA0 ||
         code == 0x1680 || (code >= 0x2000 && code <= 0x200A) || code == 0x2028 || code == 0x2029 ||
         code == 0x202F || code == 0x205F || code == 0x3000;
}

// `line` (well-formed UTF-8) without white space at either end.
std::string_view trimmed(std::string_view line) {
  size_t start = line.size();
  size_t end = 0;
  for (size_t at = 0; at < line.size();) {
    uint32_t code = 0;
    const size_t width = utf8_character_at(line.substr(at), &code);
    if (!is_white_space(code)) {
      if (start == line.size()) start = at;
      end = at + width;
    }
    at += width;
  }
  return start < end ? line.substr(start, end - start) : std::string_view();
}

// The first `characters` code points of well-formed UTF-8 `text`, or all
// of it when it holds no more.
std::string_view first_characters(std::string_view text, size_t characters, bool* cut) {
  size_t at = 0;
  for (size_t count = 0; at < text.size(); ++count) {
    if (count == characters) {
      *cut = true;
      return text.substr(0, at);
    }
    uint32_t code = 0;
    at += utf8_character_at(text.substr(at), &code);
  }
  *cut = false;
  return text;
}

}  // namespace

std::string xml_safe(std::string_view text) {
  std::string safe;
  safe.reserve(text.size());
  size_t run = 0;  // start of the bytes kept as they are
  for (size_t at = 0; at < text.size();) {
    const auto byte = static_cast<unsigned char>(text[at]);
    if (byte >= 0x20 && byte < 0x7F) {
      ++at;
      continue;
    }
    if (byte == '\t' || byte == '\n') {
      ++at;
      continue;
    }
    uint32_t code = 0;
    const size_t width = utf8_character_at(text.substr(at), &code);
    const bool control = width != 0 && (code < 0x20 || (code >= 0x7F && code <= 0x9F));
    const bool replaced = width == 0 || is_noncharacter(code);
    if (!control && !replaced) {
      at += width;
      continue;
    }
    safe.append(text.substr(run, at - run));
    if (replaced) safe.append(kReplacementCharacter);
    at += width == 0 ? 1 : width;
    run = at;
  }
  safe.append(text.substr(run));
  return safe;
}

void append_xml_escaped(std::string_view text, std::string& out) {
  size_t run = 0;
  for (size_t at = 0; at < text.size(); ++at) {
    std::string_view entity;
    switch (text[at]) {
      case '&':
        entity = "&amp;";
        break;
      case '<':
        entity = "&lt;";
        break;
      case '>':
        entity = "&gt;";
        break;
      case '"':
        entity = "&quot;";
        break;
      default:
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
  const std::string all = xml_safe(text);
  std::string_view rest = all;
  while (!rest.empty()) {
    const size_t end = rest.find('\n');
    const std::string_view line = trimmed(rest.substr(0, end));
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
    if (line.empty()) continue;
    if (!layout.title.empty() || !layout.paragraphs.empty()) {
      layout.paragraphs.emplace_back(line);
      continue;
    }
    bool cut = false;
    layout.title = first_characters(line, kMaxTitleLength, &cut);
    if (cut) {
      layout.title += "…";
      layout.paragraphs.emplace_back(line);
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

std::string chapter_xhtml(std::string_view title, const std::vector<std::string>& paragraphs) {
  std::string out;
  size_t size = 200 + 2 * title.size();
  for (const std::string& paragraph : paragraphs) size += paragraph.size() + 8;
  out.reserve(size);
  start_xhtml(title, false, out);
  out += "<h1>";
  append_xml_escaped(title, out);
  out += "</h1>\n";
  for (const std::string& paragraph : paragraphs) {
    out += "<p>";
    append_xml_escaped(paragraph, out);
    out += "</p>\n";
  }
  end_xhtml(out);
  return out;
}
