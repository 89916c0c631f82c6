/*
 * Turns one JSON source object into a BookSource, or into a refusal with a reason and detail for
 * the importer to file. read_book_source first records unknown top-level keys and non-empty
 * section keys outside kFields into the caller's ignored set. It then checks in turn the source
 * type, the host of bookSourceUrl, login, webJs, each rule field, that chapter list and content
 * rules exist, and the header; the first failing check decides the reason. Headers, hosts, source
 * file and rate are filled in only after every check passes.
 */
#include "rules/book_source_reader.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <map>
#include <string_view>

namespace {

using Json = nlohmann::json;

constexpr const char* kReasonNotText = "not a text source";
constexpr const char* kReasonNoUrl = "no usable bookSourceUrl";
constexpr const char* kReasonLogin = "a login";
constexpr const char* kReasonWebView = "webView";
constexpr const char* kReasonSearchOnly = "search only (no chapter list or content rule)";
constexpr const char* kReasonHeader = "a header that is not an object of texts";

// Maps a rule parser's failure kind to the text under which the report groups refused sources.
const char* reason_for(SourceRuleError::Kind kind) {
  switch (kind) {
    case SourceRuleError::Kind::kScript:
      return "a script (@js:, <js>, {{...}})";
    case SourceRuleError::Kind::kJsonPath:
      return "JSONPath ($. or @json:)";
    case SourceRuleError::Kind::kPattern:
      return "a pattern that does not compile";
    case SourceRuleError::Kind::kUnsupported:
      return "a rule outside the supported subset";
  }
  return "";
}

// One rule field a source carries, and where it goes.
struct Field {
  const char* section;
  const char* key;
  SourceRuleUse use;
  SourceRule BookSourceRules::*rule;
};

// kFields drives both the ignored-field check and the parsing: each row says where a rule is
// found, how it is parsed, and, through the member pointer, which member of BookSourceRules
// receives it.
constexpr Field kFields[] = {
    {"ruleBookInfo", "tocUrl", SourceRuleUse::kText, &BookSourceRules::toc_url},
    {"ruleBookInfo", "name", SourceRuleUse::kText, &BookSourceRules::name},
    {"ruleBookInfo", "author", SourceRuleUse::kText, &BookSourceRules::author},
    {"ruleBookInfo", "intro", SourceRuleUse::kText, &BookSourceRules::intro},
    {"ruleBookInfo", "coverUrl", SourceRuleUse::kText, &BookSourceRules::cover_url},
    {"ruleToc", "chapterList", SourceRuleUse::kList, &BookSourceRules::chapter_list},
    {"ruleToc", "chapterName", SourceRuleUse::kText, &BookSourceRules::chapter_name},
    {"ruleToc", "chapterUrl", SourceRuleUse::kText, &BookSourceRules::chapter_url},
    {"ruleToc", "nextTocUrl", SourceRuleUse::kText, &BookSourceRules::next_toc_url},
    {"ruleContent", "content", SourceRuleUse::kText, &BookSourceRules::content},
    {"ruleContent", "nextContentUrl", SourceRuleUse::kText, &BookSourceRules::next_content_url},
    {"ruleContent", "replaceRegex", SourceRuleUse::kText, &BookSourceRules::replace_regex},
};

// Any top-level key outside this list is recorded as ignored.
constexpr std::string_view kTopLevel[] = {
    "bookSourceUrl", "bookSourceName", "bookSourceType", "header",   "ruleToc",
    "ruleContent",   "ruleBookInfo",   "concurrentRate", "loginUrl",
};

bool is_carried(std::string_view section, std::string_view key) {
  return std::any_of(std::begin(kFields), std::end(kFields), [&](const Field& field) {
    return section == field.section && key == field.key;
  });
}

BookSourceRead refuse(const char* reason, std::string detail) {
  BookSourceRead read;
  read.reason = reason;
  read.detail = std::move(detail);
  return read;
}

// A text field, or empty when absent or not a text.
std::string text_of(const Json& object, const char* key) {
  const auto found = object.find(key);
  // A non-text value, such as a number for bookSourceUrl, counts as absent.
  return found != object.end() && found->is_string() ? found->get<std::string>() : std::string();
}

// A rule section: an object, or (in older files) an object written as text.
Json section_of(const Json& source, const char* name) {
  const auto found = source.find(name);
  if (found == source.end()) return Json::object();
  if (found->is_object()) return *found;
  if (found->is_string()) {
    // Parsing without exceptions gives a discarded value on bad text, which is not an object, so a
    // malformed section reads as empty and its rules as absent.
    Json parsed = Json::parse(found->get<std::string>(), nullptr, false);
    if (parsed.is_object()) return parsed;
  }
  return Json::object();
}

bool is_script(std::string_view text) {
  // "@js:" counts only at the start; "<js>" and "{{" count anywhere.
  return text.substr(0, 4) == "@js:" || text.find("<js>") != std::string_view::npos ||
         text.find("{{") != std::string_view::npos;
}

bool is_token_byte(char c) {
  // The token characters of HTTP field names: letters, digits and these symbols.
  return std::isalnum(static_cast<unsigned char>(c)) ||
         std::string_view("!#$%&'*+-.^_`|~").find(c) != std::string_view::npos;
}

bool is_header_line(std::string_view name, std::string_view value) {
  if (name.empty() || !std::all_of(name.begin(), name.end(), is_token_byte)) return false;
  return std::none_of(value.begin(), value.end(), [](char c) {
    const auto byte = static_cast<unsigned char>(c);
    // Control bytes other than tab, and DEL, are refused, so a value cannot carry CR or LF and end
    // its line early.
    return (byte < 0x20 && c != '\t') || byte == 0x7f;
  });
}

// "Name: value" lines from the header object (as text or as an object).
bool read_headers(const Json& value, std::vector<std::string>* lines) {
  Json object = value;
  if (value.is_string()) {
    // An empty header text means no headers rather than a refusal.
    if (value.get<std::string>().empty()) return true;
    object = Json::parse(value.get<std::string>(), nullptr, false);
  }
  if (!object.is_object()) return false;
  for (const auto& [name, line] : object.items()) {
    // One bad entry refuses the whole header; lines already pushed stay, but the caller refuses
    // the source on false.
    if (!line.is_string() || !is_header_line(name, line.get<std::string>())) return false;
    lines->push_back(name + ": " + line.get<std::string>());
  }
  return true;
}

// concurrentRate: "N" (one request each N ms) or "K/N" (K requests each
// N ms); 0 when absent or unusable.
double requests_per_second(const Json& source) {
  const auto found = source.find("concurrentRate");
  if (found == source.end()) return 0;
  std::string text = found->is_string()   ? found->get<std::string>()
                     : found->is_number() ? found->dump()
                                          : std::string();
  long long count = 1;
  long long milliseconds = 0;
  const size_t slash = text.find('/');
  auto read = [](std::string_view digits, long long* value) {
    auto [end, failure] = std::from_chars(digits.data(), digits.data() + digits.size(), *value);
    // A part must be all digits and above zero; "0", "-5" or "5ms" make the whole rate 0.
    return failure == std::errc() && end == digits.data() + digits.size() && *value > 0;
  };
  if (slash != std::string::npos) {
    if (!read(std::string_view(text).substr(0, slash), &count) ||
        !read(std::string_view(text).substr(slash + 1), &milliseconds)) {
      return 0;
    }
  } else if (!read(text, &milliseconds)) {
    return 0;
  }
  // Examples: "500" gives 1 × 1000 / 500 = 2 requests a second; "3/1000" gives 3 × 1000 / 1000 =
  // 3.
  return static_cast<double>(count) * 1000.0 / static_cast<double>(milliseconds);
}

}  // namespace

std::string book_source_host(std::string_view url) {
  while (!url.empty() && std::isspace(static_cast<unsigned char>(url.front())))
    url.remove_prefix(1);
  const size_t scheme = url.find("://");
  if (scheme != std::string_view::npos) url.remove_prefix(scheme + 3);
  url = url.substr(0, url.find_first_of("/?#,\\ \t\r\n"));
  if (const size_t at = url.rfind('@'); at != std::string_view::npos) url.remove_prefix(at + 1);
  url = url.substr(0, url.find(':'));
  std::string host;
  for (const char c : url) {
    const char low = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    // Any byte other than a letter, digit, '.' or '-' empties the whole host rather than cutting
    // it short.
    if (!std::isalnum(static_cast<unsigned char>(low)) && low != '.' && low != '-') return {};
    host += low;
  }
  while (!host.empty() && host.back() == '.') host.pop_back();
  // A name with no dot, such as "localhost", or with a leading dot gives no host.
  if (host.empty() || host.front() == '.' || host.find('.') == std::string::npos) return {};
  return host;
}

BookSourceRead read_book_source(const Json& object, const std::string& file,
                                std::set<std::string>* ignored) {
  // Ignored keys are gathered before any refusal, so a refused source still adds to its file's
  // list.
  for (const auto& [key, value] : object.items()) {
    if (std::find(std::begin(kTopLevel), std::end(kTopLevel), key) == std::end(kTopLevel)) {
      ignored->insert(key);
    }
  }
  std::map<std::string_view, Json> sections;
  for (const char* name : {"ruleToc", "ruleContent", "ruleBookInfo"}) {
    const Json& section = sections[name] = section_of(object, name);
    for (const auto& [key, value] : section.items()) {
      const bool empty = value.is_null() || (value.is_string() && value.get<std::string>().empty());
      if (!empty && !is_carried(name, key)) ignored->insert(std::string(name) + "." + key);
    }
  }

  BookSource source;
  source.url = text_of(object, "bookSourceUrl");
  source.name = text_of(object, "bookSourceName");
  // The label names the source in skipped entries; the URL stands in when the name is empty.
  const std::string label = source.name.empty() ? source.url : source.name;
  const auto type = object.find("bookSourceType");
  // A text source has no type, null, integer 0, or the text "0" or ""; any other value, e.g. 1 or
  // 0.0, refuses it.
  if (type != object.end() && !type->is_null() &&
      !(type->is_number_integer() && type->get<long long>() == 0) &&
      !(type->is_string() &&
        (type->get<std::string>() == "0" || type->get<std::string>().empty()))) {
    return refuse(kReasonNotText, label);
  }
  const std::string host = book_source_host(source.url);
  if (host.empty()) return refuse(kReasonNoUrl, label + ": '" + source.url + "'");
  if (!text_of(object, "loginUrl").empty()) return refuse(kReasonLogin, label);

  if (!text_of(sections["ruleContent"], "webJs").empty())
    return refuse(kReasonWebView, label + ": ruleContent.webJs");
  for (const Field& field : kFields) {
    const Json& section = sections[field.section];
    const auto found = section.find(field.key);
    // A missing or null field leaves its rule empty; an empty chapterList or content is refused
    // below as search only.
    if (found == section.end() || found->is_null()) continue;
    const std::string where = std::string(field.section) + "." + field.key;
    if (!found->is_string()) {
      return refuse(reason_for(SourceRuleError::Kind::kUnsupported),
                    label + ": " + where + ": not a text");
    }
    const std::string expression = found->get<std::string>();
    if (expression.find("webView") != std::string::npos)
      return refuse(kReasonWebView, label + ": " + where);
    SourceRuleError error;
    if (!parse_source_rule(expression, field.use, &(source.rules.*field.rule), &error)) {
      return refuse(reason_for(error.kind), label + ": " + where + ": " + error.message);
    }
  }
  if (source.rules.chapter_list.empty() || source.rules.content.empty()) {
    return refuse(kReasonSearchOnly, label);
  }

  if (const auto header = object.find("header"); header != object.end() && !header->is_null()) {
    // A header built by a script is refused like any other script.
    if (header->is_string() && is_script(header->get<std::string>())) {
      return refuse(reason_for(SourceRuleError::Kind::kScript), label + ": header");
    }
    // headers gets one "Name: value" line per entry; header text that does not parse to an object,
    // or any bad entry, refuses the source.
    if (!read_headers(*header, &source.site.headers)) return refuse(kReasonHeader, label);
  }
  source.site.source = file;
  // These hosts, set only on usable sources, are what the importer keys duplicates on.
  source.site.hosts = {host};
  source.requests_per_second = requests_per_second(object);

  BookSourceRead read;
  read.usable = true;
  read.source = std::move(source);
  return read;
}
