/*
 * Checks ByteBuffer's file round trip: save_file writes the buffer's bytes to a path, optionally
 * in chunks of a given size, and load_file replaces the buffer's contents with a file's bytes.
 * Each test works in the fixture's own temporary directory, and every failure must come back as
 * false.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "containers/byte_buffer.h"
#include "test_util.h"

namespace {

namespace fs = std::filesystem;

class ByteBufferFile : public testing::Test {
 protected:
  std::string path(const char* name) const { return dir_.file(name); }

  const TempDir dir_{"byte_buffer"};
};

TEST_F(ByteBufferFile, RoundTripsInAnyChunkSize) {
  std::string content;
  // Values past 127 wrap when cast, so the 25 bytes span low and high values, with a zero byte at
  // i = 0.
  for (int i = 0; i < 25; ++i) content.push_back(static_cast<char>(i * 37));
  // The chunk sizes are zero, one, a size that leaves a remainder (25 = 6 × 4 + 1), the exact
  // length, and more than the length.
  for (int64_t chunk : {0, 1, 4, 7, 25, 100}) {
    ByteBuffer saved;
    saved.assign(content);
    ASSERT_TRUE(saved.save_file(path("round"), chunk)) << chunk;
    EXPECT_EQ(read_file(path("round")), content) << chunk;

    ByteBuffer loaded;
    // The leftover text shows that load_file replaces the contents instead of appending to them.
    loaded.append("old content");
    ASSERT_TRUE(loaded.load_file(path("round"), chunk)) << chunk;
    EXPECT_EQ(loaded.get_bytes(), content) << chunk;
  }
}

TEST_F(ByteBufferFile, EmptyBufferEmptiesTheFileAndEmptyFileLoadsEmpty) {
  write_file(path("empty"), "previous");
  ByteBuffer empty;
  ASSERT_TRUE(empty.save_file(path("empty")));
  EXPECT_EQ(fs::file_size(path("empty")), 0u);

  ByteBuffer loaded;
  loaded.append("old");
  EXPECT_TRUE(loaded.load_file(path("empty")));
  EXPECT_EQ(loaded.size(), 0);
}

TEST_F(ByteBufferFile, FailuresReturnFalse) {
  ByteBuffer buffer;
  buffer.append("old");
  EXPECT_FALSE(buffer.load_file(path("missing")));
  EXPECT_EQ(buffer.size(), 0);  // cleared before the file is opened
  // A directory is not a readable file, so loading it fails as well.
  EXPECT_FALSE(buffer.load_file(dir_.path()));

  buffer.append("bytes");
  EXPECT_FALSE(buffer.save_file(path("no/such/dir")));
  if (fs::exists("/dev/full")) {
    EXPECT_FALSE(buffer.save_file("/dev/full"));  // every write fails: the disk is full
  }
}

}  // namespace
