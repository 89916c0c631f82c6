// Reading a server's Retry-After answer: how long it asks a client to stay
// away, given either as a number of seconds or as an HTTP date.
//
// Pure functions over texts; safe from any thread.
#ifndef NOVEL_SCRAPE_RETRY_AFTER_H_
#define NOVEL_SCRAPE_RETRY_AFTER_H_

#include <cstdint>
#include <optional>
#include <string_view>

// The wait a Retry-After value asks for, in whole seconds, counted from
// `now_unix` (seconds since 1970, UTC) for a date. A date in the past asks for
// 0; a number too large for 64 bits saturates at INT64_MAX. Empty for a value
// that is neither a number nor an HTTP date (IMF-fixdate, the obsolete
// RFC 850 form or the asctime form), and for a negative number.
std::optional<int64_t> parse_retry_after(std::string_view value, int64_t now_unix);

// The value of the first "Retry-After" line (name in any letter case) of
// response header lines joined by CR LF; empty when there is none.
std::string_view find_retry_after(std::string_view response_headers);

#endif  // NOVEL_SCRAPE_RETRY_AFTER_H_
