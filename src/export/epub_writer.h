// EpubWriter builds an EPUB 3 book from chapter texts: one XHTML document per
// chapter, a navigation document listing every chapter by its title, and a
// package document with the book's title, language "zh" and an identifier
// derived from the catalogue address, so that exporting the same book again
// gives the same identifier and a reader replaces the old copy. Chapters
// without text are kept, with a note that they hold none.
//
// Every text goes through QXmlStreamWriter, so it is escaped, after what XML
// cannot hold is taken out (epub_chapter.h). The ZIP container comes from
// libzip: "mimetype" first and stored, the rest deflated.
//
// Used by the export on its own thread; one writer is not for concurrent use.
#ifndef NOVEL_EXPORT_EPUB_WRITER_H_
#define NOVEL_EXPORT_EPUB_WRITER_H_

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <string>
#include <string_view>
#include <vector>

// The title, and the file name, of a book without a title.
inline constexpr char kUntitledBookName[] = "未命名";

struct EpubBook {
  QString title;  // kUntitledBookName when empty
  QString catalogue_address;
  QDateTime modified;  // the package's dcterms:modified, taken as UTC
};

class EpubWriter {
 public:
  explicit EpubWriter(EpubBook book);

  // Adds the next chapter from its UTF-8 text. `number` is its place in the
  // chapter list (from 1), which names a chapter that has no text.
  void add_chapter(int number, std::string_view text);

  // Writes the book to `path`, replacing an existing file. libzip writes a
  // temporary file beside it that then takes the name, so a failed write
  // leaves any earlier file whole; `*error` then says why. A book without
  // chapters gets one document that says so.
  bool write(const std::string& path, std::string* error);

 private:
  struct Chapter {
    QString title;
    QByteArray xhtml;
  };

  QByteArray package_document() const;
  QByteArray navigation_document() const;

  EpubBook book_;
  std::vector<Chapter> chapters_;
};

#endif  // NOVEL_EXPORT_EPUB_WRITER_H_
