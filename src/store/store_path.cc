/*
 * Builds the store's default path by the XDG base directory rule, from XDG_DATA_HOME or HOME.
 */
#include "store/store_path.h"

#include <cstdlib>

namespace {

std::string environment(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? value : "";
}

}  // namespace

std::string default_store_path() {
  std::string data_home = environment("XDG_DATA_HOME");
  // A relative or empty value counts as unset: "data" falls back to HOME/.local/share.
  if (!data_home.starts_with('/')) {
    const std::string home = environment("HOME");
    if (home.empty()) return {};
    data_home = home + "/.local/share";
  }
  return data_home + "/novel-collector/library.sqlite3";
}
