/*
 * Builds the default request header lines and reads response header text, using find_text() for
 * exact-case searches, equals_ignoring_ascii_case() for header names and resolve_url() for the
 * final address.
 */
#include "web/request_text.h"

#include "text/text_ops.h"
#include "web/url_resolve.h"

int normalise_method(int method) { return method >= 0 && method <= 2 ? method : 0; }

const char* method_verb(int method) {
  static constexpr const char* kVerbs[] = {"GET", "POST", "HEAD"};
  // The index stays within the table because normalise_method() maps any number outside 0..2 to 0.
  return kVerbs[normalise_method(method)];
}

std::string complete_header_text(std::string_view headers, std::string_view url, bool with_agent) {
  std::string text(headers);
  auto lacks = [&](std::string_view name) { return find_text(text, name) < 0; };
  // An empty text takes the Accept line without a leading CR LF, so no empty line is put before
  // it.
  if (text.empty()) {
    text = "Accept: */*";
  } else if (lacks("Accept:")) {
    text += "\r\nAccept: */*";
  }
  if (lacks("Referer:")) text.append("\r\nReferer: ").append(url);
  if (lacks("Accept-Language:")) text += "\r\nAccept-Language: zh-cn";
  if (with_agent && lacks("User-Agent:")) text.append("\r\nUser-Agent: ").append(DEFAULT_AGENT);
  if (lacks("Content-Type:")) text += "\r\nContent-Type: application/x-www-form-urlencoded";
  return text;
}

std::string normalise_set_cookie(std::string_view header_text) {
  constexpr std::string_view kName = "Set-Cookie";
  std::string result(header_text);
  // The positions find_text() gives are used one-based: the match reported at at is rewritten from
  // at-1, and at then moves past it. The rewrite keeps the length, so later positions still hold:
  // "x\r\nset-cookie: a" becomes "x\r\nSet-Cookie: a".
  for (int64_t at = 1; (at = find_text(result, kName, at, true)) > 0;) {
    result.replace(at - 1, kName.size(), kName);
    at += static_cast<int64_t>(kName.size());
  }
  return result;
}

std::string_view header_value(std::string_view response_headers, std::string_view name,
                              HeaderMatch which) {
  std::string_view value;
  while (!response_headers.empty()) {
    const size_t end = response_headers.find('\n');
    const std::string_view line = response_headers.substr(0, end);
    // The colon must follow the name directly, so "Content-Type :" does not match.
    if (line.size() > name.size() && line[name.size()] == ':' &&
        equals_ignoring_ascii_case(line.substr(0, name.size()), name)) {
      value = line.substr(name.size() + 1);
      while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) {
        value.remove_prefix(1);
      }
      while (!value.empty() &&
             (value.back() == '\r' || value.back() == ' ' || value.back() == '\t')) {
        value.remove_suffix(1);
      }
      // For kLast each later match overwrites value, so "Content-Type: a\r\ncontent-type: b" gives
      // "b".
      if (which == HeaderMatch::kFirst) return value;
    }
    if (end == std::string_view::npos) break;
    response_headers.remove_prefix(end + 1);
  }
  return value;
}

std::string_view content_type_of(std::string_view response_headers) {
  return header_value(response_headers, "Content-Type", HeaderMatch::kLast);
}

std::string final_address(std::string_view effective_url) {
  if (effective_url.empty()) return "";
  // An empty reference resolves to the base itself, serialised; text that does not parse is
  // returned as it came.
  return resolve_url(effective_url, "").value_or(std::string(effective_url));
}
