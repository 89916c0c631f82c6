// Where the TXT export writes. The user may choose a directory, which the
// settings keep between runs; without a choice the export goes to the
// program's own directory when it can be written there (a program unpacked
// into a folder of its own keeps its books beside it), else to the user's
// download directory, else to the home directory: an installed program, whose
// directory belongs to the system, still exports.
//
// Used by Program, the headless mode and the window's 输出目录… command. Safe
// from any thread.
#ifndef NOVEL_APP_EXPORT_DIRECTORY_H_
#define NOVEL_APP_EXPORT_DIRECTORY_H_

#include <string>
#include <vector>

// True when `path` is a directory this process may create files in;
// otherwise false and `*reason` (when given) says why.
bool check_writable_directory(const std::string& path, std::string* reason);

// The user's download directory (XDG DOWNLOAD) when it is a directory, else
// the home directory.
std::string download_directory();

// The first of `candidates` that check_writable_directory accepts; the last
// one when none is.
std::string first_writable_directory(const std::vector<std::string>& candidates);

// The program's directory, the download directory or the home directory, as
// the opening paragraph says.
std::string default_export_directory();

// The directory the user chose, as the settings keep it; empty when none.
std::string saved_export_directory();
void save_export_directory(const std::string& directory);

#endif  // NOVEL_APP_EXPORT_DIRECTORY_H_
