/*
 * Converts a generated UTF-8 reply into the encoding a PageCharset names and rewrites how the page
 * declares it. dress_reply first sets the Content-Type, then swaps the page's first UTF-8 meta tag
 * for the requested declaration. Last, for any charset other than utf-8, it passes the body
 * through iconv in encode. encode uses next_code_point to turn each character the target cannot
 * hold into a numeric character reference.
 */
#include "demo_site/page_charset.h"

#include <errno.h>
#include <iconv.h>

#include <utility>

namespace {

constexpr std::string_view kUtf8Meta = "<meta charset=\"utf-8\">";

// Code point and width of the UTF-8 character at the start of `text`; a
// malformed byte reads as itself, one byte wide.
std::pair<unsigned, size_t> next_code_point(std::string_view text) {
  const auto lead = static_cast<unsigned char>(text[0]);
  // The width comes from the lead byte alone; a stray continuation byte (0x80..0xBF) also falls
  // below 0xC0 and counts as one byte wide. For bytes E4 B8 AD the width is 3, the mask 0x7F>>3 =
  // 0x0F keeps 0x4, and the six low bits of each continuation byte build 0x4E2D.
  const size_t width = lead < 0xC0 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
  // A sequence cut short by the end of the text reads as its lead byte alone.
  if (width == 1 || width > text.size()) return {lead, 1};
  unsigned code = lead & (0x7Fu >> width);
  for (size_t i = 1; i < width; ++i)
    code = code << 6 | (static_cast<unsigned char>(text[i]) & 0x3Fu);
  return {code, width};
}

// `utf8` in `charset`, each character it lacks written "&#N;".
std::string encode(std::string_view utf8, const std::string& charset) {
  iconv_t cd = iconv_open(charset.c_str(), "UTF-8");
  // When iconv cannot open this conversion, the UTF-8 text is returned unconverted.
  if (cd == reinterpret_cast<iconv_t>(-1)) return std::string(utf8);
  std::string out;
  out.reserve(utf8.size());
  char buffer[4096];
  char* in = const_cast<char*>(utf8.data());
  size_t in_left = utf8.size();
  while (in_left > 0) {
    char* put = buffer;
    size_t put_left = sizeof buffer;
    const size_t result = iconv(cd, &in, &in_left, &put, &put_left);
    out.append(buffer, static_cast<size_t>(put - buffer));
    // A successful call, or a full buffer (E2BIG), just loops after the flush. Any other failure
    // stops at an input character the target cannot take; that character is written as its
    // reference and skipped.
    if (result != static_cast<size_t>(-1) || errno == E2BIG) continue;
    const auto [code, width] = next_code_point(std::string_view(in, in_left));
    out += "&#" + std::to_string(code) + ";";
    in += width;
    in_left -= width;
  }
  iconv_close(cd);
  return out;
}

}  // namespace

std::optional<std::string> charset_from_name(std::string_view name) {
  for (std::string_view known : {"utf-8", "gbk", "gb18030", "big5"}) {
    if (name == known) return std::string(name);
  }
  return std::nullopt;
}

std::optional<CharsetDeclaration> declaration_from_name(std::string_view name) {
  if (name == "header") return CharsetDeclaration::kHeader;
  if (name == "meta") return CharsetDeclaration::kMeta;
  if (name == "http-equiv") return CharsetDeclaration::kHttpEquiv;
  if (name == "both") return CharsetDeclaration::kBoth;
  if (name == "none") return CharsetDeclaration::kNone;
  return std::nullopt;
}

void dress_reply(const PageCharset& charset, ServedReply& reply) {
  const CharsetDeclaration how = charset.declaration;
  const bool in_header = how == CharsetDeclaration::kHeader || how == CharsetDeclaration::kBoth;
  // Only kHeader and kBoth name the charset in the header.
  reply.content_type = in_header ? "text/html; charset=" + charset.charset : "text/html";
  std::string meta;
  if (how == CharsetDeclaration::kMeta || how == CharsetDeclaration::kBoth) {
    meta = "<meta charset=\"" + charset.charset + "\">";
  } else if (how == CharsetDeclaration::kHttpEquiv) {
    meta =
        "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=" + charset.charset + "\">";
  }
  const size_t at = reply.body.find(kUtf8Meta);
  // meta stays empty for kHeader and kNone, so the tag is removed. The swap runs before
  // conversion, while the body is still UTF-8.
  if (at != std::string::npos) reply.body.replace(at, kUtf8Meta.size(), meta);
  if (charset.charset != "utf-8") reply.body = encode(reply.body, charset.charset);
}
