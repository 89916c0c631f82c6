#include "app/store_hooks.h"

#include <gtest/gtest.h>

#include "test_util.h"
#include "text/conversions.h"

namespace {

// A chapter whose GBK text lost characters keeps its UTF-8 text through the
// store: an update takes both back, so a later UTF-8 or EPUB export of it is
// still whole. A chapter GBK holds whole comes back without one.
TEST(StoreHooks, ChaptersComeBackWithTheTextsTheirRowsHeld) {
  TempDir folder("store-hooks");
  StoreStatus status;
  std::unique_ptr<BookStore> store = BookStore::open(folder.file("library.sqlite3"), &status);
  ASSERT_NE(store, nullptr) << status.reason;

  ControlModel controls;
  AppState state;
  controls.set_edit_text(EditBox::kCatalogueAddress, "http://a/book/");
  state.ChapterUrlList = {"http://a/1", "http://a/2"};
  StoreHooks hooks(std::move(store), state, controls, {});
  hooks.collect_started(2);
  const std::string lossy_unicode = "甲😀\r\n";
  const std::string whole = utf8_to_ansi("乙\r\n");
  controls.insert_row(ListView::kContentList, 0, "1");
  controls.insert_row(ListView::kContentList, 1, "2");
  controls.set_chapter_text(0, utf8_to_ansi(lossy_unicode), lossy_unicode);
  controls.set_chapter_text(1, whole, "");
  hooks.chapter_finished(0, false);
  hooks.chapter_finished(1, false);

  const HeldChapterText held = hooks.held_chapters();
  std::string text, unicode;
  ASSERT_TRUE(held(1, "http://a/1", &text, &unicode));
  EXPECT_EQ(text, utf8_to_ansi(lossy_unicode));
  EXPECT_EQ(unicode, lossy_unicode);
  text.clear();
  unicode.clear();
  ASSERT_TRUE(held(2, "http://a/2", &text, &unicode));
  EXPECT_EQ(text, whole);
  EXPECT_EQ(unicode, "");
  hooks.close();
}

}  // namespace
