#include "web/url_resolve.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "platform/ascii.h"
#include "web/url_host.h"

namespace {

// An http(s) address in the parts a browser keeps; a fragment never is.
struct Url {
  bool secure = false;
  std::string credentials;  // "user[:password]", encoded; empty: none
  std::string host;
  std::string port;  // empty: the scheme's default
  std::vector<std::string> path;
  std::optional<std::string> query;
};

std::string serialise(const Url& url) {
  std::string out = url.secure ? "https://" : "http://";
  if (!url.credentials.empty()) out.append(url.credentials).append("@");
  out += url.host;
  if (!url.port.empty()) out.append(":").append(url.port);
  if (url.path.empty()) out += '/';
  for (const std::string& segment : url.path) out.append("/").append(segment);
  if (url.query) out.append("?").append(*url.query);
  return out;
}

bool is_slash(char c) { return c == '/' || c == '\\'; }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

bool starts_with_ignoring_case(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() &&
         equals_ignoring_ascii_case(text.substr(0, prefix.size()), prefix);
}

bool has_web_scheme(std::string_view text) {
  return starts_with_ignoring_case(text, "http://") || starts_with_ignoring_case(text, "https://");
}

// Which bytes each part of an address writes as %XX. Bytes from 0x80 on
// are taken for UTF-8 and encoded byte by byte.
enum class EncodeSet { kPath, kQuery, kUserinfo };

bool needs_encoding(unsigned char c, EncodeSet set) {
  if (c < 0x20 || c >= 0x7F) return true;
  switch (c) {
    case ' ':
    case '"':
    case '#':
    case '<':
    case '>':
      return true;
    case '\'':
      return set == EncodeSet::kQuery;
    case '?':
    case '^':
    case '`':
    case '{':
    case '}':
      return set != EncodeSet::kQuery;
    case '/':
    case ':':
    case ';':
    case '=':
    case '@':
    case '[':
    case '\\':
    case ']':
    case '|':
      return set == EncodeSet::kUserinfo;
    default:
      return false;
  }
}

void append_encoded(std::string& out, std::string_view text, EncodeSet set) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  for (char byte : text) {
    const auto c = static_cast<unsigned char>(byte);
    if (needs_encoding(c, set)) {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    } else {
      out += byte;
    }
  }
}

// The text without leading and trailing C0 controls and spaces, and without
// tabs and line breaks anywhere, as a browser reads an href.
std::string cleaned(std::string_view input) {
  while (!input.empty() && static_cast<unsigned char>(input.front()) <= 0x20) {
    input.remove_prefix(1);
  }
  while (!input.empty() && static_cast<unsigned char>(input.back()) <= 0x20) {
    input.remove_suffix(1);
  }
  std::string out;
  out.reserve(input.size());
  for (char c : input) {
    if (c != '\t' && c != '\n' && c != '\r') out += c;
  }
  return out;
}

// The lower-cased scheme the text starts with ("mailto" of "mailto:x");
// empty when it starts with none.
std::string scheme_of(std::string_view text) {
  if (text.empty() || !is_ascii_letter(text[0])) return "";
  for (size_t i = 1; i < text.size(); ++i) {
    const char c = text[i];
    if (c == ':') return lowered_ascii(text.substr(0, i));
    if (!is_ascii_letter(c) && !is_digit(c) && c != '+' && c != '-' && c != '.') return "";
  }
  return "";
}

bool is_single_dot(std::string_view segment) {
  return segment == "." || equals_ignoring_ascii_case(segment, "%2e");
}

bool is_double_dot(std::string_view segment) {
  return segment == ".." || equals_ignoring_ascii_case(segment, ".%2e") ||
         equals_ignoring_ascii_case(segment, "%2e.") ||
         equals_ignoring_ascii_case(segment, "%2e%2e");
}

// `text` starts with "?": the query up to a fragment.
void read_query(std::string_view text, Url& url) {
  text.remove_prefix(1);
  std::string query;
  append_encoded(query, text.substr(0, text.find('#')), EncodeSet::kQuery);
  url.query = std::move(query);
}

// Appends the segments of `text` (one leading slash skipped) to url.path,
// "." and ".." applied, then reads the query.
void read_path_and_query(std::string_view text, Url& url) {
  size_t at = !text.empty() && is_slash(text[0]) ? 1 : 0;
  for (;;) {
    size_t end = at;
    while (end < text.size() && !is_slash(text[end]) && text[end] != '?' && text[end] != '#') {
      ++end;
    }
    const std::string_view segment = text.substr(at, end - at);
    const bool slash_follows = end < text.size() && is_slash(text[end]);
    if (is_double_dot(segment)) {
      if (!url.path.empty()) url.path.pop_back();
      if (!slash_follows) url.path.emplace_back();
    } else if (is_single_dot(segment)) {
      if (!slash_follows) url.path.emplace_back();
    } else {
      std::string encoded;
      append_encoded(encoded, segment, EncodeSet::kPath);
      url.path.push_back(std::move(encoded));
    }
    at = end;
    if (!slash_follows) break;
    ++at;
  }
  if (at < text.size() && text[at] == '?') read_query(text.substr(at), url);
}

// Empty for no port or the scheme's default; nullopt for one that is not
// digits or passes 65535.
std::optional<std::string> read_port(std::string_view text, bool secure) {
  if (text.empty()) return "";
  uint32_t value = 0;
  for (char c : text) {
    if (!is_digit(c)) return std::nullopt;
    value = value * 10 + static_cast<uint32_t>(c - '0');
    if (value > 65535) return std::nullopt;
  }
  if (value == (secure ? 443u : 80u)) return "";
  return std::to_string(value);
}

// `text` starts just after the slashes: "credentials@host:port", then the
// path and the query.
std::optional<Url> read_authority_and_rest(std::string_view text, bool secure) {
  size_t end = 0;
  while (end < text.size() && !is_slash(text[end]) && text[end] != '?' && text[end] != '#') ++end;
  std::string_view authority = text.substr(0, end);
  Url url;
  url.secure = secure;
  const size_t at = authority.rfind('@');
  if (at != std::string_view::npos) {
    const std::string_view userinfo = authority.substr(0, at);
    const size_t colon = userinfo.find(':');
    append_encoded(url.credentials, userinfo.substr(0, colon), EncodeSet::kUserinfo);
    if (colon != std::string_view::npos && colon + 1 < userinfo.size()) {
      url.credentials += ':';
      append_encoded(url.credentials, userinfo.substr(colon + 1), EncodeSet::kUserinfo);
    }
    authority.remove_prefix(at + 1);
  }
  size_t host_end = authority.find(':');
  if (!authority.empty() && authority[0] == '[') {
    host_end = authority.find(']');
    if (host_end == std::string_view::npos) return std::nullopt;
    ++host_end;
    if (host_end < authority.size() && authority[host_end] != ':') return std::nullopt;
  }
  if (host_end == std::string_view::npos) host_end = authority.size();
  std::optional<std::string> host = parse_url_host(authority.substr(0, host_end));
  if (!host) return std::nullopt;
  url.host = std::move(*host);
  if (host_end < authority.size()) {
    std::optional<std::string> port = read_port(authority.substr(host_end + 1), secure);
    if (!port) return std::nullopt;
    url.port = std::move(*port);
  }
  read_path_and_query(text.substr(end), url);
  return url;
}

// `text` has no scheme of its own, or the base's.
std::optional<Url> read_relative(std::string_view text, const Url& base) {
  size_t slashes = 0;
  while (slashes < text.size() && is_slash(text[slashes])) ++slashes;
  if (slashes >= 2) return read_authority_and_rest(text.substr(slashes), base.secure);
  Url url = base;
  if (text.empty() || text[0] == '#') return url;
  url.query.reset();
  if (text[0] == '?') {
    read_query(text, url);
  } else {
    // Rooted: a new path; relative: the base's path without its last segment.
    if (slashes == 1) url.path.clear();
    if (slashes == 0 && !url.path.empty()) url.path.pop_back();
    read_path_and_query(text, url);
  }
  return url;
}

// `input` as an http(s) address, relative to `base` when one is given.
std::optional<Url> parse(std::string_view input, const Url* base) {
  const std::string text = cleaned(input);
  const std::string scheme = scheme_of(text);
  if (scheme.empty()) {
    if (base == nullptr) return std::nullopt;
    return read_relative(text, *base);
  }
  if (scheme != "http" && scheme != "https") return std::nullopt;
  const bool secure = scheme == "https";
  std::string_view rest = std::string_view(text).substr(scheme.size() + 1);
  // "http:1.html" on an http page is relative to it, as in a browser.
  if (base != nullptr && base->secure == secure) return read_relative(rest, *base);
  while (!rest.empty() && is_slash(rest.front())) rest.remove_prefix(1);
  return read_authority_and_rest(rest, secure);
}

// A page address as the fetchers read it: written without a scheme, it is
// an http address.
std::string with_scheme(std::string_view address) {
  std::string text = cleaned(address);
  if (text.find("://") == std::string::npos) text.insert(0, "http://");
  return text;
}

// Endings of page names that no top-level domain has: "index.php/book/7"
// is a path on a site that serves pages through a script, never a host.
bool is_page_ending(std::string_view label) {
  static constexpr std::string_view kEndings[] = {"htm", "html", "shtml", "xhtml", "php",
                                                  "asp", "aspx", "jsp",   "cgi"};
  for (std::string_view ending : kEndings) {
    if (equals_ignoring_ascii_case(label, ending)) return true;
  }
  return false;
}

std::vector<std::string_view> labels_of(std::string_view name) {
  std::vector<std::string_view> labels;
  for (size_t start = 0;;) {
    const size_t dot = name.find('.', start);
    labels.push_back(name.substr(start, dot == std::string_view::npos ? dot : dot - start));
    if (dot == std::string_view::npos) return labels;
    start = dot + 1;
  }
}

bool is_label(std::string_view label) {
  if (label.empty()) return false;
  for (char c : label) {
    if (!is_ascii_letter(c) && !is_digit(c) && c != '-') return false;
  }
  return true;
}

bool all_of_kind(std::string_view text, bool (*kind)(char)) {
  for (char c : text) {
    if (!kind(c)) return false;
  }
  return !text.empty();
}

// Whether a link without a scheme starts with a host name, the form that
// has always meant "this address, the page's scheme left out". How each
// form reads:
//   "read.mozhou.example/chapter/1/2"  host: the catalogue's own host, which
//                                      also counts alone or with a port;
//   "a.b/c", "x.example:8080/c"        host: name.tld then "/" or ":port",
//                                      the last label letters only;
//   "127.0.0.1:8080/chapter/1/2"       host: an IPv4 address then "/" or
//                                      ":port"; "localhost:8080/x" too;
//   "1001.html", "www.x.com"           relative: a bare name is a file name
//                                      to a browser, and endings of files
//                                      and top-level domains overlap
//                                      (".md", ".pl", ".sh");
//   "index.php?id=3"                   relative: a query, not a path, follows;
//   "index.php/book/7", "1001.html/2"  relative: page endings (html, php,
//                                      ...) are no top-level domain.
bool starts_with_host(std::string_view link, std::string_view own_host) {
  size_t end = 0;
  while (end < link.size() && link[end] != '/' && link[end] != ':' && link[end] != '?' &&
         link[end] != '#' && link[end] != '\\') {
    ++end;
  }
  const std::string_view name = link.substr(0, end);
  const std::string_view rest = link.substr(end);
  const bool slash_follows = !rest.empty() && rest[0] == '/';
  bool port_follows = false;
  if (!rest.empty() && rest[0] == ':') {
    size_t digits_end = 1;
    while (digits_end < rest.size() && is_digit(rest[digits_end])) ++digits_end;
    port_follows = digits_end > 1 && (digits_end == rest.size() || rest[digits_end] == '/');
  }
  if (!own_host.empty() && equals_ignoring_ascii_case(name, own_host) &&
      (rest.empty() || slash_follows || port_follows)) {
    return true;
  }
  if (!slash_follows && !port_follows) return false;
  const std::vector<std::string_view> labels = labels_of(name);
  for (std::string_view label : labels) {
    if (!is_label(label)) return false;
  }
  if (labels.size() == 1) return port_follows && equals_ignoring_ascii_case(name, "localhost");
  if (labels.size() == 4 && all_of_kind(name, [](char c) { return is_digit(c) || c == '.'; })) {
    return true;
  }
  return all_of_kind(labels.back(), is_ascii_letter) && !is_page_ending(labels.back());
}

// An address written as the page wrote it is kept so (stored books keep
// their addresses) unless a fetch could not send it as it is.
bool is_sendable_as_written(std::string_view address) {
  for (char byte : address) {
    const auto c = static_cast<unsigned char>(byte);
    if (c <= 0x20 || c >= 0x7F || c == '\\') return false;
  }
  return true;
}

}  // namespace

std::optional<std::string> resolve_url(std::string_view base, std::string_view reference) {
  const std::optional<Url> base_url = parse(base, nullptr);
  if (!base_url) return std::nullopt;
  const std::optional<Url> url = parse(reference, &*base_url);
  if (!url) return std::nullopt;
  return serialise(*url);
}

std::string link_address(std::string_view base, std::string_view link, std::string* error) {
  const std::string text = cleaned(link);
  auto fail = [&](std::string message) {
    if (error != nullptr) *error = std::move(message);
    return std::string();
  };
  const std::optional<Url> page = parse(with_scheme(base), nullptr);
  std::string written;
  if (has_web_scheme(text)) {
    written = text;
  } else if (starts_with_host(text, page ? std::string_view(page->host) : "")) {
    written = (page && page->secure ? "https://" : "http://") + text;
  }
  if (!written.empty()) {
    // The fragment never reaches the server; without it the same chapter
    // linked as "1.html" and "1.html#top" is one address.
    written.erase(std::min(written.find('#'), written.size()));
    const std::optional<Url> url = parse(written, nullptr);
    if (!url) return fail("the link " + text + " is not a valid address");
    return is_sendable_as_written(written) ? written : serialise(*url);
  }
  const std::string scheme = scheme_of(text);
  if (!scheme.empty() && scheme != "http" && scheme != "https") {
    return fail("the link " + text + " leads to another scheme (" + scheme + ":)");
  }
  if (!page) return fail("the link " + text + " cannot be resolved against " + std::string(base));
  const std::optional<Url> url = parse(text, &*page);
  if (!url) return fail("the link " + text + " is not a valid address");
  return serialise(*url);
}

std::string page_base(std::string_view page_address, std::string_view base_href,
                      std::string* error) {
  if (cleaned(base_href).empty()) return std::string(page_address);
  std::optional<std::string> resolved = resolve_url(with_scheme(page_address), base_href);
  if (resolved) return std::move(*resolved);
  if (error != nullptr) {
    *error = "the page " + std::string(page_address) +
             " has a <base href> that does not parse: " + cleaned(base_href);
  }
  return "";
}
