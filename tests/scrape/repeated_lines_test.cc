/*
 * Tests RepeatedLines, which learns the lines repeated across a sample of chapter places and then
 * cuts them from chapter text. The chapter helper builds text in which only the nav lines and the
 * site notice repeat, while the title, story and word count change with the number. The tests
 * check when learning completes the sample, that cut changes nothing before settling, and that
 * learning from many threads settles the same way.
 */
#include "scrape/repeated_lines.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace {

// A chapter as a page without a rule renders it: a bare title, nav, the
// story, an ad, a count that changes, nav again.
std::string chapter(int n) {
  const std::string story = "　　林舟在第" + std::to_string(n) + "个夜里推开了门。\r\n" +
                            "　　“嗯。”\r\n" + "　　风从河上吹过来，带着" + std::to_string(n) +
                            "分凉意。\r\n";
  return "第" + std::to_string(n) + "章\r\n上一章 目录 下一章 加入书签\r\n" + story +
         "　　请记住本书首发域名：book.mozhou.example \r\n本章字数：" +
         std::to_string(1000 + n * 37) + "\r\n上一章 目录 下一章 加入书签\r\n";
}

TEST(RepeatedLines, CutsWhatMostSampledChaptersRepeat) {
  RepeatedLines lines(4);
  for (size_t place = 0; place < 4; ++place) {
    // learn returns true only for the fourth distinct place, when the sample of four is full.
    EXPECT_EQ(lines.learn(place, chapter(static_cast<int>(place) + 1)), place == 3);
  }
  std::string text = chapter(9);
  ASSERT_TRUE(lines.cut(text));
  // Both nav lines and the notice are gone; the title and the word count, which differ per
  // chapter, stay.
  EXPECT_EQ(text,
            "第9章\r\n　　林舟在第9个夜里推开了门。\r\n　　“嗯。”\r\n"
            "　　风从河上吹过来，带着9分凉意。\r\n本章字数：1333\r\n");
  // Learned lines are stored once each, trimmed of leading full-width spaces and trailing spaces,
  // even though nav appears twice in every chapter.
  EXPECT_EQ(lines.lines(), (std::vector<std::string>{"上一章 目录 下一章 加入书签",
                                                     "请记住本书首发域名：book.mozhou.example"}));
}

TEST(RepeatedLines, HoldsBackTheFirstChaptersUntilSettled) {
  struct Case {
    const char* name;
    std::vector<size_t> places;  // learned, in this order
    bool settle;
    bool settled;
    bool cuts_nav;
  };
  // Places outside the sample, or repeated ones, do not fill it; filling it in any order settles
  // it without settle(), and settle() ends it early.
  const std::vector<Case> cases = {
      {"sample incomplete", {0, 2}, false, false, false},
      {"same place twice counts once", {1, 1, 1}, false, false, false},
      {"places past the sample", {5, 6, 7, 8}, false, false, false},
      {"short book settled early", {0, 1}, true, true, true},
      {"one chapter cuts nothing", {0}, true, true, false},
      {"out of order", {2, 0, 1}, false, true, true},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    RepeatedLines lines(3);
    for (const size_t place : test.places) lines.learn(place, chapter(static_cast<int>(place)));
    if (test.settle) lines.settle();
    EXPECT_EQ(lines.settled(), test.settled);
    std::string text = chapter(42);
    // cut reports whether the lines are settled, not whether it removed anything: the one-chapter
    // case returns true yet keeps the nav.
    EXPECT_EQ(lines.cut(text), test.settled);
    EXPECT_EQ(text.find("加入书签") == std::string::npos, test.cuts_nav);
    // The title is unique to chapter 42, so it must survive every case.
    EXPECT_NE(text.find("第42章"), std::string::npos);
  }
}

TEST(RepeatedLines, LearnsFromManyThreadsAlike) {
  RepeatedLines lines(8);
  std::vector<std::thread> workers;
  // Sixteen threads teach places 0 to 7 twice each; duplicates count once, so the sample of eight
  // is complete.
  for (size_t place = 0; place < 16; ++place) {
    workers.emplace_back(
        [&lines, place] { lines.learn(place % 8, chapter(static_cast<int>(place))); });
  }
  for (std::thread& worker : workers) worker.join();
  ASSERT_TRUE(lines.settled());
  EXPECT_EQ(lines.lines().size(), 2u);
}

}  // namespace
