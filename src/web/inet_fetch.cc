/*
 * Fetches one page through a session, connection and request chain that is opened anew for each
 * call. It reads the raw headers into a fixed 5000-byte buffer and the body in 1 KB chunks.
 * split_url supplies the host, port and path for the connection. The agent comes from a User-Agent
 * header line or from the default. The report and final address are read from the request before
 * the request, the connection and the session are released in turn. The response's Set-Cookie
 * values are then extracted and, when asked, merged with the supplied cookies.
 */
#include "web/inet_fetch.h"

#include <limits>
#include <memory>

#include "web/curl_transfer.h"
#include "web/internet_session.h"
#include "text/markers.h"
#include "text/text_ops.h"
#include "web/cookies.h"

namespace {

constexpr uint32_t kRawHeaderBufferSize = 5000;
constexpr uint32_t kReadChunkSize = 1024;

std::string agent_of(std::string_view headers) {
  if (find_text(headers, "User-Agent:", 1, true) < 0) return DEFAULT_AGENT;
  // text_between needs the exact letter case. The appended CR LF lets a User-Agent line that ends
  // the text still be found.
  std::string agent =
      trim_spaces(text_between(std::string(headers) + "\r\n", "User-Agent:", "\r\n"));
  if (!agent.empty()) return agent;
  // A user-agent line in other letter case: the text after the first colon.
  return trim_spaces(headers.substr(headers.find(':') + 1));
}

int port_number(std::string_view text) {
  int64_t port = text_to_integer(text);
  // "8080" gives 8080; a negative value or one past int's range gives 0.
  return port < 0 || port > std::numeric_limits<int>::max() ? 0 : static_cast<int>(port);
}

}  // namespace

bool split_url(std::string_view url, std::string* scheme, std::string* host, std::string* port,
               std::string* path) {
  if (url.empty()) return false;
  std::string head = ascii_lower(first_bytes(url, 8));
  bool secure = head == "https://";
  int64_t host_start = secure ? 9 : (first_bytes(head, 7) == "http://" ? 8 : 1);
  int64_t slash = find_text(url, "/", host_start);
  int64_t colon = find_text(url, ":", host_start);
  bool has_port = colon > 0 && (slash < 0 || colon < slash);
  // The end is one past the last byte, so the length taken reaches the end of the address.
  int64_t host_end = has_port ? colon : (slash > 0 ? slash : static_cast<int64_t>(url.size()) + 1);

  if (scheme != nullptr) *scheme = secure ? "https://" : "http://";
  if (host != nullptr) *host = bytes_from(url, host_start, host_end - host_start);
  if (port != nullptr) {
    if (has_port) {
      int64_t port_end = slash > 0 ? slash : static_cast<int64_t>(url.size()) + 1;
      *port = bytes_from(url, colon + 1, port_end - colon - 1);
    } else {
      *port = secure ? "443" : "80";
    }
  }
  if (path != nullptr) {
    if (slash < 0) {
      *path = "/";
    } else {
      std::string rest = bytes_from(url, slash, static_cast<int64_t>(url.size()) - slash + 1);
      int64_t fragment = find_text(rest, "#");
      *path = fragment > 0 ? first_bytes(rest, fragment - 1) : rest;
    }
  }
  return true;
}

std::string inet_fetch(std::string_view url, const InetFetchOptions& options) {
  auto fail = [&](FetchOutcome outcome) {
    if (options.report != nullptr) *options.report = {outcome, 0};
    return std::string();
  };
  // The address also travels in the Referer line: control characters in it
  // could add header lines of their own.
  if (!is_header_safe(url)) return fail(FetchOutcome::kBadAddress);
  const char* verb = method_verb(options.method);
  bool secure = ascii_lower(first_bytes(url, 8)) == "https://";
  std::string agent = agent_of(options.headers);

  std::unique_ptr<InternetSession> session;
  if (options.proxy.empty()) {
    session = InternetSession::open(agent, InternetAccess::kDirect, "");
  } else if (secure) {
    session = InternetSession::open(agent, InternetAccess::kProxy, options.proxy);
  } else {
    // For an http address, the proxy text is passed with "http=" in front of it.
    session =
        InternetSession::open(agent, InternetAccess::kProxy, "http=" + std::string(options.proxy));
  }
  if (!session) return fail(FetchOutcome::kNetworkError);

  std::string host, port, path;
  split_url(url, nullptr, &host, &port, &path);
  std::unique_ptr<InternetConnection> connection = session->connect(host, port_number(port));
  // A failed connection or request is reported as kBadAddress, while a failed session is reported
  // as kNetworkError.
  if (!connection) return fail(FetchOutcome::kBadAddress);

  uint32_t flags = kFlagReload | kFlagNeedFile;
  // Supplying cookies at all, even empty, turns the cookie store off for this request.
  if (options.cookies) flags |= kFlagNoCookies;
  if (options.no_redirect) flags |= kFlagNoAutoRedirect;
  // An http address gets kFlagIgnoreRedirectToHttps, so a redirect to https is followed.
  flags |= secure ? kFlagSecure : kFlagIgnoreRedirectToHttps;
  std::unique_ptr<InternetRequest> request =
      connection->open_request(verb, path, "HTTP/1.1", flags);
  if (!request) return fail(FetchOutcome::kBadAddress);

  std::string header_text = complete_header_text(options.headers, url, false);
  if (options.cookies && !options.cookies->empty()) {
    // Text that already holds "Cookie:" goes in as its own line. Otherwise a prefix is added:
    // "a=1" becomes "\r\nCookie: a=1".
    header_text += find_text(*options.cookies, "Cookie:") > 0 ? "\r\n" : "\r\nCookie: ";
    header_text += *options.cookies;
  }
  // Only POST and HEAD send a body; for a GET the post text is ignored.
  if (options.method == 1 || options.method == 2) {
    request->send(header_text, options.post_bytes.empty() ? options.post_text : options.post_bytes);
  } else {
    request->send(header_text, "");
  }

  // length goes in as the buffer's size. If the headers do not fit, the buffer stays all spaces.
  std::string buffer(kRawHeaderBufferSize, ' ');
  uint32_t length = kRawHeaderBufferSize;
  request->query_raw_headers(buffer.data(), &length);
  std::string response_headers = normalise_set_cookie(text_from_bytes(buffer));

  std::string body;
  char chunk[kReadChunkSize];
  // The loop ends when a read fails or returns 0 bytes, so a body that breaks off early keeps the
  // bytes that arrived.
  for (uint32_t read = 0; request->read(chunk, kReadChunkSize, &read) && read > 0;) {
    body.append(chunk, read);
  }
  // Report and final address come from the request, so they are read before it is released.
  if (options.report != nullptr) {
    *options.report = report_of_transfer(request->error(), request->status());
  }
  if (options.final_address != nullptr)
    *options.final_address = final_address(request->final_url());
  // Each object is released before the one it was opened from.
  request.reset();
  connection.reset();
  session.reset();

  std::string response_cookies = extract_set_cookies(response_headers);
  if (options.auto_merge && options.cookies) {
    // The merged text replaces response_cookies. options.cookies is only viewed, so the caller's
    // own text never changes.
    response_cookies = merge_cookies(*options.cookies, response_cookies);
  }
  if (options.response_headers != nullptr) *options.response_headers = std::move(response_headers);
  if (options.response_cookies != nullptr) *options.response_cookies = std::move(response_cookies);
  return body;
}
