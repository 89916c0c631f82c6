/*
 * Checks that a generated book's output is deterministic and well formed, and that a fault plan
 * picks chapters reproducibly. Catalogue links are found in two passes, as the window's default
 * patterns do. First a match pattern cuts each link out of the page. The cut pieces are then
 * joined, and a filter pattern pulls the chapter addresses from the joined text. Two books built
 * with the same second argument are compared to show that adding chapters leaves the earlier
 * chapters' paths, texts and pages unchanged.
 */
#include "demo_site/book_pages.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <regex>

#include "demo_site/fault_plan.h"

namespace {

// The window's default patterns with the chapter host swapped for the demo's address.
constexpr char kHost[] = "127.0.0.1:8080";
// The lazy group stops at the first "//" after "/chapter/", so each match runs from the anchor's
// opening into the link's next attribute rather than to the end of the line.
const std::regex kMatchPattern(R"(<a href="//127.0.0.1:8080/chapter/(.*?)//)", std::regex::icase);
const std::regex kFilterPattern(R"(127.0.0.1:8080/chapter/[0-9a-zA-Z_-]+/[0-9a-zA-Z_-]+)",
                                std::regex::icase);

// Collects every non-overlapping match in order; the result is empty when nothing matches.
std::vector<std::string> all_matches(const std::string& subject, const std::regex& pattern) {
  std::vector<std::string> found;
  for (auto it = std::sregex_iterator(subject.begin(), subject.end(), pattern);
       it != std::sregex_iterator(); ++it) {
    found.push_back(it->str());
  }
  return found;
}

TEST(GeneratedBook, DefaultPatternsFindEveryChapterInOrder) {
  const GeneratedBook book(120, 7);
  const std::string page = book.catalogue_page(kHost);
  EXPECT_NE(page.find("<title>" + book.title() + "</title>"), std::string::npos);

  // Exactly 120 matches means each chapter's anchor matches once and nothing else on the page
  // does.
  const std::vector<std::string> links = all_matches(page, kMatchPattern);
  ASSERT_EQ(links.size(), 120u);
  std::string joined;
  for (const std::string& link : links) {
    EXPECT_TRUE(link.ends_with("data-cid=\"//")) << link;  // the lazy match ends inside the link
    joined += link;
  }
  // The filter, run over the joined pieces, must give back one host-qualified path per chapter in
  // catalogue order; for example, entry 0 is kHost followed by chapter_path(1).
  const std::vector<std::string> addresses = all_matches(joined, kFilterPattern);
  ASSERT_EQ(addresses.size(), 120u);
  for (int chapter = 1; chapter <= 120; ++chapter) {
    EXPECT_EQ(addresses[chapter - 1], std::string(kHost) + book.chapter_path(chapter));
    // The catalogue names each chapter as its page does.
    EXPECT_NE(page.find(">" + book.chapter_text(chapter).title + "</a>"), std::string::npos);
  }
}

TEST(GeneratedBook, PathsNameTheirChapterAndNothingElse) {
  const GeneratedBook book(50, 3);
  for (int chapter = 1; chapter <= 50; ++chapter) {
    EXPECT_EQ(book.chapter_from_path(book.chapter_path(chapter)), chapter);
  }
  const GeneratedBook longer(51, 3);
  // This path comes from a longer book, and the 50-chapter book lacks that chapter. It must still
  // give 0, so the parse checks the book's own chapters and not only the path's form.
  const std::string beyond = longer.chapter_path(51);
  for (const std::string& path :
       {beyond, std::string("/chapter/1012919215/"), std::string("/chapter/1012919215/12x"),
        std::string("/info/1"), book.chapter_path(1) + "0", std::string("/chapter/99/52000016")}) {
    EXPECT_EQ(book.chapter_from_path(path), 0) << path;
  }
}

TEST(GeneratedBook, ChapterPageWrapsTheTextInSiteMarkers) {
  const GeneratedBook book(300, 11);
  for (int chapter = 1; chapter <= 300; ++chapter) {
    const ChapterText text = book.chapter_text(chapter);
    for (const std::string& paragraph : text.paragraphs) {
      // No paragraph may hold a marker, so the ordered search below cannot match a marker inside
      // the text.
      for (const char* marker : {"墨舟女生网", "可以在个人中心书架里查看", "举报", "指南"}) {
        ASSERT_EQ(paragraph.find(marker), std::string::npos) << chapter << ": " << marker;
      }
    }
  }
  for (const int chapter : {1, 150, 300}) {
    const std::string page = book.chapter_page(chapter);
    const ChapterText text = book.chapter_text(chapter);
    EXPECT_GE(page.size(), 25u * 1024) << chapter;
    EXPECT_LE(page.size(), 40u * 1024) << chapter;
    // Each piece is searched from the end of the previous one, so the loop asserts that the pieces
    // appear in this order after <body>.
    size_t at = page.find("<body>");
    for (const std::string& piece :
         {std::string("墨舟女生网"), std::string("可以在个人中心书架里查看"), text.title,
          text.paragraphs.front(), text.paragraphs.back(), std::string("举报"),
          std::string("指南")}) {
      const size_t next = page.find(piece, at);
      ASSERT_NE(next, std::string::npos) << chapter << ": " << piece;
      at = next + piece.size();
    }
  }
}

TEST(FaultPlan, PicksExactlyTheFractionReproducibly) {
  const std::vector<ChapterFault> both = {ChapterFault::kServerError,
                                          ChapterFault::kConnectionReset};
  const FaultPlan plan(300, 0.1, 5, both);
  const std::vector<int> faulty = plan.faulty_chapters();
  // A fraction of 0.1 over 300 chapters gives exactly 30 faulty chapters. The same arguments
  // repeat the list, and changing the last numeric argument from 5 to 6 changes it.
  EXPECT_EQ(faulty.size(), 30u);
  EXPECT_EQ(FaultPlan(300, 0.1, 5, both).faulty_chapters(), faulty);
  EXPECT_NE(FaultPlan(300, 0.1, 6, both).faulty_chapters(), faulty);
  int resets = 0;
  for (const int chapter : faulty) {
    resets += plan.fault_for(chapter) == ChapterFault::kConnectionReset;
  }
  // Between 1 and 29 resets shows that both listed fault kinds are handed out.
  EXPECT_GT(resets, 0);
  EXPECT_LT(resets, 30);

  EXPECT_TRUE(FaultPlan(300, 0, 5, both).faulty_chapters().empty());
  EXPECT_EQ(FaultPlan(300, 1, 5, both).faulty_chapters().size(), 300u);
  // With no fault kinds given, a chapter chosen under both kinds is still faulty and gets
  // kServerError. Chapters 0 and 301 lie outside the book and get kNone.
  EXPECT_EQ(FaultPlan(300, 0.1, 5, {}).fault_for(faulty.front()), ChapterFault::kServerError);
  EXPECT_EQ(plan.fault_for(0), ChapterFault::kNone);
  EXPECT_EQ(plan.fault_for(301), ChapterFault::kNone);
}

TEST(GeneratedBook, GrowingBookKeepsItsFirstChaptersAndTheirOrder) {
  const GeneratedBook before(100, 7);
  const GeneratedBook after(120, 7);
  EXPECT_EQ(after.title(), before.title());
  for (int chapter = 1; chapter <= 100; ++chapter) {
    ASSERT_EQ(after.chapter_path(chapter), before.chapter_path(chapter)) << chapter;
    ASSERT_EQ(after.chapter_text(chapter).paragraphs, before.chapter_text(chapter).paragraphs);
    // Only the last chapter's page changes: its link to the next chapter.
    if (chapter < 100) {
      ASSERT_EQ(after.chapter_page(chapter), before.chapter_page(chapter));
    }
  }
  const std::vector<std::string> old_links =
      all_matches(before.catalogue_page(kHost), kMatchPattern);
  const std::vector<std::string> new_links =
      all_matches(after.catalogue_page(kHost), kMatchPattern);
  ASSERT_EQ(new_links.size(), 120u);
  // The 100 old links must equal the first 100 new ones, so new chapters are only appended.
  EXPECT_TRUE(std::equal(old_links.begin(), old_links.end(), new_links.begin()));
}

}  // namespace
