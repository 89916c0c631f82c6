/*
 * Checks that sniff_cover picks a CoverType from the bytes alone, and gives a reason exactly when
 * it finds no image. It also checks the media type and file extension looked up for a type.
 */
#include "export/book_cover.h"

#include <gtest/gtest.h>

#include "export/epub_reader.h"

namespace {

TEST(SniffCover, ByTheBytesAlone) {
  struct Case {
    const char* name;
    std::string bytes;
    CoverType type;
  };
  // A RIFF header needs the WEBP tag to count. An HTML page is rejected even behind a BOM. Padding
  // a PNG to exactly kMaxCoverBytes is accepted, while one byte more is rejected, so the cap
  // includes its own size.
  const Case cases[] = {
      {"PNG", tiny_png(), CoverType::kPng},
      {"JPEG", "\xFF\xD8\xFF\xE0" + std::string(100, '\0'), CoverType::kJpeg},
      {"GIF", "GIF89a\x01\x00\x01\x00", CoverType::kGif},
      {"WebP", std::string("RIFF\x24\0\0\0WEBPVP8 ", 16), CoverType::kWebp},
      {"RIFF that is no WebP", std::string("RIFF\x24\0\0\0WAVEfmt ", 16), CoverType::kNone},
      {"HTML error page", "\xEF\xBB\xBF\r\n  <html><body>404</body></html>", CoverType::kNone},
      {"empty", "", CoverType::kNone},
      {"PNG over the cap", tiny_png() + std::string(kMaxCoverBytes, '\0'), CoverType::kNone},
      {"PNG at the cap", tiny_png() + std::string(kMaxCoverBytes - tiny_png().size(), '\0'),
       CoverType::kPng},
      {"text", "not an image", CoverType::kNone},
  };
  for (const Case& c : cases) {
    const CoverCheck check = sniff_cover(c.bytes);
    EXPECT_EQ(check.type, c.type) << c.name;
    EXPECT_EQ(check.reason.empty(), c.type != CoverType::kNone) << c.name;
  }
  EXPECT_EQ(cover_media_type(CoverType::kWebp), "image/webp");
  EXPECT_EQ(cover_extension(CoverType::kJpeg), "jpg");
}

}  // namespace
