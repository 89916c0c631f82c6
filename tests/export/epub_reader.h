// Reads an EPUB written by EpubWriter back with libzip, and a cover image to
// put in one, for the export tests.
#ifndef NOVEL_TESTS_EXPORT_EPUB_READER_H_
#define NOVEL_TESTS_EXPORT_EPUB_READER_H_

#include <zip.h>

#include <QByteArray>
#include <string>
#include <vector>

struct ZipEntry {
  std::string name;
  bool stored = false;
  std::string bytes;
};

// Every entry of the archive at `path`, in archive order; empty when it
// cannot be opened.
inline std::vector<ZipEntry> read_zip(const std::string& path) {
  std::vector<ZipEntry> entries;
  int code = 0;
  zip_t* archive = zip_open(path.c_str(), ZIP_RDONLY | ZIP_CHECKCONS, &code);
  if (archive == nullptr) return entries;
  const zip_int64_t count = zip_get_num_entries(archive, 0);
  for (zip_int64_t i = 0; i < count; ++i) {
    zip_stat_t stat;
    zip_stat_index(archive, static_cast<zip_uint64_t>(i), 0, &stat);
    ZipEntry entry{stat.name, stat.comp_method == ZIP_CM_STORE, std::string(stat.size, '\0')};
    zip_file_t* file = zip_fopen_index(archive, static_cast<zip_uint64_t>(i), 0);
    zip_fread(file, entry.bytes.data(), stat.size);
    zip_fclose(file);
    entries.push_back(std::move(entry));
  }
  zip_discard(archive);
  return entries;
}

// A whole 1x1 PNG image, for a cover.
inline std::string tiny_png() {
  return QByteArray::fromBase64(
             "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNkYPhfDwAChwGA60e6kgAAAABJR"
             "U5ErkJggg==")
      .toStdString();
}

#endif  // NOVEL_TESTS_EXPORT_EPUB_READER_H_
