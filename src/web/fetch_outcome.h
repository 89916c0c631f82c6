// How the fetch of one page ended, kept per chapter row and shown as the
// reason beside an empty chapter or a catalogue retry.
//
// Both fetchers (web/http_fetch.h, web/inet_fetch.h) report a FetchReport
// when asked; the chapter job turns a page that arrived but left no text into
// kArrivedEmpty. Values only; safe from any thread.
#ifndef NOVEL_WEB_FETCH_OUTCOME_H_
#define NOVEL_WEB_FETCH_OUTCOME_H_

#include <cstdint>
#include <string>

#include "web/curl_transfer.h"

enum class FetchOutcome : uint8_t {
  kPending,           // not fetched (yet)
  kArrived,           // an answer with a 2xx status
  kHttpStatus,        // an answer with another status (FetchReport::status)
  kRefused,           // no connection could be made
  kReset,             // the connection broke before the whole answer arrived
  kTimedOut,          // no answer, or no progress, within the time-out
  kNameNotResolved,   // the host's name could not be resolved (DNS)
  kTls,               // the TLS handshake or the certificate failed
  kTooLarge,          // the page passed the size cap
  kTooManyRedirects,  // the redirects did not end
  kBadAddress,        // not an http or https address: nothing was sent
  kNetworkError,      // any other failure of the exchange
  kArrivedEmpty,      // it arrived, but nothing was left of it after cleaning
  kSoftBlocked,       // it arrived as a short page asking to slow down
  kTooManyPages,      // a chapter over several pages went on past the most it may have
};

struct FetchReport {
  FetchOutcome outcome = FetchOutcome::kPending;
  int status = 0;  // the HTTP status of an answer; 0 when none arrived
  // The page of a chapter over several pages that ended so (from 2); 0 for
  // a chapter's first page and for every other fetch.
  int page = 0;

  bool operator==(const FetchReport&) const = default;
};

// The report of one exchange: `status` matters when `error` is kNone.
FetchReport report_of_transfer(TransferError error, int status);

// The reason in a few words, in English ("HTTP 404", "connection refused").
std::string describe_report(const FetchReport& report);
// The same reason in Chinese, as GBK text for the window.
std::string describe_report_gbk(const FetchReport& report);

#endif  // NOVEL_WEB_FETCH_OUTCOME_H_
