/*
 * Tests for PackedTexts, which writes texts into caller-held spans and reads them back through
 * view(). The first test rewrites one span and checks when its bytes stay put; the second fills
 * thousands of spans across blocks, grows every other one, checks each text, then clears the store
 * and stores again.
 */
#include "window/packed_texts.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(PackedTexts, ARewriteThatFitsStaysInPlaceAndALongerOneMoves) {
  PackedTexts texts;
  PackedTexts::Span span;
  EXPECT_EQ(span.view(), "");
  struct Case {
    const char* text;
    bool same_place;
  };
  // The first store always moves the empty span. The test then expects the span to keep the room
  // of "chapter one" (11 bytes), so "one" (3), "" (0) and "chapter two" (11) reuse it, while
  // "chapter three" (13) moves.
  const Case cases[] = {{"chapter one", false},
                        {"one", true},
                        {"", true},
                        {"chapter two", true},
                        {"chapter three", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const char* before = span.data;
    texts.store(c.text, &span);
    EXPECT_EQ(span.view(), c.text);
    // The span's data pointer before and after the store shows whether the text stayed in place.
    EXPECT_EQ(span.data == before, c.same_place);
  }
}

// Thousands of rows across many blocks, one of them longer than a block:
// no text overwrites another.
TEST(PackedTexts, TextsAcrossBlocksKeepTheirOwnBytes) {
  PackedTexts texts;
  std::vector<PackedTexts::Span> spans(3000);
  std::vector<std::string> expected(spans.size());
  for (size_t i = 0; i < spans.size(); ++i) {
    expected[i] = std::string(200 + i % 150, static_cast<char>('a' + i % 26)) + std::to_string(i);
    if (i == 1234) expected[i] = std::string(PackedTexts::kBlockBytes + 10, 'L');
    texts.store(expected[i], &spans[i]);
  }
  for (size_t i = 0; i < spans.size(); i += 2) {
    expected[i] += "+longer";
    texts.store(expected[i], &spans[i]);
  }
  for (size_t i = 0; i < spans.size(); ++i) ASSERT_EQ(spans[i].view(), expected[i]) << "row " << i;
  EXPECT_GT(texts.held_bytes(), PackedTexts::kBlockBytes);

  texts.clear();
  EXPECT_EQ(texts.held_bytes(), 0u);
  PackedTexts::Span fresh;
  texts.store("again", &fresh);
  EXPECT_EQ(fresh.view(), "again");
}

}  // namespace
