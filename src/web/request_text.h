// Pieces of a request and its response that both page fetchers build the
// same way: the verb for a method number, the default header lines added to
// a caller's header text, the rewrite of "Set-Cookie" in any letter case,
// the Content-Type a response names, and the address an answer came from.
// A header text is "Name: value" lines joined by CR LF, with no CR LF after
// the last. Pure functions, safe from any thread.
#ifndef NOVEL_WEB_REQUEST_TEXT_H_
#define NOVEL_WEB_REQUEST_TEXT_H_

#include <string>
#include <string_view>

// The default agent of both fetchers.
inline constexpr char DEFAULT_AGENT[] = "Mozilla/4.0 (compatible; MSIE 9.0; Windows NT 6.1)";

// 0 "GET", 1 "POST", 2 "HEAD"; any other number is 0.
int normalise_method(int method);
const char* method_verb(int method);

// The caller's header text completed with the lines it lacks (each looked
// for in exact case anywhere in the text), in this order: "Accept: */*"
// (the whole text when `headers` is empty), "Referer: " + url,
// "Accept-Language: zh-cn", "User-Agent: " DEFAULT_AGENT when `with_agent`,
// and "Content-Type: application/x-www-form-urlencoded".
std::string complete_header_text(std::string_view headers, std::string_view url, bool with_agent);

// Every "Set-Cookie", in any mix of ASCII letter case, written "Set-Cookie".
std::string normalise_set_cookie(std::string_view header_text);

// Which of several header lines of one name header_value() answers with.
enum class HeaderMatch { kFirst, kLast };

// The value of the first or last line "`name`:" (name in any ASCII letter
// case) of response header lines, with blanks around it and a CR ending its
// line trimmed; empty when there is none.
std::string_view header_value(std::string_view response_headers, std::string_view name,
                              HeaderMatch which);

// The value of the last "Content-Type:" line (name in any letter case) of a
// response's header lines, trimmed; empty when there is none.
std::string_view content_type_of(std::string_view response_headers);

// The address an answer came from (the transport's, after every redirect)
// in the serialised form the page's links resolve against; empty when no
// answer arrived.
std::string final_address(std::string_view effective_url);

#endif  // NOVEL_WEB_REQUEST_TEXT_H_
