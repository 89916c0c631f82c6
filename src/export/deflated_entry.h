// A ZIP entry deflated as soon as its bytes are made, and handed to libzip
// already deflated. A long book's chapters then wait for the archive as a
// fraction of their size, and the writer reuses one buffer for the bytes of
// each, instead of keeping hundreds of megabytes of fresh memory, which
// costs more than making the bytes.
//
// Used by EpubWriter for its chapter documents. A Deflater is not for
// concurrent use; DeflatedEntry is a plain value.
#ifndef NOVEL_EXPORT_DEFLATED_ENTRY_H_
#define NOVEL_EXPORT_DEFLATED_ENTRY_H_

#include <zip.h>
#include <zlib.h>

#include <cstdint>
#include <string>
#include <string_view>

struct DeflatedEntry {
  std::string data;  // raw deflate
  uint64_t size = 0;
  uint32_t crc = 0;
};

class Deflater {
 public:
  explicit Deflater(int level);
  ~Deflater();
  Deflater(const Deflater&) = delete;
  Deflater& operator=(const Deflater&) = delete;

  // `bytes` deflated whole; empty data when zlib failed.
  DeflatedEntry deflate(std::string_view bytes);

 private:
  z_stream stream_{};
  bool ready_ = false;
  std::string buffer_;
};

// Adds `entry` as `name`, to be written as it is. `entry` must live until
// the archive is closed.
bool add_deflated_entry(zip_t* archive, const std::string& name, const DeflatedEntry& entry);

#endif  // NOVEL_EXPORT_DEFLATED_ENTRY_H_
