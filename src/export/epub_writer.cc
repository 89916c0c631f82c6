/*
 * Builds an EPUB 3 book in a ZIP file with libzip. The setters clean what they get and add to
 * notes_ what they leave out. add_chapter lays out each chapter and keeps only its deflated XHTML,
 * so a long book waits as compressed bytes. write then builds the package, navigation, cover and
 * description documents from that state and adds every entry after a stored mimetype. It then
 * closes the archive, which is when libzip reads the added buffers.
 */
#include "export/epub_writer.h"

#include <zip.h>

#include <QUuid>
#include <memory>

#include "export/book_fields.h"
#include "export/epub_chapter.h"

namespace {

constexpr std::string_view kMimetype = "application/epub+zip";
// Points readers to the package document, so the path must match the entry that write adds.
constexpr std::string_view kContainer =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<container version=\"1.0\" xmlns=\"urn:oasis:names:tc:opendocument:xmlns:container\">"
    "<rootfiles><rootfile full-path=\"OEBPS/content.opf\" "
    "media-type=\"application/oebps-package+xml\"/></rootfiles></container>\n";
constexpr std::string_view kContentsTitle = "目录";
constexpr std::string_view kDescriptionTitle = "简介";
constexpr char kCoverPage[] = "cover.xhtml";
constexpr char kDescriptionPage[] = "intro.xhtml";
// Fast deflate: compressing is the largest part of an EPUB export's time,
// and the fastest level still shrinks a book's text to about half. The
// package and navigation documents are written once and read by every
// reader first, so they get the default level.
constexpr int kChapterCompressionLevel = 1;
constexpr zip_uint32_t kIndexCompressionLevel = 6;

// The values of add_entry's `stored` flag.
constexpr bool kStored = true;
constexpr bool kDeflated = false;

// Files are named by position in chapters_, counted from 1: index 0 gives "c1.xhtml" and id "c1",
// whatever the chapter's number.
std::string chapter_file(size_t index) { return "c" + std::to_string(index + 1) + ".xhtml"; }
std::string chapter_id(size_t index) { return "c" + std::to_string(index + 1); }
std::string cover_file(CoverType type) { return "cover." + std::string(cover_extension(type)); }

// With this unique_ptr deleter, an archive left behind by an early return is discarded, not
// written.
struct ZipDiscard {
  void operator()(zip_t* archive) const { zip_discard(archive); }
};
using ZipArchive = std::unique_ptr<zip_t, ZipDiscard>;

// Adds `bytes` as `name`; the archive reads them when it is closed, so they
// must live until then.
bool add_entry(zip_t* archive, const std::string& name, std::string_view bytes, bool stored) {
  // Flag 0 means the source does not free `bytes`; they stay the caller's.
  zip_source_t* source = zip_source_buffer(archive, bytes.data(), bytes.size(), 0);
  if (source == nullptr) return false;
  const zip_int64_t index = zip_file_add(archive, name.c_str(), source, ZIP_FL_ENC_UTF_8);
  if (index < 0) {
    zip_source_free(source);
    return false;
  }
  const auto entry = static_cast<zip_uint64_t>(index);
  // Stored entries keep their bytes as they are, and the rest are deflated at
  // kIndexCompressionLevel.
  return stored ? zip_set_file_compression(archive, entry, ZIP_CM_STORE, 0) == 0
                : zip_set_file_compression(archive, entry, ZIP_CM_DEFLATE,
                                           kIndexCompressionLevel) == 0;
}

// For example, ("p", "a&b") appends "<p>a&amp;b</p>\n". `text` must already be XML-safe.
void add_text_element(std::string_view element, std::string_view text, std::string& out) {
  out += '<';
  out += element;
  out += '>';
  append_xml_escaped(text, out);
  out += "</";
  out += element;
  out += ">\n";
}

// The values go in unescaped, so they must hold no quote or ampersand. The properties attribute is
// left out when it is empty.
void add_manifest_item(std::string_view id, std::string_view href, std::string_view type,
                       std::string_view properties, std::string& out) {
  out += "<item id=\"";
  out += id;
  out += "\" href=\"";
  out += href;
  out += "\" media-type=\"";
  out += type;
  if (!properties.empty()) {
    out += "\" properties=\"";
    out += properties;
  }
  out += "\"/>\n";
}

void add_navigation_link(std::string_view href, std::string_view text, std::string& out) {
  out += "<a href=\"";
  out += href;
  out += "\">";
  append_xml_escaped(text, out);
  out += "</a>";
}

std::string trimmed_xml_safe(const QString& text) {
  const QByteArray utf8 = QString::fromUtf8(xml_safe(text.toStdString())).trimmed().toUtf8();
  return std::string(utf8.constData(), static_cast<size_t>(utf8.size()));
}

}  // namespace

EpubWriter::EpubWriter(EpubBook book)
    : book_(std::move(book)), deflater_(kChapterCompressionLevel) {
  title_ = trimmed_xml_safe(book_.title);
  // A title with nothing left after cleaning falls back to kUntitledBookName, so dc:title is never
  // empty.
  if (title_.empty()) title_ = kUntitledBookName;
  source_ = trimmed_xml_safe(book_.catalogue_address);
}

void EpubWriter::set_details(const EpubDetails& details) {
  const CleanedField author = clean_book_line(details.author);
  // A note is added only when the author had text and cleaning left none; an empty author adds no
  // note.
  if (author.text.empty() && !details.author.empty())
    notes_.push_back("作者没有可读的文字，未写入");
  const CleanedField description = clean_book_description(details.description);
  if (description.capped) {
    notes_.push_back("简介过长，只保留了前" + std::to_string(kMaxDescriptionCharacters) + "字");
  }
  // The category is cleaned without a note.
  details_ = {author.text, description.text, clean_book_line(details.category).text};
}

void EpubWriter::set_cover(std::string bytes) {
  const CoverCheck check = sniff_cover(bytes);
  cover_type_ = check.type;
  // sniff_cover decides the type. With no usable type the bytes are dropped, and cover_type_ kNone
  // leaves out every cover entry and page.
  if (check.type == CoverType::kNone) {
    cover_.clear();
    notes_.push_back("没有封面：" + check.reason);
    return;
  }
  cover_ = std::move(bytes);
}

void EpubWriter::set_volumes(const BookVolumes& volumes) {
  volumes_.clear();
  size_t free_from = 0;
  for (const BookVolume& volume : volumes) {
    std::string name = clean_book_line(volume.name).text;
    // Keeps the volumes ascending and apart. With {A, 0, 3}, {B, 2, 2} and {C, 3, 1}, B starts
    // before 3, where A ends, so it is skipped; C is kept.
    if (name.empty() || volume.chapter_count == 0 || volume.first_chapter < free_from) continue;
    volumes_.push_back({std::move(name), volume.first_chapter, volume.chapter_count});
    free_from = volume.first_chapter + volume.chapter_count;
  }
}

// `number` counts from 1, since navigation_document looks up the volume of number - 1. A chapter
// with no text gets a placeholder title and paragraph. Its XHTML is deflated at once, and only the
// compressed bytes are kept.
void EpubWriter::add_chapter(int number, std::string_view text) {
  EpubChapterLayout layout = lay_out_chapter(text);
  if (layout.title.empty()) {
    layout.title = "第" + std::to_string(number) + "章（无内容）";
    layout.paragraphs = "这一章没有取得内容。\n";
  }
  DeflatedEntry xhtml = deflater_.deflate(chapter_xhtml(layout.title, layout.paragraphs));
  chapters_.push_back({number, std::move(layout.title), std::move(xhtml)});
}

std::string EpubWriter::package_document() const {
  // A name-based UUID in the URL namespace: the same address always gives
  // the same identifier.
  const QUuid url_namespace(QStringLiteral("6ba7b811-9dad-11d1-80b4-00c04fd430c8"));
  const QUuid id = QUuid::createUuidV5(url_namespace, book_.catalogue_address);
  std::string out;
  out.reserve(200 * chapters_.size() + 2000);
  out +=
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      "<package xmlns=\"http://www.idpf.org/2007/opf\" version=\"3.0\" "
      "unique-identifier=\"book-id\" xml:lang=\"zh\">\n"
      "<metadata xmlns:dc=\"http://purl.org/dc/elements/1.1/\">\n"
      "<dc:identifier id=\"book-id\">urn:uuid:";
  out += id.toString(QUuid::WithoutBraces).toStdString();
  out += "</dc:identifier>\n";
  add_text_element("dc:title", title_, out);
  add_text_element("dc:language", "zh", out);
  if (!details_.author.empty()) add_text_element("dc:creator", details_.author, out);
  if (!details_.description.empty()) add_text_element("dc:description", details_.description, out);
  if (!details_.category.empty()) add_text_element("dc:subject", details_.category, out);
  if (!source_.empty()) add_text_element("dc:source", source_, out);
  out += "<meta property=\"dcterms:modified\">";
  // dcterms:modified is given in UTC, to the second, with a Z suffix.
  out += book_.modified.toUTC().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ssZ")).toStdString();
  out += "</meta>\n";
  // Readers from before EPUB 3 find the cover by this.
  if (cover_type_ != CoverType::kNone) out += "<meta name=\"cover\" content=\"cover-image\"/>\n";
  out += "</metadata>\n<manifest>\n";
  constexpr std::string_view kXhtml = "application/xhtml+xml";
  // The "nav" property marks the navigation document in the manifest.
  add_manifest_item("nav", "nav.xhtml", kXhtml, "nav", out);
  if (cover_type_ != CoverType::kNone) {
    add_manifest_item("cover-image", cover_file(cover_type_), cover_media_type(cover_type_),
                      "cover-image", out);
    add_manifest_item("cover", kCoverPage, kXhtml, "", out);
  }
  if (!details_.description.empty()) add_manifest_item("intro", kDescriptionPage, kXhtml, "", out);
  for (size_t i = 0; i < chapters_.size(); ++i) {
    add_manifest_item(chapter_id(i), chapter_file(i), kXhtml, "", out);
  }
  out += "</manifest>\n<spine>\n";
  // The reading order is the cover page, then the description page, then the chapters in the order
  // they were added.
  if (cover_type_ != CoverType::kNone) out += "<itemref idref=\"cover\"/>\n";
  if (!details_.description.empty()) out += "<itemref idref=\"intro\"/>\n";
  for (size_t i = 0; i < chapters_.size(); ++i) {
    out += "<itemref idref=\"";
    out += chapter_id(i);
    out += "\"/>\n";
  }
  out += "</spine>\n</package>\n";
  return out;
}

std::string EpubWriter::navigation_document() const {
  std::string out;
  out.reserve(100 * chapters_.size() + 1000);
  start_xhtml(kContentsTitle, true, out);
  out += "<nav epub:type=\"toc\" id=\"toc\">\n";
  add_text_element("h1", kContentsTitle, out);
  out += "<ol>\n";
  if (!details_.description.empty()) {
    out += "<li>";
    add_navigation_link(kDescriptionPage, kDescriptionTitle, out);
    out += "</li>\n";
  }
  // open_volume is the volume whose nested list is open, and a volume's entry links to its first
  // chapter here. For example, chapters 1 to 3 with a volume {V, 1, 2} put chapter 1 at the top
  // level and then V holding chapters 2 and 3.
  const BookVolume* open_volume = nullptr;
  for (size_t i = 0; i < chapters_.size(); ++i) {
    const BookVolume* volume = volume_of(volumes_, static_cast<size_t>(chapters_[i].number - 1));
    // The previous volume's list is closed before another one opens or the list returns to the top
    // level.
    if (volume != open_volume && open_volume != nullptr) out += "</ol></li>\n";
    if (volume != open_volume && volume != nullptr) {
      out += "<li>";
      add_navigation_link(chapter_file(i), volume->name, out);
      out += "\n<ol>\n";
    }
    open_volume = volume;
    out += "<li>";
    add_navigation_link(chapter_file(i), chapters_[i].title, out);
    out += "</li>\n";
  }
  // The last volume is still open after the loop, so it is closed here.
  if (open_volume != nullptr) out += "</ol></li>\n";
  out += "</ol>\n</nav>\n";
  end_xhtml(out);
  return out;
}

std::string EpubWriter::cover_document() const {
  std::string out;
  start_xhtml(title_, false, out);
  // The image is named the same as its entry, which sits beside this page in OEBPS.
  out += "<div style=\"text-align:center\"><img src=\"";
  out += cover_file(cover_type_);
  out += "\" alt=\"";
  append_xml_escaped(title_, out);
  out += "\" style=\"max-width:100%;max-height:100%\"/></div>\n";
  end_xhtml(out);
  return out;
}

std::string EpubWriter::description_document() const {
  std::string out;
  start_xhtml(kDescriptionTitle, false, out);
  add_text_element("h1", title_, out);
  if (!details_.author.empty()) add_text_element("p", "作者：" + details_.author, out);
  if (!details_.category.empty()) add_text_element("p", "类别：" + details_.category, out);
  add_text_element("h2", kDescriptionTitle, out);
  // Each line of the description becomes its own paragraph, and a trailing LF adds none.
  std::string_view rest = details_.description;
  while (!rest.empty()) {
    const size_t end = rest.find('\n');
    add_text_element("p", rest.substr(0, end), out);
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
  }
  end_xhtml(out);
  return out;
}

bool EpubWriter::write(const std::string& path, std::string* error) {
  // An empty book gets one placeholder chapter, numbered 0, so the manifest and the spine hold at
  // least one chapter.
  if (chapters_.empty()) {
    const std::string title = "（没有章节）";
    chapters_.push_back({0, title, deflater_.deflate(chapter_xhtml(title, {}))});
  }
  // zip_close reads these strings and cover_. Because they are declared before archive, they are
  // destroyed after it.
  const std::string package = package_document();
  const std::string navigation = navigation_document();
  const bool has_cover = cover_type_ != CoverType::kNone;
  const std::string cover_page = has_cover ? cover_document() : std::string();
  const bool has_description = !details_.description.empty();
  const std::string description_page = has_description ? description_document() : std::string();

  int code = 0;
  // With ZIP_TRUNCATE, an existing file at `path` is replaced.
  ZipArchive archive(zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &code));
  const auto fail = [&](const std::string& why) {
    if (error != nullptr) *error = why;
    return false;
  };
  if (archive == nullptr) {
    zip_error_t zip_error;
    // zip_open gave only an error code, so it is turned into libzip's message.
    zip_error_init_with_code(&zip_error, code);
    std::string why = zip_error_strerror(&zip_error);
    zip_error_fini(&zip_error);
    return fail(why);
  }
  zip_t* zip = archive.get();
  // mimetype goes first and is stored, as the EPUB container format asks of its first entry.
  bool added = add_entry(zip, "mimetype", kMimetype, kStored) &&
               add_entry(zip, "META-INF/container.xml", kContainer, kDeflated) &&
               add_entry(zip, "OEBPS/content.opf", package, kDeflated) &&
               add_entry(zip, "OEBPS/nav.xhtml", navigation, kDeflated);
  if (added && has_cover) {
    added = add_entry(zip, "OEBPS/" + cover_file(cover_type_), cover_, kStored) &&
            add_entry(zip, std::string("OEBPS/") + kCoverPage, cover_page, kDeflated);
  }
  if (added && has_description) {
    added = add_entry(zip, std::string("OEBPS/") + kDescriptionPage, description_page, kDeflated);
  }
  // The loop stops at the first entry that fails, and zip_strerror then reports it.
  for (size_t i = 0; added && i < chapters_.size(); ++i) {
    // Empty only when zlib failed: a deflate stream is never empty.
    added = !chapters_[i].xhtml.data.empty() &&
            add_deflated_entry(zip, "OEBPS/" + chapter_file(i), chapters_[i].xhtml);
  }
  if (!added) return fail(zip_strerror(zip));
  // zip_close writes the file and reads every source at that point. On failure the archive is
  // still open, and the deleter discards it.
  if (zip_close(zip) != 0) return fail(zip_strerror(zip));
  archive.release();  // zip_close freed it
  return true;
}
