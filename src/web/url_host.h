// The host of an http(s) address as a browser reads it: percent-decoded,
// lower-cased, checked for characters no host may hold, and an address in
// any IPv4 form ("127.1", "0x7f.0.0.1", "2130706433") written as four decimal
// numbers. The URL resolver (url_resolve.h) uses it.
//
// Host names beyond ASCII (they would need IDNA) are refused, and an IPv6
// address in brackets is checked for its characters and lower-cased, not
// rewritten in its shortest form.
//
// Pure functions; safe from any thread.
#ifndef NOVEL_WEB_URL_HOST_H_
#define NOVEL_WEB_URL_HOST_H_

#include <optional>
#include <string>
#include <string_view>

// The serialised host for the host text of an address's authority (port
// and credentials already cut off); nullopt when it is empty or not a host.
std::optional<std::string> parse_url_host(std::string_view text);

#endif  // NOVEL_WEB_URL_HOST_H_
