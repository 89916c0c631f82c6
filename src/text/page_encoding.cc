/*
 * Decides which encoding a fetched page is in, in the order a browser uses, and rewrites the page
 * as UTF-8. sniff_page_encoding checks for a byte-order mark first. It then tries the Content-Type
 * charset parameter (charset_parameter, then encoding_of_label), and then a Prescan over the first
 * 1024 bytes. Every label resolves through kLabels to an index into kEncodings, whose entry gives
 * both the reported name and the iconv name. decode_page maps the reported name back to its index.
 * It then strips a UTF-8 byte-order mark, emits one U+FFFD, decodes x-user-defined itself, or
 * hands the bytes to decode_to_utf8.
 */
#include "text/page_encoding.h"

#include <algorithm>
#include <array>
#include <vector>

#include "text/charset_decoder.h"
#include "text/text_ops.h"

namespace {

// One entry per encoding: `name` is what sniff_page_encoding reports and index_of_name looks up,
// and `iconv_name` is what decode_page passes to decode_to_utf8. The two entries with a null
// iconv_name each have their own branch in decode_page, so any new such entry needs one too.
struct Encoding {
  std::string_view name;
  const char* iconv_name;  // null: decoded here, not by iconv
};

// The encodings of the web's label table, with the iconv encoding that
// decodes each as browsers do (GBK pages as gb18030, Big5 with the HKSCS
// extension, Shift_JIS and EUC-KR as their Windows forms).
constexpr std::array<Encoding, 40> kEncodings = {{
    {"UTF-8", "UTF-8"},
    {"IBM866", "IBM866"},
    {"ISO-8859-2", "ISO-8859-2"},
    {"ISO-8859-3", "ISO-8859-3"},
    {"ISO-8859-4", "ISO-8859-4"},
    {"ISO-8859-5", "ISO-8859-5"},
    {"ISO-8859-6", "ISO-8859-6"},
    {"ISO-8859-7", "ISO-8859-7"},
    {"ISO-8859-8", "ISO-8859-8"},
    {"ISO-8859-8-I", "ISO-8859-8"},
    {"ISO-8859-10", "ISO-8859-10"},
    {"ISO-8859-13", "ISO-8859-13"},
    {"ISO-8859-14", "ISO-8859-14"},
    {"ISO-8859-15", "ISO-8859-15"},
    {"ISO-8859-16", "ISO-8859-16"},
    {"KOI8-R", "KOI8-R"},
    {"KOI8-U", "KOI8-U"},
    {"macintosh", "MACINTOSH"},
    {"windows-874", "CP874"},
    {"windows-1250", "CP1250"},
    {"windows-1251", "CP1251"},
    {"windows-1252", "CP1252"},
    {"windows-1253", "CP1253"},
    {"windows-1254", "CP1254"},
    {"windows-1255", "CP1255"},
    {"windows-1256", "CP1256"},
    {"windows-1257", "CP1257"},
    {"windows-1258", "CP1258"},
    {"x-mac-cyrillic", "MAC-CYRILLIC"},
    {"GBK", "GB18030"},
    {"gb18030", "GB18030"},
    {"Big5", "BIG5-HKSCS"},
    {"EUC-JP", "EUC-JP"},
    {"ISO-2022-JP", "ISO-2022-JP"},
    {"Shift_JIS", "CP932"},
    {"EUC-KR", "CP949"},
    {"replacement", nullptr},
    {"UTF-16BE", "UTF-16BE"},
    {"UTF-16LE", "UTF-16LE"},
    {"x-user-defined", nullptr},
}};

// Positions of the entries the code treats specially. Each must equal the index of its name in
// kEncodings (UTF-8 at 0, windows-1252 at 21, and so on), so inserting or reordering entries means
// updating these and every index in kLabels.
constexpr size_t kUtf8 = 0, kWindows1252 = 21, kReplacementEncoding = 36, kUtf16Be = 37,
                 kUtf16Le = 38, kUserDefined = 39;

// One row of kLabels. `encoding` must be a valid kEncodings index, because encoding_of_label and
// prescan_meta_encoding index kEncodings with it unchecked.
struct Label {
  std::string_view label;
  size_t encoding;  // index into kEncodings
};

// The label table: each label and the encoding (an index into kEncodings) it
// names, grouped by encoding in the order of kEncodings.
// clang-format off
constexpr Label kLabels[] = {
    {"unicode-1-1-utf-8", 0}, {"unicode11utf8", 0}, {"unicode20utf8", 0}, {"utf-8", 0}, {"utf8", 0},
    {"x-unicode20utf8", 0},
    {"866", 1}, {"cp866", 1}, {"csibm866", 1}, {"ibm866", 1},
    {"csisolatin2", 2}, {"iso-8859-2", 2}, {"iso-ir-101", 2}, {"iso8859-2", 2}, {"iso88592", 2},
    {"iso_8859-2", 2}, {"iso_8859-2:1987", 2}, {"l2", 2}, {"latin2", 2},
    {"csisolatin3", 3}, {"iso-8859-3", 3}, {"iso-ir-109", 3}, {"iso8859-3", 3}, {"iso88593", 3},
    {"iso_8859-3", 3}, {"iso_8859-3:1988", 3}, {"l3", 3}, {"latin3", 3},
    {"csisolatin4", 4}, {"iso-8859-4", 4}, {"iso-ir-110", 4}, {"iso8859-4", 4}, {"iso88594", 4},
    {"iso_8859-4", 4}, {"iso_8859-4:1988", 4}, {"l4", 4}, {"latin4", 4},
    {"csisolatincyrillic", 5}, {"cyrillic", 5}, {"iso-8859-5", 5}, {"iso-ir-144", 5},
    {"iso8859-5", 5}, {"iso88595", 5}, {"iso_8859-5", 5}, {"iso_8859-5:1988", 5},
    {"arabic", 6}, {"asmo-708", 6}, {"csiso88596e", 6}, {"csiso88596i", 6}, {"csisolatinarabic", 6},
    {"ecma-114", 6}, {"iso-8859-6", 6}, {"iso-8859-6-e", 6}, {"iso-8859-6-i", 6}, {"iso-ir-127", 6},
    {"iso8859-6", 6}, {"iso88596", 6}, {"iso_8859-6", 6}, {"iso_8859-6:1987", 6},
    {"csisolatingreek", 7}, {"ecma-118", 7}, {"elot_928", 7}, {"greek", 7}, {"greek8", 7},
    {"iso-8859-7", 7}, {"iso-ir-126", 7}, {"iso8859-7", 7}, {"iso88597", 7}, {"iso_8859-7", 7},
    {"iso_8859-7:1987", 7}, {"sun_eu_greek", 7},
    {"csiso88598e", 8}, {"csisolatinhebrew", 8}, {"hebrew", 8}, {"iso-8859-8", 8},
    {"iso-8859-8-e", 8}, {"iso-ir-138", 8}, {"iso8859-8", 8}, {"iso88598", 8}, {"iso_8859-8", 8},
    {"iso_8859-8:1988", 8}, {"visual", 8},
    {"csiso88598i", 9}, {"iso-8859-8-i", 9}, {"logical", 9},
    {"csisolatin6", 10}, {"iso-8859-10", 10}, {"iso-ir-157", 10}, {"iso8859-10", 10},
    {"iso885910", 10}, {"l6", 10}, {"latin6", 10},
    {"iso-8859-13", 11}, {"iso8859-13", 11}, {"iso885913", 11},
    {"iso-8859-14", 12}, {"iso8859-14", 12}, {"iso885914", 12},
    {"csisolatin9", 13}, {"iso-8859-15", 13}, {"iso8859-15", 13}, {"iso885915", 13},
    {"iso_8859-15", 13}, {"l9", 13},
    {"iso-8859-16", 14},
    {"cskoi8r", 15}, {"koi", 15}, {"koi8", 15}, {"koi8-r", 15}, {"koi8_r", 15},
    {"koi8-ru", 16}, {"koi8-u", 16},
    {"csmacintosh", 17}, {"mac", 17}, {"macintosh", 17}, {"x-mac-roman", 17},
    {"dos-874", 18}, {"iso-8859-11", 18}, {"iso8859-11", 18}, {"iso885911", 18}, {"tis-620", 18},
    {"windows-874", 18},
    {"cp1250", 19}, {"windows-1250", 19}, {"x-cp1250", 19},
    {"cp1251", 20}, {"windows-1251", 20}, {"x-cp1251", 20},
    {"ansi_x3.4-1968", 21}, {"ascii", 21}, {"cp1252", 21}, {"cp819", 21}, {"csisolatin1", 21},
    {"ibm819", 21}, {"iso-8859-1", 21}, {"iso-ir-100", 21}, {"iso8859-1", 21}, {"iso88591", 21},
    {"iso_8859-1", 21}, {"iso_8859-1:1987", 21}, {"l1", 21}, {"latin1", 21}, {"us-ascii", 21},
    {"windows-1252", 21}, {"x-cp1252", 21},
    {"cp1253", 22}, {"windows-1253", 22}, {"x-cp1253", 22},
    {"cp1254", 23}, {"csisolatin5", 23}, {"iso-8859-9", 23}, {"iso-ir-148", 23}, {"iso8859-9", 23},
    {"iso88599", 23}, {"iso_8859-9", 23}, {"iso_8859-9:1989", 23}, {"l5", 23}, {"latin5", 23},
    {"windows-1254", 23}, {"x-cp1254", 23},
    {"cp1255", 24}, {"windows-1255", 24}, {"x-cp1255", 24},
    {"cp1256", 25}, {"windows-1256", 25}, {"x-cp1256", 25},
    {"cp1257", 26}, {"windows-1257", 26}, {"x-cp1257", 26},
    {"cp1258", 27}, {"windows-1258", 27}, {"x-cp1258", 27},
    {"x-mac-cyrillic", 28}, {"x-mac-ukrainian", 28},
    {"chinese", 29}, {"csgb2312", 29}, {"csiso58gb231280", 29}, {"gb2312", 29}, {"gb_2312", 29},
    {"gb_2312-80", 29}, {"gbk", 29}, {"iso-ir-58", 29}, {"x-gbk", 29},
    {"gb18030", 30},
    {"big5", 31}, {"big5-hkscs", 31}, {"cn-big5", 31}, {"csbig5", 31}, {"x-x-big5", 31},
    {"cseucpkdfmtjapanese", 32}, {"euc-jp", 32}, {"x-euc-jp", 32},
    {"csiso2022jp", 33}, {"iso-2022-jp", 33},
    {"csshiftjis", 34}, {"ms932", 34}, {"ms_kanji", 34}, {"shift-jis", 34}, {"shift_jis", 34},
    {"sjis", 34}, {"windows-31j", 34}, {"x-sjis", 34},
    {"cseuckr", 35}, {"csksc56011987", 35}, {"euc-kr", 35}, {"iso-ir-149", 35}, {"korean", 35},
    {"ks_c_5601-1987", 35}, {"ks_c_5601-1989", 35}, {"ksc5601", 35}, {"ksc_5601", 35},
    {"windows-949", 35},
    {"csiso2022kr", 36}, {"hz-gb-2312", 36}, {"iso-2022-cn", 36}, {"iso-2022-cn-ext", 36},
    {"iso-2022-kr", 36}, {"replacement", 36},
    {"unicodefffe", 37}, {"utf-16be", 37},
    {"csunicode", 38}, {"iso-10646-ucs-2", 38}, {"ucs-2", 38}, {"unicode", 38}, {"unicodefeff", 38},
    {"utf-16", 38}, {"utf-16le", 38},
    {"x-user-defined", 39},
};
// clang-format on

constexpr size_t kNoEncoding = kEncodings.size();
// The prescan never looks past this many bytes. A <meta> lying beyond byte 1024 is not found, and
// a tag, comment or quoted value cut off by the limit ends the prescan with no encoding.
constexpr size_t kPrescanBytes = 1024;
// No label in kLabels is longer than 19 bytes, so any longer trimmed label is rejected before the
// table is scanned.
constexpr size_t kLongestLabel = 20;

// HTML's ASCII white space: tab, LF, FF, CR and space. A vertical tab is not one.
bool is_space(char c) { return c == '\t' || c == '\n' || c == '\f' || c == '\r' || c == ' '; }
bool is_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// The length check keeps a shorter `text` from matching just a prefix of the word, such as "<me"
// against "<meta".
bool starts_with_ignoring_case(std::string_view text, std::string_view lower_word) {
  return text.size() >= lower_word.size() &&
         equals_ignoring_ascii_case(text.substr(0, lower_word.size()), lower_word);
}

// Returns a narrower view of the same bytes, so the result lives only as long as `text`'s storage.
std::string_view trim(std::string_view text) {
  while (!text.empty() && is_space(text.front())) text.remove_prefix(1);
  while (!text.empty() && is_space(text.back())) text.remove_suffix(1);
  return text;
}

// Example: " GBK\n" trims to "GBK", matches {"gbk", 29} and gives 29, whose entry is named "GBK".
// An empty or unknown label gives kNoEncoding, which callers turn into an empty name.
size_t encoding_index(std::string_view label) {
  label = trim(label);
  if (label.empty() || label.size() > kLongestLabel) return kNoEncoding;
  for (const Label& entry : kLabels) {
    if (equals_ignoring_ascii_case(label, entry.label)) return entry.encoding;
  }
  return kNoEncoding;
}

// An exact, case-sensitive match on entry names. The names decode_page passes come from kEncodings
// itself or from sniff_page_encoding's literals and default, all spelled as in the table.
size_t index_of_name(std::string_view name) {
  for (size_t i = 0; i < kEncodings.size(); ++i) {
    if (kEncodings[i].name == name) return i;
  }
  return kNoEncoding;
}

// The HTML prescan over the first 1024 bytes. Each reader advances `at` and
// answers false when it runs past the end, which ends the prescan.
class Prescan {
 public:
  // Keeps a view of at most the first 1024 bytes, so `page` must outlive the Prescan.
  explicit Prescan(std::string_view page) : text_(page.substr(0, kPrescanBytes)) {}

  // Walks the bytes once, handling one construct per turn: a comment, a <meta> tag, any other
  // start or end tag (attributes read and dropped), other markup such as <!DOCTYPE> or <?...?>
  // skipped to its '>', or else a single byte. It stops at the first <meta> that declares a known
  // encoding, and gives none when a construct runs past the 1024 bytes.
  size_t run() {
    while (at_ < text_.size()) {
      std::string_view rest = text_.substr(at_);
      if (rest.starts_with("<!--")) {
        // Searching from two bytes in lets the dashes of "<!--" close the comment, so "<!-->"
        // counts as a whole comment.
        const size_t end = text_.find("-->", at_ + 2);
        if (end == std::string_view::npos) return kNoEncoding;
        at_ = end + 3;
      } else if (starts_with_ignoring_case(rest, "<meta") && rest.size() > 5 &&
                 (is_space(rest[5]) || rest[5] == '/')) {
        // White space or '/' must follow "<meta", so a tag such as "<metadata" goes through the
        // other-tag branch instead.
        at_ += 5;
        bool complete = true;
        const size_t found = read_meta(&complete);
        if (!complete) return kNoEncoding;
        if (found != kNoEncoding) return found;
        // Steps over the '>' that read_attribute left at_ on.
        ++at_;
      } else if (rest.size() > 1 && rest[0] == '<' &&
                 (is_letter(rest[1]) ||
                  (rest[1] == '/' && rest.size() > 2 && is_letter(rest[2])))) {
        while (at_ < text_.size() && !is_space(text_[at_]) && text_[at_] != '>') ++at_;
        // The tag name has been skipped up to white space or '>'. The attributes are read only to
        // move past quoted values that may hold '>', and are then thrown away.
        std::string name, value;
        bool complete = true;
        while (read_attribute(&name, &value, &complete)) {
        }
        if (!complete) return kNoEncoding;
        ++at_;
      } else if (rest.starts_with("<!") || rest.starts_with("</") || rest.starts_with("<?")) {
        const size_t end = text_.find('>', at_ + 2);
        if (end == std::string_view::npos) return kNoEncoding;
        at_ = end + 1;
      } else {
        ++at_;
      }
    }
    return kNoEncoding;
  }

 private:
  // The attributes of one <meta>; `at_` is just after "<meta".
  size_t read_meta(bool* complete) {
    // Names already read; a repeated attribute is ignored, so its first occurrence wins.
    std::vector<std::string> seen;
    bool got_pragma = false;
    int need_pragma = -1;  // -1 not known, 0 no, 1 yes
    size_t charset = kNoEncoding;
    std::string name, value;
    while (read_attribute(&name, &value, complete)) {
      if (std::find(seen.begin(), seen.end(), name) != seen.end()) continue;
      seen.push_back(name);
      // A charset attribute decides alone (need_pragma 0), overriding even an earlier content
      // attribute. A charset inside content counts only when http-equiv="content-type" also
      // appears in the same tag.
      if (name == "http-equiv") {
        got_pragma = got_pragma || value == "content-type";
      } else if (name == "content" && charset == kNoEncoding) {
        charset = encoding_in_content(value);
        if (charset != kNoEncoding) need_pragma = 1;
      } else if (name == "charset") {
        charset = encoding_index(value);
        need_pragma = 0;
      }
    }
    // Example: <meta content="text/html; charset=gbk"> on its own sets need_pragma to 1 but never
    // got_pragma, so it yields nothing and the prescan goes on. Adding http-equiv="Content-Type"
    // (lower-cased by read_value) makes it yield GBK.
    if (!*complete || need_pragma == -1 || (need_pragma == 1 && !got_pragma) ||
        charset == kNoEncoding) {
      return kNoEncoding;
    }
    // A UTF-16 page could not have shown this ASCII <meta>, so such a declaration is read as
    // UTF-8, and x-user-defined is read as windows-1252.
    if (charset == kUtf16Be || charset == kUtf16Le) return kUtf8;
    if (charset == kUserDefined) return kWindows1252;
    return charset;
  }

  // One attribute, its name and value lower-cased; false at the tag's end
  // (`at_` on the ">") or, with `complete` false, at the end of the bytes.
  bool read_attribute(std::string* name, std::string* value, bool* complete) {
    // Both outputs start empty, so an attribute without '=' has an empty value.
    name->clear();
    value->clear();
    while (at_ < text_.size() && (is_space(text_[at_]) || text_[at_] == '/')) ++at_;
    // `return *complete = false` both marks the bytes as ended and returns false.
    if (at_ >= text_.size()) return *complete = false;
    if (text_[at_] == '>') return false;
    for (;; ++at_) {
      if (at_ >= text_.size()) return *complete = false;
      const char c = text_[at_];
      // An '=' counts as the separator only after at least one name byte, so a leading '=' becomes
      // part of the name.
      if (c == '=' && !name->empty()) {
        ++at_;
        return read_value(value, complete);
      }
      if (is_space(c)) break;
      // A '/' or '>' ends an attribute that has no value and is left for the next call, which
      // skips the '/' or ends the tag at the '>'.
      if (c == '/' || c == '>') return true;
      name->push_back(ascii_lower(c));
    }
    while (at_ < text_.size() && is_space(text_[at_])) ++at_;
    if (at_ >= text_.size()) return *complete = false;
    // Anything other than '=' after the spaces starts the next attribute, so this one has no
    // value.
    if (text_[at_] != '=') return true;
    ++at_;
    return read_value(value, complete);
  }

  bool read_value(std::string* value, bool* complete) {
    while (at_ < text_.size() && is_space(text_[at_])) ++at_;
    if (at_ >= text_.size()) return *complete = false;
    // A quoted value runs to the same quote and may hold spaces and '>'. An unquoted value stops
    // at white space or '>', which is left in place. A quoted value still unclosed at the end of
    // the bytes makes the tag incomplete.
    const char quote = text_[at_];
    if (quote == '"' || quote == '\'') {
      for (++at_; at_ < text_.size(); ++at_) {
        if (text_[at_] == quote) {
          ++at_;
          return true;
        }
        value->push_back(ascii_lower(text_[at_]));
      }
      return *complete = false;
    }
    // A '>' right after '=' gives an empty value and leaves the tag's end for read_attribute.
    if (quote == '>') return true;
    for (; at_ < text_.size(); ++at_) {
      if (is_space(text_[at_]) || text_[at_] == '>') return true;
      value->push_back(ascii_lower(text_[at_]));
    }
    return *complete = false;
  }

  // The encoding a content attribute ("text/html; charset=gbk") names.
  static size_t encoding_in_content(std::string_view content) {
    // `content` arrives lower-cased from read_value, so this case-sensitive search also finds
    // "Charset". When a "charset" has no '=' after its spaces, the search resumes past it.
    for (size_t from = 0;;) {
      const size_t found = content.find("charset", from);
      if (found == std::string_view::npos) return kNoEncoding;
      size_t at = found + 7;
      while (at < content.size() && is_space(content[at])) ++at;
      if (at >= content.size() || content[at] != '=') {
        from = found + 7;
        continue;
      }
      ++at;
      while (at < content.size() && is_space(content[at])) ++at;
      if (at >= content.size()) return kNoEncoding;
      const char quote = content[at];
      if (quote == '"' || quote == '\'') {
        const size_t end = content.find(quote, at + 1);
        if (end == std::string_view::npos) return kNoEncoding;
        // Example: "text/html; charset='gbk'" finds charset at 11, its '=' at 18, the opening
        // quote at 19 and the closing quote at 23, then looks up "gbk". An unclosed quote gives no
        // encoding.
        return encoding_index(content.substr(at + 1, end - at - 1));
      }
      // An unquoted value ends at white space or ';'.
      size_t end = at;
      while (end < content.size() && !is_space(content[end]) && content[end] != ';') ++end;
      return encoding_index(content.substr(at, end - at));
    }
  }

  std::string_view text_;
  size_t at_ = 0;
};

// Bytes below 0x80 stay as they are. Each byte from 0x80 to 0xFF becomes U+F780 plus its offset
// from 0x80, so 0x80 gives EF 9E 80 and 0xFF gives EF 9F BF. The reserve covers the worst case of
// three output bytes per input byte.
std::string decode_user_defined(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size() * 3);
  for (const char byte : bytes) {
    const auto c = static_cast<unsigned char>(byte);
    if (c < 0x80) {
      out.push_back(byte);
    } else {
      // U+F780 + (c - 0x80), three bytes of UTF-8.
      const unsigned code = 0xF780u + (c - 0x80u);
      out.push_back(static_cast<char>(0xE0 | (code >> 12)));
      out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
    }
  }
  return out;
}

}  // namespace

// Gives the table's name for the label, so "latin1" gives "windows-1252". The result views static
// data.
std::string_view encoding_of_label(std::string_view label) {
  const size_t index = encoding_index(label);
  return index == kNoEncoding ? std::string_view() : kEncodings[index].name;
}

// Skips the media type before the first ';' and checks each parameter whose trimmed name before
// '=' is charset in any case. The value is read from the whole remainder, so a quoted value may
// hold ';'; an unquoted one ends at ';' and is trimmed. Example: "text/html; Charset= \"gbk\""
// gives gbk. The result views `content_type`.
std::string_view charset_parameter(std::string_view content_type) {
  std::string_view rest = content_type;
  for (size_t semicolon = rest.find(';'); semicolon != std::string_view::npos;) {
    rest = rest.substr(semicolon + 1);
    semicolon = rest.find(';');
    const std::string_view parameter = rest.substr(0, semicolon);
    const size_t equals = parameter.find('=');
    if (equals == std::string_view::npos ||
        !equals_ignoring_ascii_case(trim(parameter.substr(0, equals)), "charset")) {
      continue;
    }
    std::string_view value = rest.substr(equals + 1);
    while (!value.empty() && is_space(value.front())) value.remove_prefix(1);
    if (value.starts_with('"')) {
      value.remove_prefix(1);
      // Without a closing quote, the value runs to the end of `content_type`.
      return value.substr(0, value.find('"'));
    }
    return trim(value.substr(0, value.find(';')));
  }
  return {};
}

std::string_view prescan_meta_encoding(std::string_view page) {
  const size_t index = Prescan(page).run();
  return index == kNoEncoding ? std::string_view() : kEncodings[index].name;
}

// The first source that names a known encoding wins, so an unknown header label falls through to
// the <meta> prescan. Only a byte-order mark sets bom_bytes, and the default-constructed result is
// UTF-8 with source kDefault.
PageEncoding sniff_page_encoding(std::string_view page, std::string_view content_type) {
  if (page.starts_with("\xEF\xBB\xBF")) return {"UTF-8", EncodingSource::kByteOrderMark, 3};
  if (page.starts_with("\xFE\xFF")) return {"UTF-16BE", EncodingSource::kByteOrderMark, 2};
  if (page.starts_with("\xFF\xFE")) return {"UTF-16LE", EncodingSource::kByteOrderMark, 2};
  const std::string_view declared = encoding_of_label(charset_parameter(content_type));
  if (!declared.empty()) return {declared, EncodingSource::kHeader, 0};
  const std::string_view meta = prescan_meta_encoding(page);
  if (!meta.empty()) return {meta, EncodingSource::kMeta, 0};
  return {};
}

void decode_page(std::string& page, std::string_view content_type) {
  const PageEncoding encoding = sniff_page_encoding(page, content_type);
  const size_t index = index_of_name(encoding.name);
  // This view into `page` is consumed by each branch before `page` is assigned, because each
  // decoder builds its result first.
  const std::string_view bytes = std::string_view(page).substr(encoding.bom_bytes);
  if (index == kUtf8) {
    page.erase(0, encoding.bom_bytes);
  } else if (index == kReplacementEncoding) {
    // The replacement encoding turns any non-empty page into a single U+FFFD.
    page = bytes.empty() ? "" : "\xEF\xBF\xBD";
  } else if (index == kUserDefined) {
    page = decode_user_defined(bytes);
  } else {
    // Also covers UTF-16 pages found by their byte-order mark, since the mark is already left out
    // of `bytes`.
    page = decode_to_utf8(bytes, kEncodings[index].iconv_name);
  }
}
