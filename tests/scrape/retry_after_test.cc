/*
 * Tests parse_retry_after, which turns a Retry-After value into seconds to wait after a given now,
 * and find_retry_after, which picks that header's value out of a raw header block. Whole seconds
 * and three date forms are accepted; a date already past gives zero, and anything malformed gives
 * nullopt.
 */
#include "scrape/retry_after.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <optional>

namespace {

// 1994-11-06 08:49:37 UTC.
constexpr int64_t kDate = 784111777;

TEST(ParseRetryAfter, SecondsAndTheThreeDateForms) {
  struct Case {
    const char* value;
    int64_t now;
    std::optional<int64_t> seconds;
  };
  // Each date case is measured from a now relative to kDate, so a now 30 seconds before it gives
  // 30; dates match in any case, but only with GMT.
  const Case cases[] = {
      {"120", 0, 120},
      {"  0 ", 0, 0},
      {"99999999999999999999999", 0, std::numeric_limits<int64_t>::max()},
      {"Sun, 06 Nov 1994 08:49:37 GMT", kDate - 30, 30},
      {"Sunday, 06-Nov-94 08:49:37 GMT", kDate - 30, 30},
      {"Sun Nov  6 08:49:37 1994", kDate - 30, 30},
      {"sun, 06 NOV 1994 08:49:37 gmt", kDate - 1, 1},
      {"Sun, 06 Nov 1994 08:49:37 GMT", kDate + 3600, 0},  // in the past
      {"Thu, 01 Jan 2100 00:00:00 GMT", kDate, 4102444800 - kDate},
      {"", 0, std::nullopt},
      {"-5", 0, std::nullopt},
      {"1.5", 0, std::nullopt},
      {"soon", 0, std::nullopt},
      {"12 seconds", 0, std::nullopt},
      {"Sun, 06 Nov 1994 08:49:37 CET", kDate, std::nullopt},
      {"Sun, 32 Nov 1994 08:49:37 GMT", kDate, std::nullopt},
      {"Sun, 06 Nov 1994 25:49:37 GMT", kDate, std::nullopt},
      {"Sun, 06 Foo 1994 08:49:37 GMT", kDate, std::nullopt},
      {"Sun, 06 Nov 1994 GMT", kDate, std::nullopt},
  };
  for (const Case& c : cases) {
    // A number too large for int64_t saturates to its maximum instead of failing.
    EXPECT_EQ(parse_retry_after(c.value, c.now), c.seconds) << '"' << c.value << '"';
  }
}

TEST(FindRetryAfter, FirstLineOfThatNameInAnyCase) {
  // Names match in any case, the value's surrounding spaces are trimmed, and the first matching
  // line wins over a later one.
  EXPECT_EQ(find_retry_after("Content-Type: text/html\r\nretry-AFTER:  7 \r\nRetry-After: 9\r\n"),
            "7");
  EXPECT_EQ(find_retry_after("Retry-After: 3"), "3");
  // Names that only contain or extend Retry-After do not match, and no match gives an empty
  // string.
  EXPECT_EQ(find_retry_after("X-Retry-After: 3\r\nRetry-Afterwards: 4\r\n"), "");
  EXPECT_EQ(find_retry_after(""), "");
}

}  // namespace
