/*
 * Deflates bytes once with zlib and hands them to libzip as an already compressed entry. Deflater
 * keeps one raw-deflate stream and one output buffer, and resets and reuses them for each call.
 * add_deflated_entry wraps a DeflatedEntry in a libzip function source. The source's callback,
 * read_deflated, serves the bytes and reports their sizes, method and CRC.
 */
#include "export/deflated_entry.h"

#include <algorithm>
#include <cstring>

namespace {

// What libzip reads from a source of bytes deflated before.
struct DeflatedSource {
  // The libzip source owns this once it is made, and it is deleted at ZIP_SOURCE_FREE.
  explicit DeflatedSource(const DeflatedEntry* bytes) : entry(bytes) { zip_error_init(&error); }
  ~DeflatedSource() { zip_error_fini(&error); }
  const DeflatedEntry* entry;
  size_t offset = 0;
  zip_error_t error;
};

zip_int64_t read_deflated(void* state, void* data, zip_uint64_t length, zip_source_cmd_t command) {
  auto* source = static_cast<DeflatedSource*>(state);
  switch (command) {
    case ZIP_SOURCE_OPEN:
      // Each open starts reading from the beginning again.
      source->offset = 0;
      return 0;
    case ZIP_SOURCE_READ: {
      const std::string& bytes = source->entry->data;
      // Returns 0 once the bytes are used up, which ends the read.
      const size_t count = std::min<size_t>(length, bytes.size() - source->offset);
      std::memcpy(data, bytes.data() + source->offset, count);
      source->offset += count;
      return static_cast<zip_int64_t>(count);
    }
    case ZIP_SOURCE_CLOSE:
      return 0;
    case ZIP_SOURCE_STAT: {
      auto* stat = static_cast<zip_stat_t*>(data);
      zip_stat_init(stat);
      // The uncompressed size and the CRC come from Deflater, since the bytes handed over are
      // already deflated.
      stat->valid = ZIP_STAT_SIZE | ZIP_STAT_COMP_SIZE | ZIP_STAT_COMP_METHOD | ZIP_STAT_CRC |
                    ZIP_STAT_ENCRYPTION_METHOD;
      stat->size = source->entry->size;
      stat->comp_size = source->entry->data.size();
      stat->comp_method = ZIP_CM_DEFLATE;
      stat->encryption_method = ZIP_EM_NONE;
      stat->crc = source->entry->crc;
      return sizeof(zip_stat_t);
    }
    case ZIP_SOURCE_ERROR:
      return zip_error_to_data(&source->error, data, length);
    case ZIP_SOURCE_FREE:
      delete source;
      return 0;
    case ZIP_SOURCE_SUPPORTS:
      // The source is readable only, without seeking, so each read runs forward from OPEN.
      return ZIP_SOURCE_SUPPORTS_READABLE;
    default:
      return -1;
  }
}

}  // namespace

Deflater::Deflater(int level) {
  // A negative window size gives raw deflate with no zlib header or trailer, which is the form a
  // ZIP entry holds.
  ready_ = deflateInit2(&stream_, level, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) == Z_OK;
}

Deflater::~Deflater() {
  if (ready_) deflateEnd(&stream_);
}

DeflatedEntry Deflater::deflate(std::string_view bytes) {
  DeflatedEntry entry;
  if (!ready_ || deflateReset(&stream_) != Z_OK) return entry;
  // deflateBound sizes the buffer for the worst case, so one Z_FINISH call ends the stream. After
  // deflateReset, total_out counts this entry alone.
  buffer_.resize(deflateBound(&stream_, static_cast<uLong>(bytes.size())));
  stream_.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
  stream_.avail_in = static_cast<uInt>(bytes.size());
  stream_.next_out = reinterpret_cast<Bytef*>(buffer_.data());
  stream_.avail_out = static_cast<uInt>(buffer_.size());
  if (::deflate(&stream_, Z_FINISH) != Z_STREAM_END) return entry;
  entry.data.assign(buffer_.data(), stream_.total_out);
  entry.size = bytes.size();
  entry.crc = static_cast<uint32_t>(
      crc32(0, reinterpret_cast<const Bytef*>(bytes.data()), static_cast<uInt>(bytes.size())));
  return entry;
}

bool add_deflated_entry(zip_t* archive, const std::string& name, const DeflatedEntry& entry) {
  auto* state = new DeflatedSource(&entry);
  zip_source_t* source = zip_source_function(archive, &read_deflated, state);
  if (source == nullptr) {
    // The source was never made, so the state is still ours to delete. Once the source exists,
    // zip_source_free deletes the state through ZIP_SOURCE_FREE.
    delete state;
    return false;
  }
  if (zip_file_add(archive, name.c_str(), source, ZIP_FL_ENC_UTF_8) < 0) {
    zip_source_free(source);
    return false;
  }
  return true;
}
