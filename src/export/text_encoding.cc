/*
 * Converts UTF-8 chapter text into GBK, GB18030 or UTF-8 and counts the characters the target
 * cannot hold. GBK goes whole through utf8_to_ansi. GB18030 and UTF-8 walk the text with
 * walk_utf8, copying ASCII runs as they are and encoding every other character one at a time.
 * GB18030 bytes for the BMP come from a table that is built once from iconv; code points above the
 * BMP are computed arithmetically.
 */
#include "export/text_encoding.h"

#include <iconv.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <vector>

#include "text/conversions.h"
#include "text/text_ops.h"

namespace {

constexpr uint32_t kReplacementCharacter = 0xFFFD;
constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";
constexpr size_t kBmpSize = 0x10000;

struct Named {
  std::string_view name;
  TextEncoding encoding;
};
constexpr std::array<Named, 4> kNames = {{
    {"gbk", TextEncoding::kGbk},
    {"gb18030", TextEncoding::kGb18030},
    {"utf-8", TextEncoding::kUtf8},
    {"utf-8-bom", TextEncoding::kUtf8WithBom},
}};

// Walks UTF-8 `text`: runs of ASCII go to `ascii(run)`, every other
// character to `other(code, bytes)`, where `bytes` is its UTF-8 and a
// malformed byte comes as U+FFFD with that one byte.
template <typename Ascii, typename Other>
void walk_utf8(std::string_view text, Ascii ascii, Other other) {
  const auto* s = reinterpret_cast<const unsigned char*>(text.data());
  const size_t size = text.size();
  size_t at = 0;
  while (at < size) {
    size_t run = at;
    while (run < size && s[run] < 0x80) ++run;
    if (run > at) {
      ascii(text.substr(at, run - at));
      at = run;
      // Stops here so that an ASCII tail never reaches utf8_character_at with an empty view.
      if (at == size) break;
    }
    uint32_t code = kReplacementCharacter;
    const size_t width = utf8_character_at(text.substr(at), &code);
    // A width of 0 marks a malformed byte. It is passed on alone as U+FFFD and the walk steps one
    // byte, so every byte of the input is consumed.
    other(width == 0 ? kReplacementCharacter : code, text.substr(at, width == 0 ? 1 : width));
    at += width == 0 ? 1 : width;
  }
}

// GB18030 bytes of each BMP code point, packed: one byte below 0x80, two
// bytes (the lead in the high byte) below 0x10000, four otherwise. Asked of
// iconv once for every code point.
std::vector<uint32_t> build_gb18030_table() {
  // Every entry starts as '?', which stays for surrogates and for code points iconv refuses;
  // append_gb18030 reads that value as having no bytes.
  std::vector<uint32_t> table(kBmpSize, '?');
  iconv_t cd = iconv_open("GB18030", "UTF-32LE");
  if (cd == reinterpret_cast<iconv_t>(-1)) return table;
  for (uint32_t code = 0; code < kBmpSize; ++code) {
    if (code >= 0xD800 && code < 0xE000) continue;
    // Little-endian UTF-32 of the code point; inside the BMP the two high bytes are always zero.
    unsigned char in_bytes[4] = {static_cast<unsigned char>(code),
                                 static_cast<unsigned char>(code >> 8), 0, 0};
    unsigned char out_bytes[8];
    char* in = reinterpret_cast<char*>(in_bytes);
    char* out = reinterpret_cast<char*>(out_bytes);
    size_t in_left = sizeof in_bytes;
    size_t out_left = sizeof out_bytes;
    if (iconv(cd, &in, &in_left, &out, &out_left) == static_cast<size_t>(-1)) {
      // Returns the converter to its initial state after a refused character, before the next code
      // point is tried.
      iconv(cd, nullptr, nullptr, nullptr, nullptr);
      continue;
    }
    uint32_t packed = 0;
    // Packs the output bytes with the first byte highest, so the two bytes A1 A1 become 0xA1A1.
    for (size_t k = 0; k < sizeof out_bytes - out_left; ++k) packed = packed << 8 | out_bytes[k];
    table[code] = packed;
  }
  iconv_close(cd);
  return table;
}

const std::vector<uint32_t>& gb18030_table() {
  // A function-local static is initialized once, even when several threads make the first call
  // together.
  static const std::vector<uint32_t> table = build_gb18030_table();
  return table;
}

// Appends the GB18030 of `code`; answers false when it has none.
bool append_gb18030(uint32_t code, std::string& out) {
  if (code >= kBmpSize) {
    // Beyond the BMP GB18030 counts four-byte sequences on from 90 30 81 30.
    uint32_t index = code - kBmpSize;
    const char bytes[4] = {
        static_cast<char>(0x90 + index / 12600), static_cast<char>(0x30 + index / 1260 % 10),
        static_cast<char>(0x81 + index / 10 % 126), static_cast<char>(0x30 + index % 10)};
    out.append(bytes, 4);
    return true;
  }
  const uint32_t packed = gb18030_table()[code];
  const int width = packed < 0x80 ? 1 : packed <= 0xFFFF ? 2 : 4;
  for (int k = width - 1; k >= 0; --k) out.push_back(static_cast<char>(packed >> (8 * k)));
  // A real '?' maps to itself and so counts as held.
  return packed != '?' || code == '?';
}

size_t append_gbk(std::string_view text, std::string& out) {
  // Text after the first NUL byte is cut off before conversion.
  text = text.substr(0, text.find('\0'));
  const size_t before = out.size();
  out += utf8_to_ansi(text);
  // Every character GBK lacks, and every malformed byte, became one "?".
  const auto marks = [](std::string_view s) { return std::count(s.begin(), s.end(), '?'); };
  // Subtracts the '?' already present in the input, so only the marks the conversion added are
  // counted.
  return static_cast<size_t>(marks(std::string_view(out).substr(before)) - marks(text));
}

}  // namespace

std::optional<TextEncoding> text_encoding_named(std::string_view name) {
  for (const Named& named : kNames) {
    if (equals_ignoring_ascii_case(name, named.name)) return named.encoding;
  }
  return std::nullopt;
}

std::string_view text_encoding_name(TextEncoding encoding) {
  for (const Named& named : kNames) {
    if (named.encoding == encoding) return named.name;
  }
  return {};
}

std::string_view encoding_preamble(TextEncoding encoding) {
  return encoding == TextEncoding::kUtf8WithBom ? kUtf8Bom : std::string_view();
}

size_t append_encoded(std::string_view text, TextEncoding encoding, std::string& out) {
  const auto copy = [&out](std::string_view run) { out.append(run); };
  switch (encoding) {
    case TextEncoding::kGbk:
      return append_gbk(text, out);
    case TextEncoding::kGb18030: {
      out.reserve(out.size() + text.size());
      size_t lost = 0;
      walk_utf8(text, copy, [&out, &lost](uint32_t code, std::string_view) {
        if (!append_gb18030(code, out)) ++lost;
      });
      return lost;
    }
    case TextEncoding::kUtf8:
    case TextEncoding::kUtf8WithBom:
      out.reserve(out.size() + text.size());
      walk_utf8(text, copy, [&out](uint32_t code, std::string_view bytes) {
        // Only a malformed byte is replaced with the three bytes of U+FFFD. A well-formed U+FFFD
        // in the input is three bytes long and is copied as it is.
        if (code == kReplacementCharacter && bytes.size() == 1) {
          out.append("\xEF\xBF\xBD");
        } else {
          out.append(bytes);
        }
      });
      return 0;
  }
  // Reached only for a value outside the listed enumerators.
  return 0;
}
