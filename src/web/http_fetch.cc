/*
 * Runs one exchange through an HttpRequest, either the caller's object or one made for this call.
 * It writes the time-outs, the proxy, the redirect and certificate options, the Cookie line and
 * the completed header lines, and then sends. After the send it takes the body, normalises the
 * response headers and folds their Set-Cookie values into a copy of the caller's jar. It then
 * writes each output the caller asked for. Options and headers go on only after open(), which
 * clears the headers of the previous exchange.
 */
#include "web/http_fetch.h"

#include <memory>
#include <utility>

#include "text/text_ops.h"
#include "web/cookies.h"

namespace {

constexpr int64_t kDefaultTimeoutMs = 15000;

// Sets one "Name: value" line; a line without a colon gives an empty name
// and value, which the object refuses.
void set_header_line(HttpRequest& request, std::string_view line) {
  size_t colon = line.find(':');
  if (colon == std::string_view::npos) {
    request.set_request_header("", "");
    return;
  }
  request.set_request_header(trim_spaces(line.substr(0, colon)),
                             trim_spaces(line.substr(colon + 1)));
}

}  // namespace

std::string http_fetch(std::string_view url, const HttpFetchOptions& options) {
  const char* verb = method_verb(options.method);
  std::unique_ptr<HttpRequest> own_request;
  HttpRequest* request = options.request_object;
  if (request == nullptr) {
    own_request = HttpRequest::create();
    if (!own_request) {
      // A report is written even on this early failure; every other output is left untouched.
      if (options.report != nullptr) *options.report = {FetchOutcome::kNetworkError, 0};
      return "";
    }
    request = own_request.get();
  }

  if (options.timeout != -1) {
    // Any value below 1 gives 15000 ms, and 5 gives 5000 ms for each of the four limits.
    // HttpRequest adds the resolve and connect limits together, so 5 seconds gives a 10000 ms
    // connect limit.
    int64_t ms = options.timeout < 1 ? kDefaultTimeoutMs : int64_t{options.timeout} * 1000;
    request->set_timeouts(ms, ms, ms, ms);
  }
  if (!options.proxy.empty()) {
    request->set_proxy(kProxySettingProxy, options.proxy);
    if (!options.proxy_user.empty()) {
      request->set_proxy_credentials(options.proxy_user, options.proxy_password,
                                     options.proxy_credentials_flag);
    }
  }
  request->open(verb, url, false);
  // The option is written only to switch redirects off, so a caller's object otherwise keeps its
  // own setting.
  if (options.no_redirect) request->set_option(kOptionEnableRedirects, 0);
  // kSslErrorIgnoreAll sets all four certificate bits, so send() turns off both peer and host
  // verification.
  request->set_option(kOptionSslErrorIgnoreFlags, kSslErrorIgnoreAll);

  std::string header_text = complete_header_text(options.headers, url, true);
  std::string jar = options.cookies != nullptr ? *options.cookies : "";
  // The Cookie line is set first. A Cookie line in `headers` therefore replaces its value in place
  // rather than adding a second line.
  if (!jar.empty()) request->set_request_header("Cookie", jar);
  for (const std::string& line : split_text(header_text, "\r\n")) {
    if (!line.empty()) set_header_line(*request, line);
  }
  // post_bytes wins when it is not empty. When both are empty, no body is sent, even for a POST.
  request->send(options.post_bytes.empty() ? options.post_text : options.post_bytes);

  // A page is tens of KB: the object made for this call gives its body up,
  // a caller's object keeps it.
  std::string body = own_request ? own_request->take_response_body() : request->response_body();
  std::string response_headers = normalise_set_cookie(request->all_response_headers());
  std::string response_cookies = extract_set_cookies(response_headers);
  // The jar is updated even when the caller passed no cookies pointer; it is written back only
  // when one was passed.
  update_cookies(jar, response_cookies);

  if (options.cookies != nullptr) *options.cookies = std::move(jar);
  if (options.response_cookies != nullptr) *options.response_cookies = std::move(response_cookies);
  if (options.response_headers != nullptr) *options.response_headers = std::move(response_headers);
  // After a failed send(), the status is 0 and the body and headers are empty.
  if (options.status != nullptr) *options.status = request->status();
  if (options.report != nullptr)
    *options.report = report_of_transfer(request->error(), request->status());
  if (options.final_address != nullptr)
    *options.final_address = final_address(request->final_url());
  return body;
}
