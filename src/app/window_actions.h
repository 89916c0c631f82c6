// WindowActions: how the window's buttons start their work. Program makes
// them (each starts its routine on a thread of its own and returns at once);
// the window calls them from its click handlers on the GUI thread.
#ifndef NOVEL_APP_WINDOW_ACTIONS_H_
#define NOVEL_APP_WINDOW_ACTIONS_H_

#include <functional>

struct WindowActions {
  std::function<void()> start_match;
  std::function<void()> start_collect;
  std::function<void()> start_export;
  // The popup menu's 重新采集空章节: fetches the empty rows again.
  std::function<void()> start_collect_empty = nullptr;
  // The settings dialog's choice for the collections to come.
  std::function<void(int retries, int rate)> set_pace = nullptr;
};

#endif  // NOVEL_APP_WINDOW_ACTIONS_H_
