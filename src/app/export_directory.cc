/*
 * Decides where exports go. A path counts as usable only when stat finds a directory that the
 * process may both write and search. The default is the program's directory when it passes that
 * test, and otherwise the download directory, which itself falls back to home. The user's own
 * choice is read from and written to the user settings under one key.
 */
#include "app/export_directory.h"

#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QStandardPaths>
#include <QString>
#include <cerrno>
#include <cstring>

#include "app/user_settings.h"
#include "platform/program_files.h"

namespace {

const char kDirectoryKey[] = "export/directory";

std::string utf8_of(const QString& text) { return text.toUtf8().toStdString(); }

bool is_directory(const std::string& path) {
  struct stat status {};
  // An empty path is refused before stat is called. A path whose stat fails counts as no
  // directory.
  return !path.empty() && ::stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

}  // namespace

bool check_writable_directory(const std::string& path, std::string* reason) {
  const char* why = nullptr;
  struct stat status {};
  if (path.empty()) {
    why = "no directory given";
  } else if (::stat(path.c_str(), &status) != 0) {
    why = std::strerror(errno);
  } else if (!S_ISDIR(status.st_mode)) {
    why = "not a directory";
  } else if (::access(path.c_str(), W_OK | X_OK) != 0) {
    why = std::strerror(errno);
  }
  if (why != nullptr && reason != nullptr) *reason = why;
  return why == nullptr;
}

std::string download_directory() {
  const std::string download =
      utf8_of(QStandardPaths::writableLocation(QStandardPaths::DownloadLocation));
  // Also covers a platform that reports no download location, since an empty string fails
  // is_directory.
  return is_directory(download) ? download : utf8_of(QDir::homePath());
}

std::string first_writable_directory(const std::vector<std::string>& candidates) {
  for (const std::string& candidate : candidates) {
    if (check_writable_directory(candidate, nullptr)) return candidate;
  }
  // When no candidate passes, the last one is still returned, so callers always get a path to try
  // and report. Only an empty list gives an empty string.
  return candidates.empty() ? std::string() : candidates.back();
}

std::string default_export_directory() {
  return first_writable_directory({program_directory(), download_directory()});
}

std::string saved_export_directory() {
  return utf8_of(user_settings().value(QLatin1String(kDirectoryKey)).toString());
}

void save_export_directory(const std::string& directory) {
  user_settings().setValue(QLatin1String(kDirectoryKey), QString::fromStdString(directory));
}
