/*
 * Imports shared book sources from a file or an in-memory JSON text into one BookSourceImport of
 * usable sources, skipped ones by reason, notes and ignored fields. Data goes from read_file_into
 * through parse_json to read_json_into, which either follows a sourceUrls list back into
 * read_file_into one level deep or hands each object to read_book_source. No problem stops an
 * import: each becomes a note or a skipped entry. Duplicate hosts are dropped last, over all files
 * read, so a source from an earlier-listed file wins.
 */
#include "rules/book_source.h"

#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <unordered_map>

#include "rules/book_source_reader.h"

namespace {

using Json = nlohmann::json;

// Shared collections run to a few MB; far larger is no source file.
constexpr std::uintmax_t kMaxSourceFileBytes = 50ull * 1024 * 1024;

constexpr const char* kReasonDuplicate = "duplicate host";
constexpr const char* kReasonNotObject = "not a source object";

// Declared ahead because read_json_into calls it for sourceUrls entries.
void read_file_into(const std::string& path, bool lists_allowed, BookSourceImport& out);

// The JSON of `text`, or a discarded value with a note saying where it breaks.
Json parse_json(std::string_view text, const std::string& file, BookSourceImport& out) {
  try {
    return Json::parse(text);
  } catch (const Json::parse_error& failure) {
    // failure.byte tells where in `text` parsing stopped.
    out.notes.push_back(file + ": not valid JSON at byte " + std::to_string(failure.byte));
  } catch (const Json::exception& failure) {
    out.notes.push_back(file + ": not usable JSON (" + failure.what() + ")");
  }
  // A discarded value tells callers to read nothing further from this text.
  return Json(Json::value_t::discarded);
}

// Adds the sources of parsed `json` to `out`; a "sourceUrls" list is
// followed only from a file named by the user, so lists cannot loop.
void read_json_into(const Json& json, const std::string& file, const std::string& directory,
                    bool lists_allowed, BookSourceImport& out) {
  if (json.is_object() && json.contains("sourceUrls")) {
    const Json& urls = json["sourceUrls"];
    if (!lists_allowed || !urls.is_array()) {
      out.notes.push_back(file + ": a sourceUrls list here is not followed");
      return;
    }
    for (const Json& url : urls) {
      std::string path = url.is_string() ? url.get<std::string>() : std::string();
      if (path.rfind("file://", 0) == 0) path.erase(0, 7);
      if (path.empty() || path.find("://") != std::string::npos) {
        out.notes.push_back(file + ": sourceUrls entry '" + (url.is_string() ? path : url.dump()) +
                            "' is not a local file");
        continue;
      }
      const std::filesystem::path named(path);
      // Listed files are read with lists_allowed false, so a list inside one is only noted;
      // relative paths resolve against this file's folder.
      read_file_into(
          named.is_absolute() ? path : (std::filesystem::path(directory) / named).string(), false,
          out);
    }
    return;
  }
  // A single object, or any other non-array value, becomes a one-item list; a non-object item is
  // then skipped as "not a source object" with its index.
  const Json single = json.is_array() ? Json() : Json::array({json});
  const Json& list = json.is_array() ? json : single;
  // operator[] creates this file's entry for read_book_source to fill; it is erased at the end
  // when empty, so the report lists only files with ignored fields.
  std::set<std::string>& ignored = out.ignored_fields[file];
  for (size_t k = 0; k < list.size(); ++k) {
    if (!list[k].is_object()) {
      out.skipped[kReasonNotObject].push_back(file + ": item " + std::to_string(k));
      continue;
    }
    BookSourceRead read = read_book_source(list[k], file, &ignored);
    if (read.usable) {
      out.sources.push_back(std::move(read.source));
    } else {
      out.skipped[read.reason].push_back(read.detail);
    }
  }
  if (ignored.empty()) out.ignored_fields.erase(file);
}

void read_file_into(const std::string& path, bool lists_allowed, BookSourceImport& out) {
  std::error_code failure;
  // The size is checked before reading, so an oversized file is never loaded.
  const std::uintmax_t size = std::filesystem::file_size(path, failure);
  if (failure) {
    out.notes.push_back(path + ": cannot be read (" + failure.message() + ")");
    return;
  }
  if (size > kMaxSourceFileBytes) {
    out.notes.push_back(path + ": over 50 MB, not read");
    return;
  }
  std::ifstream file(path, std::ios::binary);
  std::ostringstream text;
  text << file.rdbuf();
  if (!file) {
    out.notes.push_back(path + ": cannot be read");
    return;
  }
  const Json json = parse_json(text.str(), path, out);
  if (json.is_discarded()) return;
  // Relative sourceUrls entries in this file are looked for next to it.
  read_json_into(json, path, std::filesystem::path(path).parent_path().string(), lists_allowed,
                 out);
}

// One source a host: the first in file order is kept, as a later copy of a
// source in shared collections is usually a stale one appended.
void drop_duplicate_hosts(BookSourceImport& out) {
  std::unordered_map<std::string, std::string> kept;
  std::vector<BookSource> unique;
  for (BookSource& source : out.sources) {
    // read_book_source sets hosts on every source it marks usable, and only those reach
    // out.sources.
    const std::string& host = source.site.hosts.front();
    // emplace keeps the first name for a host; a later source's entry names that kept one.
    const auto [at, fresh] = kept.emplace(host, source.name);
    if (fresh) {
      unique.push_back(std::move(source));
    } else {
      out.skipped[kReasonDuplicate].push_back(source.name + " (" + host + ": '" + at->second +
                                              "' kept, the first one)");
    }
  }
  out.sources = std::move(unique);
}

}  // namespace

size_t BookSourceImport::skipped_count() const {
  size_t count = 0;
  // Each skipped item sits under exactly one reason, so this sums every reason's list.
  for (const auto& [reason, names] : skipped) count += names.size();
  return count;
}

std::string BookSourceImport::report() const {
  std::string text = "导入 " + std::to_string(sources.size()) + " 个书源，跳过 " +
                     std::to_string(skipped_count()) + " 个\n";
  // skipped is a std::map, so reasons print in sorted order, not in the order they were met.
  for (const auto& [reason, names] : skipped) {
    text += "  " + reason + " (" + std::to_string(names.size()) + "):\n";
    for (const std::string& name : names) text += "    " + name + "\n";
  }
  for (const std::string& note : notes) text += "  " + note + "\n";
  for (const auto& [file, fields] : ignored_fields) {
    text += "  " + file + ": fields not used:";
    for (const std::string& field : fields) text += " " + field;
    text += "\n";
  }
  return text;
}

BookSourceImport import_book_source_file(const std::string& path) {
  BookSourceImport out;
  // Lists are followed only from this top-level file.
  read_file_into(path, true, out);
  drop_duplicate_hosts(out);
  return out;
}

BookSourceImport import_book_sources(std::string_view json, const std::string& file,
                                     const std::string& directory) {
  BookSourceImport out;
  // The same size bound as for files applies to text passed in directly.
  if (json.size() > kMaxSourceFileBytes) {
    out.notes.push_back(file + ": over 50 MB, not read");
    return out;
  }
  const Json parsed = parse_json(json, file, out);
  if (!parsed.is_discarded()) read_json_into(parsed, file, directory, true, out);
  drop_duplicate_hosts(out);
  return out;
}
