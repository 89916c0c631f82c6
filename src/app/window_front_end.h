// run_window: the front end that main starts when the collector is given no
// argument. Two libraries define it and the build links exactly one into
// novel-collector: the window library (src/window) opens the main window, and
// the headless-only build's stand-in (no_window.cc) prints the usage and
// fails, so a machine without Qt Widgets still gets the whole headless mode.
//
// Main thread only; called once, before any other thread starts.
#ifndef NOVEL_APP_WINDOW_FRONT_END_H_
#define NOVEL_APP_WINDOW_FRONT_END_H_

// Runs the front end until it ends and answers the process's exit status.
int run_window(int argc, char** argv);

#endif  // NOVEL_APP_WINDOW_FRONT_END_H_
