// Compressing the demo site's replies with gzip, as a real site does when a
// client asks for it (Accept-Encoding), and as some do even unasked.
// Pure functions; safe from any thread.
#ifndef NOVEL_DEMO_SITE_GZIP_REPLY_H_
#define NOVEL_DEMO_SITE_GZIP_REPLY_H_

#include <optional>
#include <string_view>

#include "demo_site/http_server.h"

enum class GzipMode { kNever, kAsked, kAlways };

// "asked", "always"; nullopt for others.
std::optional<GzipMode> gzip_mode_from_name(std::string_view name);

// True when an Accept-Encoding value accepts gzip: it names gzip (or "*")
// without q=0.
bool accepts_gzip(std::string_view accept_encoding);

// Replaces the body by its gzip form and adds Content-Encoding: gzip. A reply
// without a body, or with padding streamed after it, is left as it is.
void gzip_reply(ServedReply& reply);

#endif  // NOVEL_DEMO_SITE_GZIP_REPLY_H_
