/*
 * Classifies how one page fetch ended and turns the resulting FetchReport into a short reason,
 * either in English or in Chinese converted to GBK. report_of_transfer maps a transfer error and
 * an HTTP status onto a FetchOutcome. Both describe functions share reason_of, which looks the
 * outcome up in a table indexed by the enum's numeric value. They add the page number in front
 * when the report is for page 2 or later of a chapter.
 */
#include "web/fetch_outcome.h"

#include <array>

#include "text/conversions.h"

namespace {

struct Reason {
  const char* english;
  const char* chinese;  // UTF-8 here; GBK when handed out
};

// In the order of FetchOutcome; an HTTP status is written out instead.
constexpr std::array<Reason, 15> kReasons = {{
    {"not fetched", "尚未下载"},
    {"arrived", "已下载"},
    {"HTTP status", "HTTP 状态"},
    {"connection refused", "连接被拒绝"},
    {"connection reset", "连接中断"},
    {"timed out", "超时"},
    {"host name not resolved (DNS)", "域名解析失败"},
    {"TLS handshake or certificate failed", "TLS 握手或证书失败"},
    {"page too large", "页面过大"},
    {"too many redirects", "重定向次数过多"},
    {"not an http or https address", "不是 http 或 https 地址"},
    {"network error", "网络错误"},
    {"arrived but empty after cleaning", "已下载，但清理后为空"},
    {"the site asked to slow down (page text)", "网站要求放慢速度（页面文字）"},
    {"too many pages (over 50)", "页数过多（超过50页）"},
}};

// kReasons is indexed by the enum's value, so the table must keep FetchOutcome's order and its
// count of 15. A status report is built from the number instead, in both languages: status 404
// gives "HTTP 404".
std::string reason_of(const FetchReport& report, bool chinese) {
  if (report.outcome == FetchOutcome::kHttpStatus) return "HTTP " + std::to_string(report.status);
  const Reason& reason = kReasons[static_cast<size_t>(report.outcome)];
  // The Chinese text is still UTF-8 here; only describe_report_gbk converts it.
  return chinese ? reason.chinese : reason.english;
}

}  // namespace

FetchReport report_of_transfer(TransferError error, int status) {
  switch (error) {
    case TransferError::kNone:
      // A 2xx status counts as arrived: 204 gives kArrived. Any other status keeps its number as
      // kHttpStatus, for example 404, or a 301 when redirects were not followed.
      if (status >= 200 && status < 300) return {FetchOutcome::kArrived, status};
      return {FetchOutcome::kHttpStatus, status};
    // A request that never opened sent nothing, so no status is kept.
    case TransferError::kBadRequest:
      return {FetchOutcome::kBadAddress, 0};
    case TransferError::kNameNotResolved:
      return {FetchOutcome::kNameNotResolved, 0};
    case TransferError::kRefused:
      return {FetchOutcome::kRefused, 0};
    case TransferError::kReset:
      return {FetchOutcome::kReset, 0};
    case TransferError::kTimedOut:
      return {FetchOutcome::kTimedOut, 0};
    case TransferError::kTls:
      return {FetchOutcome::kTls, 0};
    case TransferError::kTooLarge:
      return {FetchOutcome::kTooLarge, 0};
    case TransferError::kTooManyRedirects:
      return {FetchOutcome::kTooManyRedirects, 0};
    // kOther breaks out of the switch, as does any value not listed, and falls through to
    // kNetworkError.
    case TransferError::kOther:
      break;
  }
  return {FetchOutcome::kNetworkError, 0};
}

std::string describe_report(const FetchReport& report) {
  // Page 0, meaning a first page or any other fetch, and page 1 give the bare reason. Page 3 with
  // a 404 gives "page 3 of the chapter failed: HTTP 404".
  if (report.page < 2) return reason_of(report, false);
  return "page " + std::to_string(report.page) + " of the chapter failed: " +
         reason_of(report, false);
}

std::string describe_report_gbk(const FetchReport& report) {
  if (report.page < 2) return utf8_to_ansi(reason_of(report, true));
  // The whole sentence is built in UTF-8 first, so utf8_to_ansi runs once over all of it.
  return utf8_to_ansi("本章第" + std::to_string(report.page) + "页失败：" + reason_of(report, true));
}
