/*
 * Parses an HTTP/1.1 request head out of a connection's input buffer and formats a reply head with
 * its body. The parser reports whether the head is incomplete, too large, malformed or complete.
 * It takes only the method, target, version, Host, Accept-Encoding, Connection and Content-Length,
 * and rejects any Transfer-Encoding.
 */
#include "demo_site/http_wire.h"

#include <charconv>

namespace {

// Folds only ASCII letters, which is enough for header names and tokens.
bool equals_ignore_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    const auto lower = [](char c) {
      return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c;
    };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

// Also strips a trailing carriage return, along with spaces and tabs on both ends.
std::string_view trim(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r')) {
    text.remove_suffix(1);
  }
  return text;
}

// Any status not listed here, such as 429 or 503, gets "Unknown".
std::string_view reason_phrase(int status) {
  switch (status) {
    case 200:
      return "OK";
    case 400:
      return "Bad Request";
    case 404:
      return "Not Found";
    case 431:
      return "Request Header Fields Too Large";
    case 500:
      return "Internal Server Error";
    case 501:
      return "Not Implemented";

    default:
      return "Unknown";
  }
}

}  // namespace

HeadStatus parse_request_head(std::string_view buffer, RequestHead* head) {
  const size_t end = buffer.find("\r\n\r\n");
  if (end == std::string_view::npos) {
    // Without a blank line, input is kTooLarge once it passes kMaxRequestHead, and kIncomplete
    // until then.
    return buffer.size() > kMaxRequestHead ? HeadStatus::kTooLarge : HeadStatus::kIncomplete;
  }
  if (end + 4 > kMaxRequestHead) return HeadStatus::kTooLarge;
  *head = RequestHead();
  head->head_size = end + 4;

  // Keeps the last header's CRLF, so every line ends in CRLF. For "GET / HTTP/1.1\r\nHost:
  // a\r\n\r\n", end is 23, head_size is 27 and lines is the first 25 bytes.
  std::string_view lines = buffer.substr(0, end + 2);
  const size_t line_end = lines.find("\r\n");
  const std::string_view request_line = lines.substr(0, line_end);
  lines.remove_prefix(line_end + 2);
  const size_t first_space = request_line.find(' ');
  const size_t second_space = request_line.find(' ', first_space + 1);
  if (first_space == std::string_view::npos || second_space == std::string_view::npos ||
      first_space == 0 || second_space == first_space + 1) {
    return HeadStatus::kBad;
  }
  head->request.method = request_line.substr(0, first_space);
  head->request.target = request_line.substr(first_space + 1, second_space - first_space - 1);
  const std::string_view version = request_line.substr(second_space + 1);
  // HTTP/1.0 defaults to close; a later Connection: keep-alive header can still turn keep-alive
  // back on.
  if (version == "HTTP/1.0") {
    head->keep_alive = false;
  } else if (version != "HTTP/1.1") {
    return HeadStatus::kBad;
  }

  while (!lines.empty()) {
    const size_t next = lines.find("\r\n");
    const std::string_view line = lines.substr(0, next);
    lines.remove_prefix(next + 2);
    const size_t colon = line.find(':');
    if (colon == std::string_view::npos || colon == 0) return HeadStatus::kBad;
    const std::string_view name = line.substr(0, colon);
    const std::string_view value = trim(line.substr(colon + 1));
    // When a header repeats, the last value wins.
    if (equals_ignore_case(name, "Host")) {
      head->request.host = value;
    } else if (equals_ignore_case(name, "Accept-Encoding")) {
      head->request.accept_encoding = value;
    } else if (equals_ignore_case(name, "Connection")) {
      if (equals_ignore_case(value, "close")) head->keep_alive = false;
      if (equals_ignore_case(value, "keep-alive")) head->keep_alive = true;
    } else if (equals_ignore_case(name, "Content-Length")) {
      const auto [ptr, error] =
          std::from_chars(value.data(), value.data() + value.size(), head->body_size);
      // A sign, trailing text or overflow makes the head malformed.
      if (error != std::errc() || ptr != value.data() + value.size()) return HeadStatus::kBad;
    } else if (equals_ignore_case(name, "Transfer-Encoding")) {
      return HeadStatus::kBad;  // request bodies are only ever sized by Content-Length here
    }
  }
  return HeadStatus::kComplete;
}

std::string format_reply(const ServedReply& reply, bool keep_alive, bool head_only) {
  std::string text;
  text.reserve(256 + (head_only ? 0 : reply.body.size()));
  text += "HTTP/1.1 " + std::to_string(reply.status) + " ";
  text += reason_phrase(reply.status);
  text += "\r\nServer: novel-demo-site\r\nContent-Type: " + reply.content_type;
  // Counts the padding too, and stays the same for HEAD, so HEAD advertises the length GET would
  // send.
  text += "\r\nContent-Length: " + std::to_string(reply.body.size() + reply.padding);
  text += keep_alive ? "\r\nConnection: keep-alive\r\n" : "\r\nConnection: close\r\n";
  for (const auto& [name, value] : reply.headers) text += name + ": " + value + "\r\n";
  text += "\r\n";
  if (!head_only) text += reply.body;
  return text;
}
