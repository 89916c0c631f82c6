/*
 * Applies the upper, lower or capitalize case mapping to UTF-8 text. Upper and lower go through a
 * case map that is opened once per thread and writes into a buffer sized from the input.
 * Capitalize walks the code points itself and carries the caller's in_word flag across calls, so a
 * word split over two text nodes gets only one capital. When the case map cannot be opened or the
 * conversion fails, the text comes back unchanged.
 */
#include "render/css_text_transform.h"

#include <unicode/ucasemap.h>
#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <memory>

namespace {

struct CaseMapCloser {
  void operator()(UCaseMap* map) const { ucasemap_close(map); }
};

// Whether `c` continues a word for capitalisation: letters, digits, marks
// and the apostrophes inside words such as "o'neil".
bool is_word_character(UChar32 c) {
  return u_isalnum(c) || u_charType(c) == U_NON_SPACING_MARK ||
         u_charType(c) == U_COMBINING_SPACING_MARK || c == '\'' || c == 0x2019;
}

// Decodes one code point at a time and re-encodes it. With in_word false, "o'neil" gives "O'neil",
// because the apostrophe keeps the word going.
std::string capitalized(std::string_view text, bool& in_word) {
  std::string out;
  out.reserve(text.size());
  const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
  const auto length = static_cast<int32_t>(text.size());
  for (int32_t at = 0; at < length;) {
    const int32_t start = at;
    UChar32 c;
    U8_NEXT(bytes, at, length, c);
    // An ill-formed byte sequence is copied through as it stands and ends any word.
    if (c < 0) {
      out.append(text.substr(static_cast<size_t>(start), static_cast<size_t>(at - start)));
      in_word = false;
      continue;
    }
    const bool word = is_word_character(c);
    // A digit can start a word without being titled, so "3d" stays "3d": the 'd' already counts as
    // inside the word.
    if (word && !in_word && u_isalpha(c)) c = u_totitle(c);
    in_word = word;
    char buffer[U8_MAX_LENGTH];
    int32_t written = 0;
    // The unchecked append is enough here because the buffer holds U8_MAX_LENGTH bytes, the
    // longest encoding of one code point.
    U8_APPEND_UNSAFE(reinterpret_cast<uint8_t*>(buffer), written, c);
    out.append(buffer, static_cast<size_t>(written));
  }
  return out;
}

}  // namespace

std::string map_text_case(std::string_view text, CaseMapping mapping, bool& in_word) {
  if (mapping == CaseMapping::kCapitalize) return capitalized(text, in_word);
  // Opened once per thread: a page may transform many text nodes.
  thread_local const std::unique_ptr<UCaseMap, CaseMapCloser> map = [] {
    UErrorCode opened = U_ZERO_ERROR;
    std::unique_ptr<UCaseMap, CaseMapCloser> made(ucasemap_open("", 0, &opened));
    if (U_FAILURE(opened)) made.reset();
    return made;
  }();
  // If the map failed to open on this thread, every later call returns the text unmapped.
  if (map == nullptr) return std::string(text);
  UErrorCode status = U_ZERO_ERROR;
  const auto convert = mapping == CaseMapping::kUpper ? ucasemap_utf8ToUpper : ucasemap_utf8ToLower;
  // Full mappings grow a text by at most three times.
  std::string out(text.size() * 3 + 4, '\0');
  const int32_t written = convert(map.get(), out.data(), static_cast<int32_t>(out.size()),
                                  text.data(), static_cast<int32_t>(text.size()), &status);
  // Any failure, a buffer overflow included, returns the input unmapped rather than a partial
  // result.
  if (U_FAILURE(status)) return std::string(text);
  // `written` is the converted length, so the spare bytes of the oversized buffer are dropped.
  out.resize(static_cast<size_t>(written));
  return out;
}
