// Helpers every subsystem's tests share: a scratch directory that goes away
// with the test, whole-file reading and writing, and an environment variable
// set for a scope. ScopedEnv changes the whole process's environment, so it
// belongs where no other thread reads the variable meanwhile.
#ifndef NOVEL_TESTS_TEST_UTIL_H_
#define NOVEL_TESTS_TEST_UTIL_H_

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <system_error>

// A fresh directory under the system's temporary directory, named `prefix`
// and a unique ending, removed with all it holds when the object goes.
class TempDir {
 public:
  explicit TempDir(const std::string& prefix = "novel-test") {
    std::string pattern = (std::filesystem::temp_directory_path() / (prefix + "-XXXXXX")).string();
    const char* made = mkdtemp(pattern.data());
    EXPECT_NE(made, nullptr) << pattern;
    if (made != nullptr) path_ = made;
  }
  ~TempDir() {
    std::error_code ignored;
    if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  std::string file(const std::string& name) const { return path_ + "/" + name; }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

// The file's bytes; empty when it cannot be read.
inline std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

inline void write_file(const std::filesystem::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

// Sets the environment variable `name` to `value` and puts back what it was
// (or its absence) when the object goes, even after a failed ASSERT.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const std::string& value) : name_(name) {
    if (const char* before = getenv(name)) before_ = before;
    applied_ = setenv(name, value.c_str(), 1) == 0;
  }
  ~ScopedEnv() {
    if (before_) {
      setenv(name_, before_->c_str(), 1);
    } else {
      unsetenv(name_);
    }
  }
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

  // Whether the variable now holds the value.
  bool applied() const { return applied_; }

 private:
  const char* name_;
  std::optional<std::string> before_;
  bool applied_ = false;
};

#endif  // NOVEL_TESTS_TEST_UTIL_H_
