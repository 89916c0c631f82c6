// BookStore keeps the books the program has collected in one SQLite file: per
// book its catalogue address, title and when it was last matched; per chapter
// its place in the catalogue, its address, its cleaned text (the GBK bytes a
// row of the chapter list holds), optionally the page's UTF-8 text before
// that conversion, when it was fetched and how the fetch went. The file runs
// in WAL mode, so a reader on another connection sees every committed batch
// while the writer goes on, and a process killed at any moment leaves the last
// committed state.
//
// The store writer (store_writer.h) is the only writer in a program; the
// update path and the list read through connections of their own. A
// BookStore is one connection and belongs to one thread at a time.
#ifndef NOVEL_STORE_BOOK_STORE_H_
#define NOVEL_STORE_BOOK_STORE_H_

#include <chrono>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <variant>
#include <vector>

#include "store/sqlite_db.h"

// Why the store is (partly) out of use; the collection goes on either way.
enum class StoreFault {
  kNone,
  kCannotOpen,   // no directory, no permission, not a file SQLite can open
  kLocked,       // another program held the file past the busy time-out
  kCorrupt,      // damaged: the file was set aside and a new one started
  kNewerSchema,  // written by a later version of the program: left untouched
  kDiskFull,     // a batch did not fit on the disk and was dropped
  kWriteFailed,  // a batch failed for another reason and was dropped
};

struct StoreStatus {
  StoreFault fault = StoreFault::kNone;
  std::string reason;  // UTF-8, for the user; empty without a fault
};

// How long a call waits for another program's lock on the file.
inline constexpr std::chrono::milliseconds kStoreBusyTimeout{3000};

// The outcome of a chapter whose text arrived; any other value says why it
// came back empty.
inline constexpr int kChapterWhole = 0;

// A Match found the book. Times are seconds since the Unix epoch.
struct BookMatched {
  std::string book;   // the catalogue address
  std::string title;  // GBK
  int64_t time = 0;
};
// A collection listed the book's chapter addresses in catalogue order.
struct ChaptersListed {
  std::string book;
  std::vector<std::string> addresses;
};
// A chapter's job finished. An empty `text_before_conversion` stores none.
struct ChapterArrived {
  std::string book;
  int position = 0;  // from 0, in the catalogue's order
  std::string address;
  std::string text;  // GBK, as the row holds it
  std::string text_before_conversion;  // UTF-8, when the GBK text lost characters of it
  int outcome = kChapterWhole;
  int64_t time = 0;
};
using StoreRecord = std::variant<BookMatched, ChaptersListed, ChapterArrived>;

// One line of the list of stored books.
struct StoredBook {
  std::string address;
  std::string title;        // GBK
  int chapters_held = 0;    // listed by the catalogue, text arrived
  int chapters_empty = 0;   // listed by the catalogue, no text (yet)
  int64_t last_update = 0;  // the latest match or fetch, seconds since the epoch
};

// The book a catalogue address names: the address without its fragment,
// which only scrolls the page.
std::string book_key(std::string_view catalogue_address);

class BookStore {
 public:
  // Opens or creates the store at `path`, creating its directory, and brings
  // its layout up to date. Null when it cannot be used, with `*status` saying
  // why. A damaged file is renamed to `path` + ".corrupt-<time>" (with its
  // -wal and -shm files) and a new store is opened in its place; `*status`
  // then reports kCorrupt beside the store that is returned.
  static std::unique_ptr<BookStore> open(
      const std::string& path, StoreStatus* status,
      std::chrono::milliseconds busy_timeout = kStoreBusyTimeout);

  // Writes `records` in order, in one transaction: all of them or, on
  // failure, none. A chapter that came back empty never replaces a text that
  // had arrived before.
  bool write(std::span<const StoreRecord> records, StoreStatus* status);

  // The texts of the book's chapters that arrived, by chapter address; with
  // `texts_before_conversion`, also the stored text_before_conversion of the
  // chapters that have one.
  std::unordered_map<std::string, std::string> held_chapters(
      std::string_view book, StoreStatus* status,
      std::unordered_map<std::string, std::string>* texts_before_conversion = nullptr);
  // Every stored book, the latest updated first.
  std::vector<StoredBook> list_books(StoreStatus* status);

  const std::string& path() const { return path_; }

 private:
  BookStore(std::string path, Database db) : path_(std::move(path)), db_(std::move(db)) {}
  int write_one(const StoreRecord& record);
  int list_chapters(int64_t id, const ChaptersListed& listed);
  int book_id(const std::string& book, int64_t* id);
  StoreStatus fault_of(int code, std::string_view doing);

  const std::string path_;
  Database db_;
  Statement insert_book_;
  Statement match_book_;
  Statement chapter_positions_;
  Statement set_position_;
  Statement list_chapter_;
  Statement arrive_chapter_;
  // Books whose row exists, by address; emptied when a transaction fails.
  std::unordered_map<std::string, int64_t> book_ids_;
};

#endif  // NOVEL_STORE_BOOK_STORE_H_
