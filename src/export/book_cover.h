// A book's cover image, told by its first bytes, never by its address or the
// type its server claims: a cover address often answers with an HTML error
// page, an empty body or something far too large for a book. Only what
// every EPUB reader shows is accepted: JPEG, PNG, GIF and WebP, up to
// kMaxCoverBytes.
//
// Used by whoever fetches the cover and by the EPUB writer. Pure functions;
// safe from any thread.
#ifndef NOVEL_EXPORT_BOOK_COVER_H_
#define NOVEL_EXPORT_BOOK_COVER_H_

#include <cstddef>
#include <string>
#include <string_view>

inline constexpr size_t kMaxCoverBytes = 5 * 1024 * 1024;

enum class CoverType { kNone, kJpeg, kPng, kGif, kWebp };

struct CoverCheck {
  CoverType type = CoverType::kNone;
  std::string reason;  // UTF-8, for the export's message; empty when accepted
};

// The image type of `bytes`, or kNone with the reason it was refused.
CoverCheck sniff_cover(std::string_view bytes);

// "image/jpeg" and so on; empty for kNone.
std::string_view cover_media_type(CoverType type);
// "jpg", "png", "gif", "webp"; empty for kNone.
std::string_view cover_extension(CoverType type);

#endif  // NOVEL_EXPORT_BOOK_COVER_H_
