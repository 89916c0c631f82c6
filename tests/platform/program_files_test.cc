/*
 * Tests write_file_in_parts, which gives a producer a FilePartWriter, writes the parts it passes
 * to the target path, and fails when the producer returns false. Afterwards the directory must
 * hold just the target file, and a producer that gives up must leave an earlier file unchanged.
 */
#include "platform/program_files.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <iterator>
#include <string>
#include <vector>

#include "test_util.h"

namespace {

namespace fs = std::filesystem;

class FileInParts : public ::testing::Test {
 protected:
  // Counting the directory's entries shows whether any temporary file stayed behind.
  size_t files_in_directory() const {
    return static_cast<size_t>(
        std::distance(fs::directory_iterator(directory_.path()), fs::directory_iterator()));
  }

  const TempDir directory_{"platform-files"};
  // Members are set up in declaration order, so directory_ exists before path_ is taken from it.
  const std::string path_ = directory_.file("book.txt");
};

TEST_F(FileInParts, WritesSmallAndLargePartsInOrder) {
  // Parts on both sides of the size at which small parts stop being gathered.
  std::vector<std::string> parts = {"first\r\n", std::string(3 << 20, 'x'),       "",
                                    "\r\n",      std::string((1 << 20) - 3, 'y'), "last"};
  std::string expected;
  for (const std::string& part : parts) expected += part;
  std::string error;
  ASSERT_TRUE(write_file_in_parts(
      path_,
      [&](const FilePartWriter& write) {
        for (const std::string& part : parts) {
          // Returning false at the first failed write passes the failure on to
          // write_file_in_parts.
          if (!write(part)) return false;
        }
        return true;
      },
      &error))
      << error;
  EXPECT_EQ(read_file(path_), expected);
  EXPECT_EQ(files_in_directory(), 1u);
}

TEST_F(FileInParts, AProducerThatGivesUpLeavesTheEarlierFileWhole) {
  ASSERT_TRUE(write_whole_file(path_, "earlier", nullptr));
  std::string error;
  EXPECT_FALSE(write_file_in_parts(
      path_,
      [](const FilePartWriter& write) {
        write(std::string(2 << 20, 'z'));
        // Giving up after a two-mebibyte part was written checks that data already written never
        // reaches the target path.
        return false;
      },
      &error));
  EXPECT_NE(error, "");
  EXPECT_EQ(read_file(path_), "earlier");
  EXPECT_EQ(files_in_directory(), 1u);  // no temporary file left behind
}

}  // namespace
