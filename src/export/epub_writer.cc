#include "export/epub_writer.h"

#include <zip.h>

#include <QUuid>
#include <QXmlStreamWriter>
#include <memory>

#include "export/epub_chapter.h"

namespace {

const QString kXhtmlNamespace = QStringLiteral("http://www.w3.org/1999/xhtml");
const QString kOpsNamespace = QStringLiteral("http://www.idpf.org/2007/ops");
const QString kXhtmlType = QStringLiteral("application/xhtml+xml");
constexpr std::string_view kMimetype = "application/epub+zip";
constexpr std::string_view kContainer =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<container version=\"1.0\" xmlns=\"urn:oasis:names:tc:opendocument:xmlns:container\">"
    "<rootfiles><rootfile full-path=\"OEBPS/content.opf\" "
    "media-type=\"application/oebps-package+xml\"/></rootfiles></container>\n";
// Fast deflate: compressing is the largest part of an EPUB export's time,
// and the fastest level still shrinks a book's text to about half.
constexpr zip_uint32_t kCompressionLevel = 1;

QString chapter_file(size_t index) { return QStringLiteral("c%1.xhtml").arg(index + 1); }
QString chapter_id(size_t index) { return QStringLiteral("c%1").arg(index + 1); }

// Starts an XHTML document in language zh with `title` in its head, leaving
// <body> open.
void start_xhtml(QXmlStreamWriter& xml, const QString& title, bool with_ops_namespace) {
  xml.writeStartDocument();
  xml.writeDTD(QStringLiteral("<!DOCTYPE html>"));
  xml.writeDefaultNamespace(kXhtmlNamespace);
  if (with_ops_namespace) xml.writeNamespace(kOpsNamespace, QStringLiteral("epub"));
  xml.writeStartElement(kXhtmlNamespace, QStringLiteral("html"));
  xml.writeAttribute(QStringLiteral("xml:lang"), QStringLiteral("zh"));
  xml.writeAttribute(QStringLiteral("lang"), QStringLiteral("zh"));
  xml.writeStartElement(QStringLiteral("head"));
  xml.writeTextElement(QStringLiteral("title"), title);
  xml.writeEndElement();
  xml.writeStartElement(QStringLiteral("body"));
}

QByteArray chapter_document(const QString& title, const QStringList& paragraphs) {
  QByteArray bytes;
  QXmlStreamWriter xml(&bytes);
  start_xhtml(xml, title, false);
  xml.writeTextElement(QStringLiteral("h1"), title);
  for (const QString& paragraph : paragraphs) xml.writeTextElement(QStringLiteral("p"), paragraph);
  xml.writeEndDocument();
  return bytes;
}

struct ZipDiscard {
  void operator()(zip_t* archive) const { zip_discard(archive); }
};
using ZipArchive = std::unique_ptr<zip_t, ZipDiscard>;

// Adds `bytes` as `name`; the archive reads them when it is closed, so they
// must live until then.
bool add_entry(zip_t* archive, const char* name, const char* bytes, size_t size, bool stored) {
  zip_source_t* source = zip_source_buffer(archive, bytes, size, 0);
  if (source == nullptr) return false;
  const zip_int64_t index = zip_file_add(archive, name, source, ZIP_FL_ENC_UTF_8);
  if (index < 0) {
    zip_source_free(source);
    return false;
  }
  return stored ? zip_set_file_compression(archive, static_cast<zip_uint64_t>(index), ZIP_CM_STORE,
                                           0) == 0
                : zip_set_file_compression(archive, static_cast<zip_uint64_t>(index),
                                           ZIP_CM_DEFLATE, kCompressionLevel) == 0;
}

}  // namespace

EpubWriter::EpubWriter(EpubBook book) : book_(std::move(book)) {
  book_.title = xml_safe(book_.title).trimmed();
  if (book_.title.isEmpty()) book_.title = QString::fromUtf8(kUntitledBookName);
}

void EpubWriter::add_chapter(int number, std::string_view text) {
  EpubChapterLayout layout = lay_out_chapter(text);
  if (layout.title.isEmpty()) {
    layout.title = QStringLiteral("第%1章（无内容）").arg(number);
    layout.paragraphs = {QStringLiteral("这一章没有取得内容。")};
  }
  QByteArray xhtml = chapter_document(layout.title, layout.paragraphs);
  chapters_.push_back({std::move(layout.title), std::move(xhtml)});
}

QByteArray EpubWriter::package_document() const {
  const QString ns = QStringLiteral("http://www.idpf.org/2007/opf");
  const QString dc = QStringLiteral("http://purl.org/dc/elements/1.1/");
  // A name-based UUID in the URL namespace: the same address always gives
  // the same identifier.
  const QUuid url_namespace(QStringLiteral("6ba7b811-9dad-11d1-80b4-00c04fd430c8"));
  const QUuid id = QUuid::createUuidV5(url_namespace, book_.catalogue_address);

  QByteArray bytes;
  QXmlStreamWriter xml(&bytes);
  xml.writeStartDocument();
  xml.writeDefaultNamespace(ns);
  xml.writeNamespace(dc, QStringLiteral("dc"));
  xml.writeStartElement(ns, QStringLiteral("package"));
  xml.writeAttribute(QStringLiteral("version"), QStringLiteral("3.0"));
  xml.writeAttribute(QStringLiteral("unique-identifier"), QStringLiteral("book-id"));
  xml.writeAttribute(QStringLiteral("xml:lang"), QStringLiteral("zh"));

  xml.writeStartElement(QStringLiteral("metadata"));
  xml.writeStartElement(dc, QStringLiteral("identifier"));
  xml.writeAttribute(QStringLiteral("id"), QStringLiteral("book-id"));
  xml.writeCharacters(QStringLiteral("urn:uuid:") + id.toString(QUuid::WithoutBraces));
  xml.writeEndElement();
  xml.writeTextElement(dc, QStringLiteral("title"), book_.title);
  xml.writeTextElement(dc, QStringLiteral("language"), QStringLiteral("zh"));
  xml.writeStartElement(QStringLiteral("meta"));
  xml.writeAttribute(QStringLiteral("property"), QStringLiteral("dcterms:modified"));
  xml.writeCharacters(book_.modified.toUTC().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ssZ")));
  xml.writeEndElement();
  xml.writeEndElement();

  xml.writeStartElement(QStringLiteral("manifest"));
  xml.writeEmptyElement(QStringLiteral("item"));
  xml.writeAttribute(QStringLiteral("id"), QStringLiteral("nav"));
  xml.writeAttribute(QStringLiteral("href"), QStringLiteral("nav.xhtml"));
  xml.writeAttribute(QStringLiteral("media-type"), kXhtmlType);
  xml.writeAttribute(QStringLiteral("properties"), QStringLiteral("nav"));
  for (size_t i = 0; i < chapters_.size(); ++i) {
    xml.writeEmptyElement(QStringLiteral("item"));
    xml.writeAttribute(QStringLiteral("id"), chapter_id(i));
    xml.writeAttribute(QStringLiteral("href"), chapter_file(i));
    xml.writeAttribute(QStringLiteral("media-type"), kXhtmlType);
  }
  xml.writeEndElement();

  xml.writeStartElement(QStringLiteral("spine"));
  for (size_t i = 0; i < chapters_.size(); ++i) {
    xml.writeEmptyElement(QStringLiteral("itemref"));
    xml.writeAttribute(QStringLiteral("idref"), chapter_id(i));
  }
  xml.writeEndElement();
  xml.writeEndDocument();
  return bytes;
}

QByteArray EpubWriter::navigation_document() const {
  const QString contents = QStringLiteral("目录");
  QByteArray bytes;
  QXmlStreamWriter xml(&bytes);
  start_xhtml(xml, contents, true);
  xml.writeStartElement(QStringLiteral("nav"));
  xml.writeAttribute(kOpsNamespace, QStringLiteral("type"), QStringLiteral("toc"));
  xml.writeAttribute(QStringLiteral("id"), QStringLiteral("toc"));
  xml.writeTextElement(QStringLiteral("h1"), contents);
  xml.writeStartElement(QStringLiteral("ol"));
  for (size_t i = 0; i < chapters_.size(); ++i) {
    xml.writeStartElement(QStringLiteral("li"));
    xml.writeStartElement(QStringLiteral("a"));
    xml.writeAttribute(QStringLiteral("href"), chapter_file(i));
    xml.writeCharacters(chapters_[i].title);
    xml.writeEndElement();
    xml.writeEndElement();
  }
  xml.writeEndDocument();
  return bytes;
}

bool EpubWriter::write(const std::string& path, std::string* error) {
  if (chapters_.empty()) {
    const QString title = QStringLiteral("（没有章节）");
    chapters_.push_back({title, chapter_document(title, {})});
  }
  const QByteArray package = package_document();
  const QByteArray navigation = navigation_document();

  int code = 0;
  ZipArchive archive(zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &code));
  const auto fail = [&](const std::string& why) {
    if (error != nullptr) *error = why;
    return false;
  };
  if (archive == nullptr) {
    zip_error_t zip_error;
    zip_error_init_with_code(&zip_error, code);
    std::string why = zip_error_strerror(&zip_error);
    zip_error_fini(&zip_error);
    return fail(why);
  }
  zip_t* zip = archive.get();
  bool added =
      add_entry(zip, "mimetype", kMimetype.data(), kMimetype.size(), true) &&
      add_entry(zip, "META-INF/container.xml", kContainer.data(), kContainer.size(), false) &&
      add_entry(zip, "OEBPS/content.opf", package.constData(), static_cast<size_t>(package.size()),
                false) &&
      add_entry(zip, "OEBPS/nav.xhtml", navigation.constData(),
                static_cast<size_t>(navigation.size()), false);
  for (size_t i = 0; added && i < chapters_.size(); ++i) {
    const std::string name = "OEBPS/" + chapter_file(i).toStdString();
    added = add_entry(zip, name.c_str(), chapters_[i].xhtml.constData(),
                      static_cast<size_t>(chapters_[i].xhtml.size()), false);
  }
  if (!added) return fail(zip_strerror(zip));
  if (zip_close(zip) != 0) return fail(zip_strerror(zip));
  archive.release();  // zip_close freed it
  return true;
}
