// Where the book store lives when the user names no file: the data directory
// of the XDG base directories. Used by both front ends. Safe from any thread.
#ifndef NOVEL_STORE_STORE_PATH_H_
#define NOVEL_STORE_STORE_PATH_H_

#include <string>

// $XDG_DATA_HOME/novel-collector/library.sqlite3, with ~/.local/share in
// place of XDG_DATA_HOME when it is unset, empty or not an absolute path.
// Empty when neither it nor HOME gives a directory.
std::string default_store_path();

#endif  // NOVEL_STORE_STORE_PATH_H_
