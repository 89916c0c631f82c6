// Addresses as a browser resolves them. A link found on a page is resolved
// against the page's address after redirects and its <base href>, by the
// WHATWG URL rules for http and https: relative ("1001.html"), rooted
// ("/book/7/1001.html"), scheme-relative ("//m.site/1.html") and "../" forms,
// queries kept, fragments dropped, entities already decoded by the caller.
//
// One form keeps the meaning the program has always given it: a link that
// starts with a host name ("read.site.example/chapter/1/2", "10.0.0.2:8080/x")
// is an address without its scheme, and takes the page's scheme.
//
// Pure functions; safe from any thread.
#ifndef NOVEL_WEB_URL_RESOLVE_H_
#define NOVEL_WEB_URL_RESOLVE_H_

#include <optional>
#include <string>
#include <string_view>

// `reference` resolved against the absolute http(s) address `base`, in the
// serialised form ("http://host[:port]/path[?query]"); nullopt when `base` is
// not an absolute http(s) address or the result does not parse.
std::optional<std::string> resolve_url(std::string_view base, std::string_view reference);

// The http(s) address that `link`, found on a page whose links resolve
// against `base`, stands for. Empty, with `error` (when given) saying why,
// for a link to another scheme (javascript:, mailto:, data:, ...) or one
// that does not resolve.
std::string link_address(std::string_view base, std::string_view link,
                         std::string* error = nullptr);

// The address the links of a page resolve against: its `base_href` (the
// first <base href>, entities decoded; empty when the page has none)
// resolved against `page_address`, or `page_address` itself. Empty, with
// `error` saying why, for a <base href> that does not parse.
std::string page_base(std::string_view page_address, std::string_view base_href,
                      std::string* error = nullptr);

#endif  // NOVEL_WEB_URL_RESOLVE_H_
