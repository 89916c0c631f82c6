#include "app/exported_books.h"

#include <sys/stat.h>

#include <QSettings>
#include <QString>

#include "app/gbk_qt.h"
#include "store/book_store.h"

namespace {

// Far more books of one title than anyone keeps in one folder.
constexpr int kMaxNumberedNames = 999;

QString ledger_path(const std::string& directory) {
  return QString::fromStdString(directory) + QLatin1Char('/') + QLatin1String(kExportLedgerName);
}

// The ledger's key of a file: its name. An INI key may not hold "/" and a
// file name in the directory never does.
QString ledger_key(const std::string& file_name) {
  return QStringLiteral("books/") + QString::fromStdString(file_name);
}

QString book_of(std::string_view catalogue_address) {
  return from_gbk(book_key(catalogue_address));
}

// Whether the export of `book` may write `path`: nothing is there, an empty
// file, or the ledger's record says it is the same book.
bool free_for(const QSettings& ledger, const std::string& path, const std::string& file_name,
              const QString& book) {
  struct stat status {};
  if (::lstat(path.c_str(), &status) != 0) return true;
  if (S_ISREG(status.st_mode) && status.st_size == 0) return true;
  if (!S_ISREG(status.st_mode)) return false;
  const QVariant recorded = ledger.value(ledger_key(file_name));
  return recorded.isValid() && recorded.toString() == book;
}

}  // namespace

ExportTarget choose_export_target(const std::string& directory, const std::string& name,
                                  const std::string& extension, std::string_view catalogue_address,
                                  bool overwrite) {
  ExportTarget target;
  const std::string plain = name + extension;
  target.path = directory + "/" + plain;
  if (overwrite) return target;
  const QSettings ledger(ledger_path(directory), QSettings::IniFormat);
  const QString book = book_of(catalogue_address);
  if (free_for(ledger, target.path, plain, book)) return target;
  target.kept_path = target.path;
  for (int number = 2; number <= kMaxNumberedNames; ++number) {
    const std::string numbered = name + "（" + std::to_string(number) + "）" + extension;
    target.path = directory + "/" + numbered;
    if (free_for(ledger, target.path, numbered, book)) return target;
  }
  target.path.clear();
  return target;
}

bool record_exported_book(const std::string& path, std::string_view catalogue_address) {
  const size_t slash = path.rfind('/');
  const std::string directory = slash == std::string::npos ? "." : path.substr(0, slash);
  const std::string file_name = slash == std::string::npos ? path : path.substr(slash + 1);
  QSettings ledger(ledger_path(directory), QSettings::IniFormat);
  ledger.setValue(ledger_key(file_name), book_of(catalogue_address));
  ledger.sync();
  return ledger.status() == QSettings::NoError;
}
