/*
 * Tests how the export directory is found and kept. Each test runs inside a scratch home whose
 * path is set as HOME, with its config folder set as XDG_CONFIG_HOME. The tests cover the reasons
 * a candidate is not a writable directory, which candidate is picked from a list, how the download
 * folder follows user-dirs.dirs or falls back, and that a chosen directory lands in the program's
 * settings file under the config folder.
 */
#include "app/export_directory.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "test_util.h"

namespace {

namespace fs = std::filesystem;

// A scratch directory with a home and a configuration directory of its own,
// set as HOME and XDG_CONFIG_HOME while the test runs.
class ExportDirectory : public ::testing::Test {
 protected:
  void SetUp() override { fs::create_directories(home() / "config"); }

  fs::path home() const { return fs::path(root_.path()) / "home"; }

  // `root_` is declared first so `home()` already has a path when the two environment members
  // below are built.
  const TempDir root_{"export-directory"};
  const ScopedEnv home_env_{"HOME", home().string()};
  const ScopedEnv config_env_{"XDG_CONFIG_HOME", (home() / "config").string()};
};

TEST_F(ExportDirectory, WritableCheckSaysWhatIsWrong) {
  write_file(home() / "file", "x");
  // An empty expected reason stands for a directory that passes the check.
  const std::pair<std::string, const char*> cases[] = {
      {home().string(), ""},
      {(home() / "missing").string(), "No such file or directory"},
      {(home() / "file").string(), "not a directory"},
      {"", "no directory given"},
  };
  for (const auto& [path, expected] : cases) {
    std::string reason;
    EXPECT_EQ(check_writable_directory(path, &reason), *expected == '\0') << path;
    EXPECT_EQ(reason, expected) << path;
  }
}

TEST_F(ExportDirectory, TakesTheFirstWritableCandidate) {
  write_file(home() / "file", "x");
  const std::string missing = (home() / "missing").string();
  const std::string file = (home() / "file").string();
  EXPECT_EQ(first_writable_directory({missing, file, home().string()}), home().string());
  EXPECT_EQ(first_writable_directory({home().string(), missing}), home().string());
  // When no candidate is writable, the last one is returned rather than an empty path.
  EXPECT_EQ(first_writable_directory({missing, file}), file);
}

// The download directory as the user's XDG directories name it, when it
// exists; the home directory otherwise.
TEST_F(ExportDirectory, DownloadDirectoryIsTheXdgOneWhenItExistsElseHome) {
  struct Case {
    const char* name;
    const char* user_dirs;  // nullptr: no user-dirs.dirs
    const char* make;       // a directory to create under home, or nullptr
    const char* expected;   // under home
  };
  const Case cases[] = {
      {"named and there", "XDG_DOWNLOAD_DIR=\"$HOME/下载\"\n", "下载", "下载"},
      {"named but missing", "XDG_DOWNLOAD_DIR=\"$HOME/下载\"\n", nullptr, ""},
      {"not named, the usual one there", nullptr, "Downloads", "Downloads"},
      {"not named, nothing there", nullptr, nullptr, ""},
  };
  for (const Case& c : cases) {
    // Each case starts from an empty home, so a folder made by an earlier case cannot leak into
    // this one.
    fs::remove_all(home());
    fs::create_directories(home() / "config");
    if (c.user_dirs != nullptr) write_file(home() / "config" / "user-dirs.dirs", c.user_dirs);
    if (c.make != nullptr) fs::create_directories(home() / c.make);
    // An empty `expected` means the home directory itself.
    const fs::path expected = *c.expected == '\0' ? home() : home() / c.expected;
    EXPECT_EQ(download_directory(), expected.string()) << c.name;
  }
}

TEST_F(ExportDirectory, TheChoiceIsKeptInTheUsersSettings) {
  // Nothing saved yet reads back as an empty string.
  EXPECT_EQ(saved_export_directory(), "");
  save_export_directory("/srv/书");
  EXPECT_EQ(saved_export_directory(), "/srv/书");
  // The setting is written under XDG_CONFIG_HOME, which here points inside the scratch home.
  EXPECT_TRUE(fs::exists(home() / "config" / "novel-collector" / "novel-collector.conf"));
}

}  // namespace
