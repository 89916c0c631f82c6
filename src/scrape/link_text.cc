/*
 * Decodes HTML character references in GBK text and reduces a piece of markup to its visible text.
 * decode_character_references finds each "&", reads the body up to a nearby ";" through
 * reference_character, and writes the character converted to GBK. markup_visible_text strips tags
 * first, then decodes, then squeezes white space.
 */
#include "scrape/link_text.h"

#include <array>
#include <charconv>
#include <cstdint>

#include "text/conversions.h"

namespace {

struct NamedReference {
  std::string_view name;
  std::string_view utf8;
};

constexpr std::array<NamedReference, 6> kNamedReferences = {{
    {"amp", "&"},
    {"lt", "<"},
    {"gt", ">"},
    {"quot", "\""},
    {"apos", "'"},
    {"nbsp", " "},
}};

// Longest reference worth reading: "&#x10FFFF;" and the names above.
constexpr size_t kLongestReference = 10;

// Encodes one code point as 1 to 4 UTF-8 bytes by range. It expects a value no higher than
// 0x10FFFF, which reference_character guarantees.
void append_utf8(std::string& out, uint32_t code) {
  if (code < 0x80) {
    out += static_cast<char>(code);
  } else if (code < 0x800) {
    out += static_cast<char>(0xC0 | (code >> 6));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else if (code < 0x10000) {
    out += static_cast<char>(0xE0 | (code >> 12));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (code >> 18));
    out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  }
}

// The character (UTF-8) of the reference `body` (between "&" and ";");
// empty when it is none this decoder knows. A number that is no character
// (0, a surrogate, past U+10FFFF) becomes U+FFFD, as browsers read it.
std::string reference_character(std::string_view body) {
  // A lone "#" is too short to be numeric and falls through to the name table, where it matches
  // nothing.
  if (body.size() > 1 && body[0] == '#') {
    const bool hex = body[1] == 'x' || body[1] == 'X';
    const std::string_view digits = body.substr(hex ? 2 : 1);
    uint32_t code = 0;
    const auto [end, error] =
        std::from_chars(digits.data(), digits.data() + digits.size(), code, hex ? 16 : 10);
    // from_chars must consume every digit: "#x" alone, a trailing letter, or a number too large
    // for 32 bits all give an empty result, and the reference stays as text.
    if (digits.empty() || error != std::errc() || end != digits.data() + digits.size()) return "";
    if (code == 0 || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) code = 0xFFFD;
    std::string character;
    append_utf8(character, code);
    return character;
  }
  for (const NamedReference& named : kNamedReferences) {
    if (named.name == body) return std::string(named.utf8);
  }
  return "";
}

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f'; }

}  // namespace

std::string decode_character_references(std::string_view text) {
  // Text without "&" is copied unchanged, without scanning it.
  if (text.find('&') == std::string_view::npos) return std::string(text);
  std::string out;
  out.reserve(text.size());
  size_t i = 0;
  while (i < text.size()) {
    const size_t amp = text.find('&', i);
    if (amp == std::string_view::npos) break;
    out.append(text.substr(i, amp - i));
    // The search for ";" is confined to 10 bytes past the "&", so a stray "&" in long text never
    // pairs with a distant semicolon.
    const size_t semicolon = text.substr(0, amp + 1 + kLongestReference).find(';', amp + 1);
    const std::string character =
        semicolon == std::string_view::npos
            ? std::string()
            : reference_character(text.substr(amp + 1, semicolon - amp - 1));
    // On failure only the "&" is emitted and scanning resumes just after it, so a following real
    // reference such as "&&amp;" still decodes.
    if (character.empty()) {
      out += '&';
      i = amp + 1;
      continue;
    }
    // Decoded characters come out in GBK, like the text around them.
    out += utf8_to_ansi(character);
    i = semicolon + 1;
  }
  // When the loop stops on the last "&", i points at the rest of the text; when it ran to the end,
  // this appends nothing.
  out.append(text.substr(i));
  return out;
}

std::string markup_visible_text(std::string_view text) {
  std::string bare;
  bare.reserve(text.size());
  bool in_tag = false;
  // GBK trail bytes are 0x40 and above, so none is ever taken for '<', '>',
  // '&', ';' or white space.
  for (const char c : text) {
    // A ">" outside a tag is kept as text; only "<" opens a tag.
    if (in_tag) {
      in_tag = c != '>';
    } else if (c == '<') {
      in_tag = true;
    } else {
      bare += c;
    }
  }
  // Decoding comes after stripping, so an "&lt;" in the text becomes "<" without being taken for a
  // tag.
  const std::string decoded = decode_character_references(bare);
  std::string squeezed;
  squeezed.reserve(decoded.size());
  for (const char c : decoded) {
    // A leading run adds nothing because squeezed is still empty, and inner runs collapse to one
    // space; the trailing space is removed below.
    if (!is_space(c)) {
      squeezed += c;
    } else if (!squeezed.empty() && squeezed.back() != ' ') {
      squeezed += ' ';
    }
  }
  if (!squeezed.empty() && squeezed.back() == ' ') squeezed.pop_back();
  return squeezed;
}
