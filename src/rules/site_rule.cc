/*
 * Builds the built-in rule once, decides whether a rule serves a host, and joins a rule's header
 * lines for the fetchers.
 */
#include "rules/site_rule.h"

#include "text/conversions.h"
#include "text/text_ops.h"

const SiteRule& built_in_site_rule() {
  static const SiteRule rule = [] {
    SiteRule built_in;
    built_in.source = "built-in";
    // The site's header above every chapter and its footer below it.
    built_in.cut = {{utf8_to_ansi("墨舟女生网"), utf8_to_ansi("可以在个人中心书架里查看")},
                    {utf8_to_ansi("举报"), utf8_to_ansi("指南")}};
    return built_in;
  }();
  return rule;
}

bool rule_serves_host(const SiteRule& rule, std::string_view host) {
  if (const size_t colon = host.find(':'); colon != std::string_view::npos) {
    host = host.substr(0, colon);
  }
  const std::string lowered_host = ascii_lower(host);
  for (const std::string& suffix : rule.hosts) {
    if (suffix.empty() || !lowered_host.ends_with(ascii_lower(suffix))) continue;
    if (host.size() == suffix.size() || host[host.size() - suffix.size() - 1] == '.') return true;
  }
  return false;
}

std::string rule_header_text(const SiteRule& rule) {
  std::string text;
  for (const std::string& line : rule.headers) {
    // Separators go only between lines, so the text does not end with CR LF.
    if (!text.empty()) text += "\r\n";
    text += line;
  }
  return text;
}
