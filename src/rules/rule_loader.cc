/*
 * Turns rule JSON into a SiteRule. parse_site_rule parses the text, and read_rule walks its keys,
 * checking each value through RuleReader, whose first failure writes one message and ends the
 * read; the caller's rule changes only when every key passed. load_site_rule_file adds a size
 * limit and the file read, and load_site_rules reads the ".json" files of a folder in name order
 * and keeps those that name hosts.
 */
#include "rules/rule_loader.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "rules/pattern_check.h"
#include "text/conversions.h"

namespace {

using Json = nlohmann::json;

// Rule files are a few hundred bytes; anything far larger is not a rule.
constexpr std::uintmax_t kMaxRuleFileBytes = 1 << 20;

// Reports the first problem of one rule as "SOURCE: key 'KEY': WHAT".
class RuleReader {
 public:
  // The error string is the caller's; only fail writes it.
  RuleReader(std::string_view source, std::string* error) : source_(source), error_(error) {}

  // Always false, so a check can end its caller with return fail(...); an empty key marks a
  // problem with the whole object.
  bool fail(std::string_view key, const std::string& what) {
    *error_ = source_ + ": key '" + std::string(key) + "': " + what;
    return false;
  }

  bool read_text(const Json& value, std::string_view key, std::string* text) {
    if (!value.is_string()) return fail(key, "a text is needed");
    *text = value.get<std::string>();
    return true;
  }

  bool read_pattern(const Json& value, std::string_view key, std::string* pattern) {
    std::string utf8;
    if (!read_text(value, key, &utf8)) return false;
    *pattern = utf8_to_ansi(utf8);
    std::string problem;
    if (!check_rule_pattern(*pattern, &problem)) return fail(key, problem);
    return true;
  }

  // A selector in the language of `content`; an empty text is no selector.
  bool read_selector(const Json& value, std::string_view key, RuleSelector* selector) {
    // The text is stored before it is parsed, so a failed selector leaves it set; parse_site_rule
    // then drops the whole rule.
    if (!read_text(value, key, &selector->text)) return false;
    std::string problem;
    size_t position = 0;
    if (!parse_content_selector(selector->text, &selector->parsed, &problem, &position)) {
      return fail(key, problem + " at position " + std::to_string(position));
    }
    return true;
  }

  bool read_list(const Json& value, std::string_view key) {
    if (!value.is_array()) return fail(key, "a list is needed");
    return true;
  }

  // A [first, second] pair of texts; `first` must not be empty.
  bool read_pair(const Json& value, const std::string& key, std::string* first,
                 std::string* second) {
    if (!value.is_array() || value.size() != 2)
      return fail(key, "a pair [first, second] is needed");
    // Keys name the item and its half, as "cut[2][0]", so the message points into the list.
    if (!read_text(value[0], key + "[0]", first) || !read_text(value[1], key + "[1]", second)) {
      return false;
    }
    if (first->empty()) return fail(key + "[0]", "the first text of a pair must not be empty");
    return true;
  }

 private:
  std::string source_;
  std::string* error_;
};

bool is_token_byte(char c) {
  // The bytes HTTP allows in a token; used for header names and attribute names.
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
         std::string_view("!#$%&'*+-.^_`|~").find(c) != std::string_view::npos;
}

// "Name: value" with a token name and no control character anywhere.
bool is_header_line(std::string_view line) {
  const size_t colon = line.find(':');
  if (colon == 0 || colon == std::string_view::npos) return false;
  if (!std::all_of(line.begin(), line.begin() + static_cast<std::ptrdiff_t>(colon),
                   is_token_byte)) {
    return false;
  }
  // Besides tab, no control byte is allowed anywhere; a CR or LF in a line would split it once
  // rule_header_text joins lines with CR LF.
  return std::none_of(line.begin(), line.end(), [](char c) {
    const auto byte = static_cast<unsigned char>(c);
    return (byte < 0x20 && c != '\t') || byte == 0x7f;
  });
}

RuleSelector* rule_selector(SiteRule* rule, std::string_view key) {
  if (key == "toc") return &rule->toc;
  if (key == "toc_next") return &rule->toc_next;
  if (key == "toc_url") return &rule->toc_url;
  if (key == "next_page") return &rule->next_page;
  // Any key other than the four above gives title; read_rule calls this only with the five
  // selector keys.
  return &rule->title;
}

bool read_rule(const Json& json, RuleReader& reader, SiteRule* rule) {
  if (!json.is_object()) return reader.fail("", "the file must hold one JSON object");
  // A rule starts from the built-in marker pairs, so without a "cut" key it cuts what the built-in
  // rule cuts; a "cut" key replaces them, and an empty list removes them all.
  rule->cut = built_in_site_rule().cut;
  for (const auto& [key, value] : json.items()) {
    if (key == "hosts") {
      if (!reader.read_list(value, key)) return false;
      for (size_t i = 0; i < value.size(); ++i) {
        std::string host;
        const std::string item = key + "[" + std::to_string(i) + "]";
        if (!reader.read_text(value[i], item, &host)) return false;
        if (host.empty() || host.find_first_of("/: ") != std::string::npos) {
          return reader.fail(item, "a host name such as \"example.com\" is needed");
        }
        rule->hosts.push_back(host);
      }
    } else if (key == "link_pattern" || key == "address_pattern") {
      std::string pattern;
      if (!reader.read_pattern(value, key, &pattern)) return false;
      (key == "link_pattern" ? rule->link_pattern : rule->address_pattern) = pattern;
    } else if (key == "content") {
      if (!reader.read_text(value, key, &rule->content_text)) return false;
      std::string problem;
      size_t position = 0;
      // The same check as read_selector, written out because content has its own pair of fields,
      // content_text and content.
      if (!parse_content_selector(rule->content_text, &rule->content, &problem, &position)) {
        return reader.fail(key, problem + " at position " + std::to_string(position));
      }
    } else if (key == "cut") {
      if (!reader.read_list(value, key)) return false;
      rule->cut.clear();
      for (size_t i = 0; i < value.size(); ++i) {
        std::string first, second;
        if (!reader.read_pair(value[i], key + "[" + std::to_string(i) + "]", &first, &second)) {
          return false;
        }
        rule->cut.push_back({utf8_to_ansi(first), utf8_to_ansi(second)});
      }
    } else if (key == "remove_lines" || key == "blocked_text") {
      if (!reader.read_list(value, key)) return false;
      std::vector<std::string>& patterns =
          key == "remove_lines" ? rule->remove_lines : rule->blocked_text;
      for (size_t i = 0; i < value.size(); ++i) {
        std::string pattern;
        if (!reader.read_pattern(value[i], key + "[" + std::to_string(i) + "]", &pattern)) {
          return false;
        }
        patterns.push_back(std::move(pattern));
      }
    } else if (key == "toc" || key == "toc_next" || key == "toc_url" || key == "next_page" ||
               key == "title") {
      if (!reader.read_selector(value, key, rule_selector(rule, key))) return false;
    } else if (key == "toc_attr") {
      if (!reader.read_text(value, key, &rule->toc_attribute)) return false;
      if (rule->toc_attribute.empty() ||
          !std::all_of(rule->toc_attribute.begin(), rule->toc_attribute.end(), is_token_byte)) {
        return reader.fail(key, "an attribute name such as \"href\" is needed");
      }
    } else if (key == "toc_reverse") {
      // Only a JSON boolean is taken; 1 or "true" is refused.
      if (!value.is_boolean()) return reader.fail(key, "true or false is needed");
      rule->toc_reverse = value.get<bool>();
    } else if (key == "replace") {
      if (!reader.read_list(value, key)) return false;
      for (size_t i = 0; i < value.size(); ++i) {
        std::string from, to;
        if (!reader.read_pair(value[i], key + "[" + std::to_string(i) + "]", &from, &to)) {
          return false;
        }
        rule->replace.push_back({utf8_to_ansi(from), utf8_to_ansi(to)});
      }
    } else if (key == "headers") {
      if (!reader.read_list(value, key)) return false;
      for (size_t i = 0; i < value.size(); ++i) {
        std::string line;
        const std::string item = key + "[" + std::to_string(i) + "]";
        if (!reader.read_text(value[i], item, &line)) return false;
        if (!is_header_line(line)) return reader.fail(item, "a \"Name: value\" line is needed");
        rule->headers.push_back(std::move(line));
      }
    } else {
      // An unknown key fails the whole rule instead of being passed over, so a misspelled key is
      // reported.
      return reader.fail(key, "unknown key");
    }
  }
  // A chapter list comes either from the selector or from the patterns; with
  // both, which one the user meant cannot be told.
  if (!rule->toc.empty() && (rule->link_pattern || rule->address_pattern)) {
    // Checked after every key, so the order of keys in the file does not change the outcome;
    // link_pattern is named when both patterns are set.
    return reader.fail("toc", std::string("cannot be used together with '") +
                                  (rule->link_pattern ? "link_pattern" : "address_pattern") +
                                  "'; give either the selector or the patterns");
  }
  return true;
}

}  // namespace

bool parse_site_rule(std::string_view json, std::string_view source, SiteRule* rule,
                     std::string* error) {
  RuleReader reader(source, error);
  Json parsed;
  try {
    // A parse error carries the byte offset where parsing stopped, which goes into the message.
    parsed = Json::parse(json);
  } catch (const Json::parse_error& failure) {
    *error = std::string(source) + ": not valid JSON at byte " + std::to_string(failure.byte);
    return false;
  } catch (const Json::exception& failure) {
    // A number beyond what JSON's numbers hold, and the like.
    *error = std::string(source) + ": not usable JSON (" + failure.what() + ")";
    return false;
  }
  // Read into a local rule so the caller's rule stays as it was on any failure.
  SiteRule read;
  read.source = source;
  if (!read_rule(parsed, reader, &read)) return false;
  *rule = std::move(read);
  return true;
}

bool load_site_rule_file(const std::string& path, SiteRule* rule, std::string* error) {
  std::error_code failure;
  // The size is checked before anything is read, so a large file named by mistake is never loaded
  // whole; a path that does not exist fails here with the system's reason.
  const std::uintmax_t size = std::filesystem::file_size(path, failure);
  if (failure) {
    *error = path + ": cannot be read (" + failure.message() + ")";
    return false;
  }
  if (size > kMaxRuleFileBytes) {
    *error = path + ": too large for a rule file";
    return false;
  }
  std::ifstream file(path, std::ios::binary);
  std::ostringstream text;
  text << file.rdbuf();
  // A failure to open or read leaves the input stream failed.
  if (!file) {
    *error = path + ": cannot be read";
    return false;
  }
  return parse_site_rule(text.str(), path, rule, error);
}

std::string site_rules_directory() {
  const char* config = std::getenv("XDG_CONFIG_HOME");
  std::string base;
  // XDG_CONFIG_HOME counts only as an absolute path; otherwise $HOME/.config, and without HOME a
  // ".config" folder under the working directory.
  if (config != nullptr && config[0] == '/') {
    base = config;
  } else if (const char* home = std::getenv("HOME"); home != nullptr) {
    base = std::string(home) + "/.config";
  } else {
    base = ".config";
  }
  return base + "/novel-collector/sites";
}

std::vector<SiteRule> load_site_rules(const std::string& directory,
                                      std::vector<std::string>* errors) {
  std::vector<std::string> paths;
  std::error_code failure;
  // With an error code, a missing or unreadable folder sets failure and yields no entry instead of
  // throwing, so it holds no rule.
  for (const auto& entry : std::filesystem::directory_iterator(directory, failure)) {
    // The extension compares exactly, so "rule.JSON" is not read.
    if (entry.path().extension() == ".json") paths.push_back(entry.path().string());
  }
  // Sorting gives file-name order whatever order the folder lists its entries in.
  std::sort(paths.begin(), paths.end());
  std::vector<SiteRule> rules;
  for (const std::string& path : paths) {
    SiteRule rule;
    std::string error;
    if (!load_site_rule_file(path, &rule, &error)) {
      errors->push_back(error);
    } else if (rule.hosts.empty()) {
      errors->push_back(path + ": key 'hosts': a rule in the rules folder must name its hosts");
    } else {
      rules.push_back(std::move(rule));
    }
  }
  return rules;
}
