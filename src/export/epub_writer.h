// EpubWriter builds an EPUB 3 book from chapter texts: one XHTML document per
// chapter, a navigation document listing every chapter by its title (nested
// under the book's volumes when it has them), and a package document with
// the book's title, language "zh", an identifier derived from the catalogue
// address (so that exporting the same book again gives the same identifier
// and a reader replaces the old copy) and the catalogue address as its
// source. A book may also have an author, a description, a category, and a
// cover image, which comes first with a page of its own; the description
// gets a page after it. Chapters without text are kept, with a note that
// they hold none.
//
// Every text is made XML-safe and escaped as it is written (epub_chapter.h).
// The ZIP container comes from libzip: "mimetype" first and stored, the
// cover image stored, the rest deflated; each chapter is deflated as it is
// added (deflated_entry.h).
//
// What the writer left out (a cover that is no image, an author with nothing
// readable) never fails the book: notes() says what, for the export's
// message.
//
// Used by the export on its own thread; one writer is not for concurrent use.
#ifndef NOVEL_EXPORT_EPUB_WRITER_H_
#define NOVEL_EXPORT_EPUB_WRITER_H_

#include <QDateTime>
#include <QString>
#include <string>
#include <string_view>
#include <vector>

#include "export/book_cover.h"
#include "export/book_volumes.h"
#include "export/deflated_entry.h"

// The title, and the file name, of a book without a title.
inline constexpr char kUntitledBookName[] = "未命名";

struct EpubBook {
  QString title;  // kUntitledBookName when empty
  QString catalogue_address;
  QDateTime modified;  // the package's dcterms:modified, taken as UTC
};

// UTF-8 texts; each is cleaned (book_fields.h) and left out when empty.
struct EpubDetails {
  std::string author;
  std::string description;
  std::string category;
};

class EpubWriter {
 public:
  explicit EpubWriter(EpubBook book);

  void set_details(const EpubDetails& details);
  // The cover image's bytes; refused, with a note, unless sniff_cover
  // accepts them.
  void set_cover(std::string bytes);
  // Chapters are counted from 0 by add_chapter's `number` - 1. Volumes out
  // of order or overlapping one before them are left out.
  void set_volumes(const BookVolumes& volumes);

  // Adds the next chapter from its UTF-8 text. `number` is its place in the
  // chapter list (from 1), which names a chapter that has no text.
  void add_chapter(int number, std::string_view text);

  // Writes the book to `path`, replacing an existing file. libzip writes a
  // temporary file beside it that then takes the name, so a failed write
  // leaves any earlier file whole; `*error` then says why. A book without
  // chapters gets one document that says so.
  bool write(const std::string& path, std::string* error);

  // UTF-8 lines, one for each part of the book that was left out or cut.
  const std::vector<std::string>& notes() const { return notes_; }

 private:
  struct Chapter {
    int number = 0;
    std::string title;
    DeflatedEntry xhtml;
  };

  std::string package_document() const;
  std::string navigation_document() const;
  std::string cover_document() const;
  std::string description_document() const;

  EpubBook book_;
  std::string title_;  // XML-safe UTF-8
  std::string source_;
  EpubDetails details_;
  std::string cover_;
  CoverType cover_type_ = CoverType::kNone;
  BookVolumes volumes_;
  std::vector<Chapter> chapters_;
  Deflater deflater_;
  std::vector<std::string> notes_;
};

#endif  // NOVEL_EXPORT_EPUB_WRITER_H_
