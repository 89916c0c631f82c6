/*
 * Tests BookStore, the SQLite file that holds matched books and their chapters, through open,
 * write, held_chapters and list_books, and looks at the file from outside with RawDb. A write
 * takes a batch of records: a matched book's title and time, the catalogue's chapter listing, or a
 * chapter's text and outcome. The tests cover byte-exact round trips, the rule that an empty
 * chapter never replaces one that arrived, counts that follow the latest listing, migration from
 * each older schema version, and how open reports and handles faults.
 */
#include "store/book_store.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "store/store_schema.h"
#include "store_test_util.h"

namespace {

using namespace std::chrono_literals;

// Expects no fault at all; the fault tests call BookStore::open directly instead.
std::unique_ptr<BookStore> open_store(const std::string& path) {
  StoreStatus status;
  auto store = BookStore::open(path, &status);
  EXPECT_EQ(status.fault, StoreFault::kNone) << status.reason;
  return store;
}

void write(BookStore& store, const std::vector<StoreRecord>& records) {
  StoreStatus status;
  ASSERT_TRUE(store.write(records, &status)) << status.reason;
}

TEST(BookStore, RoundTripKeepsEveryByte) {
  TempDir dir;
  // The nested directories do not exist yet, so open must create them.
  const std::string path = dir.file("deep/er/library.sqlite3");
  const std::string gbk_title = "\xd0\xa1\xcb\xb5";  // two GBK characters
  // Nine bytes with a zero inside, which a NUL-terminated copy would cut short.
  const std::string with_zero("one\0two\r\n", 9);
  {
    auto store = open_store(path);
    ASSERT_NE(store, nullptr);
    // The matched address carries a "#Catalog" suffix, yet the book is later listed under kBook
    // alone.
    write(*store, {BookMatched{std::string(kBook) + "#Catalog", gbk_title, 1700000100},
                   ChaptersListed{kBook, {"a", "b", "c"}}, arrived("a", with_zero),
                   arrived("b", "\xb5\xda\xd2\xbb\r\n"), arrived("c", "\r\n", 4)});
  }
  // Reopening after the first store is destroyed shows the data reached the file.
  auto store = open_store(path);
  StoreStatus status;
  const auto held = store->held_chapters(kBook, &status);
  EXPECT_EQ(held, (std::unordered_map<std::string, std::string>{{"a", with_zero},
                                                                {"b", "\xb5\xda\xd2\xbb\r\n"}}));
  const std::vector<StoredBook> books = store->list_books(&status);
  ASSERT_EQ(books.size(), 1u);
  EXPECT_EQ(books[0].address, kBook);
  EXPECT_EQ(books[0].title, gbk_title);
  EXPECT_EQ(books[0].chapters_held, 2);
  EXPECT_EQ(books[0].chapters_empty, 1);
  EXPECT_EQ(books[0].last_update, 1700000100);
}

TEST(BookStore, EmptyChapterNeverReplacesOneThatArrived) {
  struct Case {
    const char* name;
    ChapterArrived first;
    ChapterArrived second;
    const char* held;  // nullptr: none
  };
  // Only a whole chapter replaces held text: empty outcomes leave what was there, and two empty
  // ones leave nothing held.
  const Case cases[] = {
      {"whole then whole", arrived("a", "old"), arrived("a", "new"), "new"},
      {"whole then empty", arrived("a", "old"), arrived("a", "\r\n", 2), "old"},
      {"empty then whole", arrived("a", "\r\n", 2), arrived("a", "new"), "new"},
      {"empty then empty", arrived("a", "\r\n", 2), arrived("a", "\r\n", 3), nullptr},
  };
  for (const Case& c : cases) {
    TempDir dir;
    auto store = open_store(dir.file("library.sqlite3"));
    write(*store, {c.first});
    write(*store, {c.second});
    StoreStatus status;
    const auto held = store->held_chapters(kBook, &status);
    if (c.held == nullptr) {
      EXPECT_TRUE(held.empty()) << c.name;
    } else {
      EXPECT_EQ(held.at("a"), c.held) << c.name;
    }
  }
}

TEST(BookStore, CountsFollowTheCataloguesLatestListing) {
  TempDir dir;
  auto store = open_store(dir.file("library.sqlite3"));
  write(*store, {ChaptersListed{kBook, {"a", "b", "c"}}, arrived("a", "1"), arrived("b", "2"),
                 arrived("c", "3")});
  // The new listing drops a and adds d: b and c count as held, d (listed but without text) counts
  // as empty, and a no longer counts.
  write(*store, {ChaptersListed{kBook, {"b", "c", "d"}}});
  StoreStatus status;
  const std::vector<StoredBook> books = store->list_books(&status);
  ASSERT_EQ(books.size(), 1u);
  EXPECT_EQ(books[0].chapters_held, 2);
  EXPECT_EQ(books[0].chapters_empty, 1);
}

TEST(BookStoreSchema, NewFileGetsTheCurrentLayoutAndOlderOnesAreMigrated) {
  // Builds a file at each older version by running the schema steps up to it, then lets open
  // migrate it.
  for (int version = 0; version < current_schema_version(); ++version) {
    TempDir dir;
    const std::string path = dir.file("library.sqlite3");
    {
      RawDb raw(path);
      for (const SchemaStep& step : schema_steps()) {
        if (step.version <= version) {
          ASSERT_EQ(raw.exec(step.sql), SQLITE_OK);
        }
      }
      raw.exec("PRAGMA user_version = " + std::to_string(version));
      // For version 1 and later, a book and one chapter are inserted as raw blobs to check that
      // migration keeps them readable through held_chapters(kBook).
      if (version >= 1) {
        raw.exec("INSERT INTO books(id, address, title) VALUES(1, x'" +
                 std::string("687474703a2f2f626f6f6b2e746573742f696e666f2f37") + "', x'41')");
        raw.exec(
            "INSERT INTO chapters(book, position, address, text, outcome) "
            "VALUES(1, 0, x'61', x'4142', 0)");
      }
    }
    auto store = open_store(path);
    ASSERT_NE(store, nullptr) << "from version " << version;
    EXPECT_EQ(RawDb(path).number("PRAGMA user_version"), current_schema_version());
    StoreStatus status;
    const auto held = store->held_chapters(kBook, &status);
    if (version >= 1) {
      EXPECT_EQ(held.at("a"), "AB") << "from version " << version;
    }
    // A write after migration must succeed, so the migrated layout accepts new chapters.
    write(*store, {arrived("b", "new")});
  }
}

TEST(BookStoreOpen, FaultsAreReportedAndDamageIsSetAside) {
  using Prepare = std::function<std::shared_ptr<void>(const TempDir&, const std::string& path)>;
  struct Case {
    const char* name;
    Prepare prepare;  // what it returns stays alive while the store opens
    StoreFault fault;
    bool store_returned;
  };
  const std::string garbage(4096, 'x');
  const Case cases[] = {
      {"garbage in place of a store",
       [&](const TempDir&, const std::string& path) {
         write_file(path, garbage);
         return nullptr;
       },
       StoreFault::kCorrupt, true},
      {"written by a later version",
       [](const TempDir&, const std::string& path) {
         RawDb(path).exec("PRAGMA user_version = 99");
         return nullptr;
       },
       StoreFault::kNewerSchema, false},
      {"another program holds the write lock",
       [](const TempDir&, const std::string& path) -> std::shared_ptr<void> {
         // The store opens the file once first, so the lock is taken on a file the store has
         // already set up.
         open_store(path);
         auto raw = std::make_shared<RawDb>(path);
         EXPECT_EQ(raw->exec("BEGIN IMMEDIATE"), SQLITE_OK);
         return raw;
       },
       StoreFault::kLocked, false},
      {"another program locks a file not yet in WAL mode",
       [](const TempDir&, const std::string& path) -> std::shared_ptr<void> {
         // This file is never opened by the store, so the lock is taken before it is in WAL mode.
         auto raw = std::make_shared<RawDb>(path);
         EXPECT_EQ(raw->exec("BEGIN EXCLUSIVE; CREATE TABLE other(x)"), SQLITE_OK);
         return raw;
       },
       StoreFault::kLocked, false},
      {"a directory in the way",
       [](const TempDir&, const std::string& path) {
         std::filesystem::create_directory(path);
         return nullptr;
       },
       StoreFault::kCannotOpen, false},
  };
  for (const Case& c : cases) {
    TempDir dir;
    const std::string path = dir.file("library.sqlite3");
    auto keep = c.prepare(dir, path);
    StoreStatus status;
    // A 50 ms busy timeout keeps the locked cases short.
    auto store = BookStore::open(path, &status, 50ms);
    EXPECT_EQ(status.fault, c.fault) << c.name << ": " << status.reason;
    EXPECT_FALSE(status.reason.empty()) << c.name;
    // Only the corrupt case still returns a store; every other fault returns nullptr.
    EXPECT_EQ(store != nullptr, c.store_returned) << c.name;
  }

  TempDir dir;
  const std::string path = dir.file("library.sqlite3");
  write_file(path, garbage);
  StoreStatus status;
  auto store = BookStore::open(path, &status);
  ASSERT_NE(store, nullptr);
  std::vector<std::string> aside;
  // The garbage must be set aside as exactly one file starting with "library.sqlite3.corrupt-",
  // holding the old bytes and named in the reason.
  for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
    if (entry.path().filename().string().starts_with("library.sqlite3.corrupt-")) {
      aside.push_back(entry.path().string());
    }
  }
  ASSERT_EQ(aside.size(), 1u);
  EXPECT_TRUE(read_file(aside[0]) == garbage);
  EXPECT_NE(status.reason.find(aside[0]), std::string::npos) << status.reason;
  // The fresh store opened in its place accepts writes.
  write(*store, {arrived("a", "fresh")});
}

TEST(BookStoreOpen, NewerLayoutIsLeftUntouched) {
  TempDir dir;
  const std::string path = dir.file("library.sqlite3");
  RawDb(path).exec("CREATE TABLE future(x); PRAGMA user_version = 99");
  const std::string before = read_file(path);
  StoreStatus status;
  // open refuses a newer layout without changing a byte and creates no -wal file beside it.
  EXPECT_EQ(BookStore::open(path, &status), nullptr);
  EXPECT_TRUE(read_file(path) == before);
  EXPECT_FALSE(std::filesystem::exists(path + "-wal"));
}

}  // namespace
