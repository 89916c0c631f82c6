/*
 * Checks how a heading's text is judged to name a volume, and how group_volumes turns a flat
 * catalogue of headings and chapters into volumes, each with a trimmed name, the index of its
 * first chapter and a chapter count; volume_of maps a chapter index back to its volume, or to
 * nullptr.
 */
#include "export/book_volumes.h"

#include <gtest/gtest.h>

namespace {

// Chinese, ASCII and full-width numerals between 第 and 卷 all pass, while a heading that also names
// a 章 or 回 counts as a chapter, not a volume.
TEST(VolumeHeadingText, TellsVolumesFromChapters) {
  struct Case {
    const char* text;
    bool heading;
  };
  const Case cases[] = {
      {"第一卷 潜龙在渊", true},
      {"　第12卷：归来 ", true},
      {"第１２０卷", true},
      {"第三卷 第1章 出发", false},
      {"第三卷第十二回 夜宴", false},
      {"第1章 卷起千堆雪", false},
      {"卷一 潜龙", false},
      {"第卷", false},
      {"作品相关", false},
  };
  for (const Case& c : cases) EXPECT_EQ(is_volume_heading_text(c.text), c.heading) << c.text;
}

TEST(GroupVolumes, ChaptersUnderTheHeadingsBeforeThem) {
  using Kind = CatalogueEntry::Kind;
  const auto heading = [](const char* text) { return CatalogueEntry{Kind::kHeading, text}; };
  const auto chapter = [](const char* text) { return CatalogueEntry{Kind::kChapter, text}; };
  const std::vector<CatalogueEntry> entries = {
      heading("《书》最新章节"), chapter("第9章"), chapter("第8章"),
      heading("第一卷 起 "),     chapter("第1章"), chapter("第2章"),
      heading("第二卷 空"),      heading("  "),    chapter("第3章"),
      heading("第三卷 转"),      chapter("第4章"), heading("《书》最新更新"),
      chapter("第5章"),          heading("尾卷"),
  };
  const BookVolumes volumes = group_volumes(entries);
  // Chapter indices count chapter entries only, so 第一卷 起 starts at 2 after the two latest-chapter
  // links. 第二卷 空 is dropped because the blank heading after it takes chapter 4, and the 最新更新
  // heading ends 第三卷 转 after one chapter, leaving 4 and 6 outside every volume.
  ASSERT_EQ(volumes.size(), 2u);
  EXPECT_EQ(volumes[0].name, "第一卷 起");
  EXPECT_EQ(volumes[0].first_chapter, 2u);
  EXPECT_EQ(volumes[0].chapter_count, 2u);
  EXPECT_EQ(volumes[1].name, "第三卷 转");
  EXPECT_EQ(volumes[1].first_chapter, 5u);
  EXPECT_EQ(volumes[1].chapter_count, 1u);

  const struct {
    size_t chapter;
    const BookVolume* volume;
  } lookups[] = {{0, nullptr}, {2, &volumes[0]}, {3, &volumes[0]},
                 {4, nullptr}, {5, &volumes[1]}, {6, nullptr}};
  for (const auto& lookup : lookups) {
    EXPECT_EQ(volume_of(volumes, lookup.chapter), lookup.volume) << lookup.chapter;
  }
  // A volume heading with no chapter after it makes no volume.
  EXPECT_TRUE(group_volumes({chapter("第1章"), heading("第一卷")}).empty());
}

}  // namespace
