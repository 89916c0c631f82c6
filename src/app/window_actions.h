// WindowActions: how the window's buttons start their work, and where the
// export writes. Program makes them (each start begins its routine on a
// thread of its own and returns at once); the window calls them from its
// handlers on the GUI thread.
#ifndef NOVEL_APP_WINDOW_ACTIONS_H_
#define NOVEL_APP_WINDOW_ACTIONS_H_

#include <functional>
#include <string>

struct WindowActions {
  std::function<void()> start_match;
  std::function<void()> start_collect;
  std::function<void()> start_export;
  // The directory the next export writes into (UTF-8), and the user's choice
  // of one.
  std::function<std::string()> export_directory = nullptr;
  std::function<void(const std::string&)> choose_export_directory = nullptr;
  std::function<void()> start_epub_export = nullptr;  // the popup menu's 输出EPUB
  std::function<void()> start_update = nullptr;  // the popup menu's 更新（只采集新章节）
  // The popup menu's 重新采集空章节: fetches the empty rows again.
  std::function<void()> start_collect_empty = nullptr;
  // The settings dialog's choice for the collections to come.
  std::function<void(int retries, int rate)> set_pace = nullptr;
};

#endif  // NOVEL_APP_WINDOW_ACTIONS_H_
