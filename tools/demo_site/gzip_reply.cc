/*
 * Decides from an Accept-Encoding header whether a client takes gzip, and compresses a reply's
 * body in place with zlib. accepts_gzip() walks the comma-separated items, and the first gzip,
 * x-gzip or * item decides by its q weight. gzip_reply() leaves empty or padded bodies alone, and
 * also any body that fails to compress. It adds Content-Encoding only on success.
 */
#include "demo_site/gzip_reply.h"

#include <zlib.h>

#include <cstdlib>
#include <string>

namespace {

std::string_view trim(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

std::string lower(std::string_view text) {
  std::string out(text);
  // Only ASCII A-Z change, so UTF-8 bytes pass through unchanged and the length stays the same.
  for (char& c : out) c = (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c;
  return out;
}

// False only for a weight that reads as zero ("q=0", "q=0.000").
bool weight_above_zero(std::string_view parameters) {
  // lower() keeps the length, so an offset found in the copy also holds in parameters.
  const size_t q = lower(parameters).find("q=");
  if (q == std::string_view::npos) return true;
  const std::string value(trim(parameters.substr(q + 2)));
  // strtod reads only a numeric prefix: "0.5" gives true, while "0" or unparsable text gives 0 and
  // so false.
  return std::strtod(value.c_str(), nullptr) > 0;
}

std::string gzip_bytes(std::string_view bytes) {
  z_stream stream{};
  // 16 + MAX_WBITS: a gzip header and trailer around the deflate stream.
  if (deflateInit2(&stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 16 + MAX_WBITS, 8,
                   Z_DEFAULT_STRATEGY) != Z_OK) {
    return {};
  }
  // deflateBound() sizes the output so that one Z_FINISH call can hold the whole stream.
  std::string out(deflateBound(&stream, static_cast<uLong>(bytes.size())), '\0');
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
  stream.avail_in = static_cast<uInt>(bytes.size());
  stream.next_out = reinterpret_cast<Bytef*>(out.data());
  stream.avail_out = static_cast<uInt>(out.size());
  const int result = deflate(&stream, Z_FINISH);
  out.resize(stream.total_out);
  deflateEnd(&stream);
  return result == Z_STREAM_END ? out : std::string();
}

}  // namespace

std::optional<GzipMode> gzip_mode_from_name(std::string_view name) {
  if (name == "asked") return GzipMode::kAsked;
  if (name == "always") return GzipMode::kAlways;
  return std::nullopt;
}

bool accepts_gzip(std::string_view accept_encoding) {
  while (!accept_encoding.empty()) {
    const size_t comma = accept_encoding.find(',');
    const std::string_view item = accept_encoding.substr(0, comma);
    accept_encoding =
        comma == std::string_view::npos ? std::string_view() : accept_encoding.substr(comma + 1);
    const size_t semicolon = item.find(';');
    const std::string name = lower(trim(item.substr(0, semicolon)));
    // The first matching item decides: "gzip;q=0, *" gives false.
    if (name != "gzip" && name != "x-gzip" && name != "*") continue;
    return semicolon == std::string_view::npos || weight_above_zero(item.substr(semicolon + 1));
  }
  return false;
}

void gzip_reply(ServedReply& reply) {
  // A padded body is left uncompressed, as is an empty one.
  if (reply.body.empty() || reply.padding > 0) return;
  std::string packed = gzip_bytes(reply.body);
  if (packed.empty()) return;
  reply.body = std::move(packed);
  reply.headers.emplace_back("Content-Encoding", "gzip");
}
