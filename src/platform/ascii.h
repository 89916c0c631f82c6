// ASCII character helpers for names and markup: tag and attribute names,
// CSS keywords, encoding labels, header names. Bytes outside A to Z are left
// alone, so UTF-8 text passes through unchanged (GBK text, whose second
// bytes may fall in A to Z, is lowered by text/text_ops.h instead).
//
// Stateless; safe to call from any thread.
#ifndef NOVEL_PLATFORM_ASCII_H_
#define NOVEL_PLATFORM_ASCII_H_

#include <cstddef>
#include <string>
#include <string_view>

inline bool is_ascii_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// One byte lower-cased if it is A to Z.
inline char ascii_lower(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// `text` with every byte A to Z lower-cased.
inline std::string lowered_ascii(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = ascii_lower(c);
  return out;
}

// Whether `a` and `b` are the same bytes once A to Z are lower-cased.
inline bool equals_ignoring_ascii_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t k = 0; k < a.size(); ++k) {
    if (ascii_lower(a[k]) != ascii_lower(b[k])) return false;
  }
  return true;
}

#endif  // NOVEL_PLATFORM_ASCII_H_
