#include "scrape/retry_after.h"

#include <array>
#include <limits>
#include <vector>

#include "text/text_ops.h"
#include "web/request_text.h"

namespace {

constexpr std::array<std::string_view, 12> kMonths = {"jan", "feb", "mar", "apr", "may", "jun",
                                                      "jul", "aug", "sep", "oct", "nov", "dec"};

bool is_digit(char c) { return c >= '0' && c <= '9'; }

std::string_view trim_blanks(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

// A run of digits as a number; empty for anything else or more than 9 digits.
std::optional<int64_t> small_number(std::string_view text) {
  if (text.empty() || text.size() > 9) return std::nullopt;
  int64_t value = 0;
  for (const char c : text) {
    if (!is_digit(c)) return std::nullopt;
    value = value * 10 + (c - '0');
  }
  return value;
}

// 1 to 12 for a month's three-letter name in any letter case.
std::optional<int64_t> month_number(std::string_view word) {
  for (size_t m = 0; m < kMonths.size(); ++m) {
    if (equals_ignoring_ascii_case(word, kMonths[m])) return static_cast<int64_t>(m) + 1;
  }
  return std::nullopt;
}

// Days from 1970-01-01 to the given civil date (proleptic Gregorian).
int64_t days_from_civil(int64_t year, int64_t month, int64_t day) {
  year -= month <= 2 ? 1 : 0;
  const int64_t era = (year >= 0 ? year : year - 399) / 400;
  const int64_t year_of_era = year - era * 400;
  const int64_t day_of_year = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
  const int64_t day_of_era = year_of_era * 365 + year_of_era / 4 - year_of_era / 100 + day_of_year;
  return era * 146097 + day_of_era - 719468;
}

// Seconds since 1970 of an HTTP date in any of its three forms. The weekday
// is not checked against the date; the zone, where there is one, must be GMT.
std::optional<int64_t> parse_http_date(std::string_view text) {
  std::vector<std::string_view> words;
  size_t start = std::string_view::npos;
  for (size_t i = 0; i <= text.size(); ++i) {
    const bool separator = i == text.size() || text[i] == ' ' || text[i] == ',' || text[i] == '-';
    if (separator && start != std::string_view::npos) {
      words.push_back(text.substr(start, i - start));
      start = std::string_view::npos;
    } else if (!separator && start == std::string_view::npos) {
      start = i;
    }
  }
  std::optional<int64_t> day, month, year, hour, minute, second;
  bool gmt = false;
  for (size_t i = 0; i < words.size(); ++i) {
    const std::string_view word = words[i];
    if (word.size() == 8 && word[2] == ':' && word[5] == ':') {
      hour = small_number(word.substr(0, 2));
      minute = small_number(word.substr(3, 2));
      second = small_number(word.substr(6, 2));
    } else if (equals_ignoring_ascii_case(word, "gmt")) {
      gmt = true;
    } else if (std::optional<int64_t> number = small_number(word)) {
      if (word.size() <= 2 && !day) {
        day = number;
      } else if (!year) {
        // The RFC 850 form has two-digit years: 70 to 99 are 1970s to 1990s.
        year = word.size() == 2 ? (*number >= 70 ? 1900 : 2000) + *number : *number;
      } else {
        return std::nullopt;
      }
    } else if (std::optional<int64_t> named = month_number(word)) {
      month = named;
    } else if (i > 0) {
      // Only the weekday, the first word, is neither a number nor a month.
      return std::nullopt;
    }
  }
  // The asctime form has no zone; the other two must say GMT.
  const bool asctime_form = words.size() == 5;
  if (!day || !month || !year || !hour || !minute || !second || (!gmt && !asctime_form)) {
    return std::nullopt;
  }
  if (*day < 1 || *day > 31 || *hour > 23 || *minute > 59 || *second > 60 || *year < 1900 ||
      *year > 9999) {
    return std::nullopt;
  }
  return days_from_civil(*year, *month, *day) * 86400 + *hour * 3600 + *minute * 60 + *second;
}

}  // namespace

std::optional<int64_t> parse_retry_after(std::string_view value, int64_t now_unix) {
  value = trim_blanks(value);
  if (value.empty()) return std::nullopt;
  if (is_digit(value.front())) {
    int64_t seconds = 0;
    for (const char c : value) {
      if (!is_digit(c)) return std::nullopt;
      if (seconds > (std::numeric_limits<int64_t>::max() - 9) / 10) {
        seconds = std::numeric_limits<int64_t>::max();
      } else {
        seconds = seconds * 10 + (c - '0');
      }
    }
    return seconds;
  }
  const std::optional<int64_t> date = parse_http_date(value);
  if (!date) return std::nullopt;
  return *date > now_unix ? *date - now_unix : 0;
}

std::string_view find_retry_after(std::string_view response_headers) {
  return header_value(response_headers, "Retry-After", HeaderMatch::kFirst);
}
