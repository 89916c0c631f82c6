// The collector started with no argument and no display says what to do
// instead and fails, rather than letting Qt abort.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <string>

#include "test_util.h"

namespace {

TEST(NoDisplay, WithoutArgumentsExplainsAndExitsOne) {
  const TempDir scratch("no-display");
  const std::string log = scratch.file("stderr");
  const std::string command = "env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM '" +
                              std::string(NOVEL_COLLECTOR) + "' 2>'" + log + "' >/dev/null";
  const int status = std::system(command.c_str());
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 1);
  EXPECT_EQ(read_file(log),
            "no display: give a catalogue address to collect without a window, or set DISPLAY\n");
}

}  // namespace
