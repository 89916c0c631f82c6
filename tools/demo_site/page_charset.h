// The character encoding the demo site sends its pages in, and how it
// declares it: in the Content-Type header, in a <meta charset>, in a
// <meta http-equiv="Content-Type">, in both header and <meta charset> (what
// the site does by default, in UTF-8), or nowhere.
//
// Pages are generated in UTF-8 and converted per reply; a character the
// encoding lacks (Big5 holds few simplified characters) is sent as a numeric
// character reference, so every encoding carries the same text. Pure
// functions; safe from any thread.
#ifndef NOVEL_DEMO_SITE_PAGE_CHARSET_H_
#define NOVEL_DEMO_SITE_PAGE_CHARSET_H_

#include <optional>
#include <string>
#include <string_view>

#include "demo_site/http_server.h"

enum class CharsetDeclaration { kHeader, kMeta, kHttpEquiv, kBoth, kNone };

struct PageCharset {
  std::string charset = "utf-8";  // "utf-8", "gbk", "gb18030" or "big5"
  CharsetDeclaration declaration = CharsetDeclaration::kBoth;
};

// "utf-8", "gbk", "gb18030", "big5" as they are; nullopt for others.
std::optional<std::string> charset_from_name(std::string_view name);
// "header", "meta", "http-equiv", "both", "none"; nullopt for others.
std::optional<CharsetDeclaration> declaration_from_name(std::string_view name);

// Sends a UTF-8 HTML reply in `charset`: its body converted, its first
// <meta charset="utf-8"> replaced by the declaration asked for (or dropped),
// and its Content-Type naming the charset only when the header declares it.
void dress_reply(const PageCharset& charset, ServedReply& reply);

#endif  // NOVEL_DEMO_SITE_PAGE_CHARSET_H_
