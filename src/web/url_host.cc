/*
 * Turns the host text of an address into its serialised form. A bracketed host goes to
 * ipv6_address(); any other is percent-decoded, lower-cased and checked for forbidden bytes, then
 * split into labels. When the last label is a number, the whole host must be an IPv4 address.
 */
#include "web/url_host.h"

#include <cstdint>
#include <vector>

#include "platform/ascii.h"

namespace {

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  c = ascii_lower(c);
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// A '%' without two hex digits after it is copied as it is, and the later forbidden-character
// check refuses it: "%41b" gives "Ab", while "%4" keeps its '%'.
std::string percent_decoded(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size() && hex_value(text[i + 1]) >= 0 &&
        hex_value(text[i + 2]) >= 0) {
      out.push_back(static_cast<char>(hex_value(text[i + 1]) * 16 + hex_value(text[i + 2])));
      i += 2;
    } else {
      out.push_back(text[i]);
    }
  }
  return out;
}

bool is_forbidden_in_domain(unsigned char c) {
  if (c <= 0x20 || c >= 0x7F) return true;
  switch (c) {
    case '#':
    case '%':
    case '/':
    case ':':
    case '<':
    case '>':
    case '?':
    case '@':
    case '[':
    case '\\':
    case ']':
    case '^':
    case '|':
      return true;
    default:
      return false;
  }
}

// Every host gives at least one label, with empty ones kept: "a..b." gives "a", "", "b", "".
std::vector<std::string_view> labels_of(std::string_view host) {
  std::vector<std::string_view> labels;
  for (size_t start = 0;;) {
    size_t dot = host.find('.', start);
    labels.push_back(host.substr(start, dot == std::string_view::npos ? dot : dot - start));
    if (dot == std::string_view::npos) return labels;
    start = dot + 1;
  }
}

bool is_digits(std::string_view text) {
  if (text.empty()) return false;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

// A number of an IPv4 address: decimal, "0x" hex (digits may be none) or
// octal with a leading zero. Nullopt when it is not one or passes 2^32.
std::optional<uint64_t> ipv4_number(std::string_view part) {
  // A lone "0x" leaves no digits and reads as 0; "0" alone is decimal; "08" fails as octal. The
  // check after every digit keeps value below 2^32, so the multiplication cannot overflow 64 bits.
  if (part.empty()) return std::nullopt;
  int radix = 10;
  if (part.size() >= 2 && part[0] == '0' && (part[1] == 'x' || part[1] == 'X')) {
    radix = 16;
    part.remove_prefix(2);
  } else if (part.size() >= 2 && part[0] == '0') {
    radix = 8;
    part.remove_prefix(1);
  }
  uint64_t value = 0;
  for (char c : part) {
    int digit = hex_value(c);
    if (digit < 0 || digit >= radix) return std::nullopt;
    value = value * static_cast<uint64_t>(radix) + static_cast<uint64_t>(digit);
    if (value > 0xFFFFFFFFull) return std::nullopt;
  }
  return value;
}

// Whether the last label (a trailing empty one aside) is a number, which
// makes the host an IPv4 address or nothing.
bool ends_in_number(std::vector<std::string_view> labels) {
  // The pop needs two labels, so one always remains for back(). An octal "017" also ends in a
  // number, through is_digits().
  if (labels.size() > 1 && labels.back().empty()) labels.pop_back();
  std::string_view last = labels.back();
  if (is_digits(last)) return true;
  if (last.size() < 2 || last[0] != '0' || (last[1] != 'x' && last[1] != 'X')) return false;
  for (char c : last.substr(2)) {
    if (hex_value(c) < 0) return false;
  }
  return true;
}

std::optional<std::string> ipv4_address(std::vector<std::string_view> parts) {
  if (parts.size() > 1 && parts.back().empty()) parts.pop_back();
  if (parts.size() > 4) return std::nullopt;
  std::vector<uint64_t> numbers;
  for (std::string_view part : parts) {
    // An empty part, as in "1..2", fails here.
    std::optional<uint64_t> number = ipv4_number(part);
    if (!number) return std::nullopt;
    numbers.push_back(*number);
  }
  uint64_t address = 0;
  for (size_t i = 0; i + 1 < numbers.size(); ++i) {
    if (numbers[i] > 255) return std::nullopt;
    address += numbers[i] << (8 * (3 - i));
  }
  const uint64_t last_limit = uint64_t{1} << (8 * (5 - numbers.size()));
  if (numbers.back() >= last_limit) return std::nullopt;
  address += numbers.back();
  std::string text;
  for (int shift = 24; shift >= 0; shift -= 8) {
    if (!text.empty()) text += '.';
    text += std::to_string((address >> shift) & 0xFF);
  }
  return text;
}

std::optional<std::string> ipv6_address(std::string_view text) {
  // parse_url_host() has already checked both brackets and a length of at least 3, so inside is
  // not empty; the brackets stay in the result.
  std::string_view inside = text.substr(1, text.size() - 2);
  if (inside.find(':') == std::string_view::npos) return std::nullopt;
  for (char c : inside) {
    if (hex_value(c) < 0 && c != ':' && c != '.') return std::nullopt;
  }
  return lowered_ascii(text);
}

}  // namespace

std::optional<std::string> parse_url_host(std::string_view text) {
  if (text.empty()) return std::nullopt;
  if (text.front() == '[') {
    if (text.size() < 3 || text.back() != ']') return std::nullopt;
    return ipv6_address(text);
  }
  // Decoding comes before the checks, so an encoded forbidden byte such as "%2F" is refused as
  // '/'.
  std::string host = lowered_ascii(percent_decoded(text));
  if (host.empty()) return std::nullopt;
  for (unsigned char c : host) {
    if (is_forbidden_in_domain(c)) return std::nullopt;
  }
  std::vector<std::string_view> labels = labels_of(host);
  if (ends_in_number(labels)) return ipv4_address(labels);
  return host;
}
