/*
 * Decides a cover's image type from its leading bytes and maps each accepted type to its media
 * type and file extension. An empty body or one over kMaxCoverBytes is refused before any
 * signature is looked at, and every refusal carries a user-facing reason.
 */
#include "export/book_cover.h"

namespace {

bool looks_like_markup(std::string_view bytes) {
  constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
  // The UTF-8 byte-order mark is skipped so that an HTML page starting with one still counts as
  // markup.
  if (bytes.starts_with(kByteOrderMark)) bytes.remove_prefix(kByteOrderMark.size());
  const size_t first = bytes.find_first_not_of(" \t\r\n");
  // Only white space may come before "<". A body made only of white space is not taken for markup.
  return first != std::string_view::npos && bytes[first] == '<';
}

}  // namespace

CoverCheck sniff_cover(std::string_view bytes) {
  if (bytes.empty()) return {CoverType::kNone, "封面是空的"};
  // The size is checked before the signatures, so even a real JPEG over the limit is refused.
  if (bytes.size() > kMaxCoverBytes) return {CoverType::kNone, "封面大于5 MiB"};
  if (bytes.starts_with("\xFF\xD8\xFF")) return {CoverType::kJpeg, {}};
  if (bytes.starts_with("\x89PNG\r\n\x1A\n")) return {CoverType::kPng, {}};
  if (bytes.starts_with("GIF87a") || bytes.starts_with("GIF89a")) return {CoverType::kGif, {}};
  // Requiring 12 bytes makes the compared form type a full four bytes. A 10-byte "RIFF....WE"
  // would otherwise compare only two.
  if (bytes.size() >= 12 && bytes.starts_with("RIFF") && bytes.substr(8, 4) == "WEBP") {
    return {CoverType::kWebp, {}};
  }
  // Markup is tested only after every image signature has failed.
  if (looks_like_markup(bytes)) return {CoverType::kNone, "封面地址给出的是网页，不是图片"};
  return {CoverType::kNone, "封面不是JPEG、PNG、GIF或WebP图片"};
}

std::string_view cover_media_type(CoverType type) {
  switch (type) {
    case CoverType::kJpeg:
      return "image/jpeg";
    case CoverType::kPng:
      return "image/png";
    case CoverType::kGif:
      return "image/gif";
    case CoverType::kWebp:
      return "image/webp";
    case CoverType::kNone:
      break;
  }
  // kNone, or any value outside the enum, leaves the switch and gives an empty view.
  return {};
}

std::string_view cover_extension(CoverType type) {
  switch (type) {
    case CoverType::kJpeg:
      return "jpg";
    case CoverType::kPng:
      return "png";
    case CoverType::kGif:
      return "gif";
    case CoverType::kWebp:
      return "webp";
    case CoverType::kNone:
      break;
  }
  // Same fallback as cover_media_type: anything not matched by the switch gives an empty
  // extension.
  return {};
}
