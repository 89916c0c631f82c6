// One HTTP(S) exchange over libcurl, with the rules both page-fetch stand-ins
// (internet_session.h, http_request.h) share:
//   - only http:// and https:// addresses, for the request and every redirect;
//     addresses with spaces or control characters are refused before any
//     connection is made, and so are header lines holding CR, LF or other
//     control characters (no header injection);
//   - redirects are followed here, hop by hop, so that each hop's scheme can
//     be checked; a redirect that is not allowed leaves its 3xx response as the
//     answer; more than kMaxRedirects hops fail the exchange;
//   - direct means direct: proxy environment variables are never read;
//   - time-outs: resolve + connect bound the connection, then the send and
//     receive time-outs bound each wait for the next bytes to move, not the
//     whole transfer;
//   - gzip, deflate and br are asked for (unless a header line names its own
//     Accept-Encoding), and whatever of them the server sends, asked or not,
//     is decoded; the body cap counts the decoded bytes;
//   - a body over kMaxBodyBytes stops the transfer and fails it;
//   - once abort_transfers() (transfer_abort.h) was called, every transfer
//     under way fails at once and every new one before it connects.
//
// Handles. Each thread keeps one easy handle and reuses it for every exchange
// it runs without a cookie store, so that its connections stay open between
// requests (curl_easy_reset clears the options in between; curl's cookie
// engine is never switched on for that handle). All of them share one DNS
// cache and one TLS session cache, never connections. An exchange that uses
// the process-wide cookie store gets a new handle of its own, attached to a
// second share that also holds the cookies.
//
// init_network() must run once in main before any thread starts; the other
// calls are safe from any thread.
#ifndef NOVEL_WEB_CURL_TRANSFER_H_
#define NOVEL_WEB_CURL_TRANSFER_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// Initialises libcurl for the process and ignores SIGPIPE (broken connections
// must fail a request, not end the program). Later calls only repeat whether
// libcurl could be initialised.
bool init_network();
// Raises the soft limit of open files to the hard limit, so that a thousand
// connections at once fit. False when the limit could not be read or set.
bool raise_open_file_limit();

constexpr size_t kMaxBodyBytes = size_t{64} << 20;
constexpr int kMaxRedirects = 10;

// True for an absolute http:// or https:// address (scheme in any letter case)
// with a host and no byte below 0x21 or equal to 0x7F.
bool is_web_address(std::string_view url);
// True when the text holds no byte below 0x20 (other than tab) nor 0x7F.
bool is_header_safe(std::string_view text);

struct TransferRequest {
  std::string verb = "GET";  // "GET", "POST" or "HEAD"
  std::string url;
  std::vector<std::string> header_lines;  // "Name: value", sent in this order
  std::string agent;                      // empty: no User-Agent unless a header line gives one
  bool send_body = false;                 // POST always sends one, maybe empty
  std::string body;
  std::string proxy;  // empty: direct
  bool proxy_for_http_only = false;
  std::string proxy_user;
  std::string proxy_password;
  long connect_timeout_ms = 60000;  // resolving and connecting; 0: no limit
  long send_timeout_ms = 30000;     // longest wait for the request to move on; 0: none
  long receive_timeout_ms = 30000;  // longest wait for the next response bytes; 0: none
  bool verify_peer = true;
  bool verify_host = true;
  std::string ca_file;  // empty: the system's authorities
  bool follow_redirects = true;
  bool allow_http_to_https = true;
  bool allow_https_to_http = false;
  bool use_cookie_store = false;   // the process-wide store: send and keep cookies
  bool keep_partial_body = false;  // on failure, keep the headers and body bytes that arrived
};

// Why an exchange failed; kNone when an answer arrived, whatever its status.
enum class TransferError : uint8_t {
  kNone,
  kBadRequest,        // not a web address, or a header holding control characters
  kNameNotResolved,   // the host's name (or the proxy's) could not be resolved
  kRefused,           // no connection could be made
  kReset,             // the connection broke before the whole answer arrived
  kTimedOut,          // connecting, or waiting for the next bytes, took too long
  kTls,               // the TLS handshake or the certificate failed
  kTooLarge,          // the body or the headers passed their cap
  kTooManyRedirects,  // more than kMaxRedirects hops
  kOther,
};

struct TransferResult {
  bool ok = false;
  TransferError error = TransferError::kBadRequest;
  int status = 0;
  // The final response's status line and header lines, each ended by CR LF,
  // then an empty line.
  std::string raw_headers;
  std::string body;
  // The address of the last hop, the one the answer came from; empty when
  // no answer arrived.
  std::string final_url;
};

// Runs the exchange on the calling thread and returns when it has ended.
// On failure `ok` is false and the rest is empty, except what arrived when
// keep_partial_body asks for it (never once a size cap was passed).
TransferResult run_transfer(const TransferRequest& request);

#endif  // NOVEL_WEB_CURL_TRANSFER_H_
