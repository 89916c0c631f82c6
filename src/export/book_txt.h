// The book as one TXT: optionally a header of 书名, 作者 and 简介 lines and a
// blank line; each volume's name on a line of its own before the first
// chapter written from it; and the chapters' texts as the chapter list holds
// them (each already ends in CR LF, with its paragraphs indented by two
// U+3000), each followed by CR LF, so chapters are one empty line apart.
// Without header and volumes the bytes are the chapters' texts alone, as
// they always were.
//
// In GBK a chapter's bytes are its row's own text; the other encodings take
// the UTF-8 text kept beside a row whose GBK text lost characters.
//
// Used by the export on its own thread; one writer per file, not for
// concurrent use.
#ifndef NOVEL_EXPORT_BOOK_TXT_H_
#define NOVEL_EXPORT_BOOK_TXT_H_

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>

#include "export/book_volumes.h"
#include "export/text_encoding.h"
#include "platform/program_files.h"

// UTF-8 texts; each is cleaned (book_fields.h) and its line left out when
// empty.
struct TxtHeader {
  std::string title;
  std::string author;
  std::string description;
};

class BookTxtWriter {
 public:
  // REQUIRES: `write` outlives the writer.
  BookTxtWriter(TextEncoding encoding, const FilePartWriter& write)
      : encoding_(encoding), write_(write) {}

  // Writes what the file starts with: the encoding's preamble, then the
  // header when `header` is not null. False when a write failed.
  bool start(const TxtHeader* header);

  // Volume names go before the chapters whose index volume_of places in them.
  void set_volumes(BookVolumes volumes) { volumes_ = std::move(volumes); }

  // Writes the chapter at `index` (from 0, its row in the chapter list):
  // `text` is the row's GBK text, `unicode` the UTF-8 text kept beside it
  // (empty when the row holds every character). Adds to `*lost` the
  // characters the encoding could not hold. False when a write failed.
  bool add_chapter(size_t index, std::string_view text, std::string_view unicode, size_t* lost);

 private:
  // Writes UTF-8 `text` in the encoding.
  bool write_unicode(std::string_view text);

  TextEncoding encoding_;
  const FilePartWriter& write_;
  BookVolumes volumes_;
  const BookVolume* last_volume_ = nullptr;
  std::string encoded_;
};

#endif  // NOVEL_EXPORT_BOOK_TXT_H_
