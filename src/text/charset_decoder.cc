#include "text/charset_decoder.h"

#include <errno.h>
#include <iconv.h>

#include <algorithm>
#include <utility>
#include <vector>

namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";
const iconv_t kNoConverter = reinterpret_cast<iconv_t>(-1);

// The calling thread's converters to UTF-8, one per encoding asked for; a
// page names one of a few dozen encodings, so a list is enough.
class Converters {
 public:
  ~Converters() {
    for (auto& [name, cd] : open_) {
      if (cd != kNoConverter) iconv_close(cd);
    }
  }
  iconv_t get(const std::string& name) {
    for (auto& [open_name, cd] : open_) {
      if (open_name == name) return cd;
    }
    open_.emplace_back(name, iconv_open("UTF-8", name.c_str()));
    return open_.back().second;
  }

 private:
  std::vector<std::pair<std::string, iconv_t>> open_;
};

// Bytes to step over at a sequence the encoding does not define: a whole
// code unit for the two UTF-16 forms, so that the rest stays aligned.
size_t unit_bytes(const std::string& name) { return name.starts_with("UTF-16") ? 2 : 1; }

}  // namespace

std::string decode_to_utf8(std::string_view bytes, const std::string& iconv_name) {
  thread_local Converters converters;
  std::string out;
  if (bytes.empty()) return out;
  iconv_t cd = converters.get(iconv_name);
  if (cd == kNoConverter) return std::string(kReplacement);
  iconv(cd, nullptr, nullptr, nullptr, nullptr);

  const size_t skip_unit = unit_bytes(iconv_name);
  // Most encodings take at most 1.5 UTF-8 bytes per input byte; single-byte
  // ones up to 3, for which the buffer grows below.
  out.resize(bytes.size() + bytes.size() / 2 + 16);
  size_t written = 0;
  char* in = const_cast<char*>(bytes.data());
  size_t in_left = bytes.size();
  while (in_left > 0) {
    char* put = out.data() + written;
    size_t put_left = out.size() - written;
    const size_t result = iconv(cd, &in, &in_left, &put, &put_left);
    written = static_cast<size_t>(put - out.data());
    if (result != static_cast<size_t>(-1)) break;
    if (errno == E2BIG) {
      out.resize(out.size() * 2);
      continue;
    }
    // EILSEQ: a sequence the encoding does not define; EINVAL: one cut short
    // by the end of the input.
    if (out.size() - written < kReplacement.size()) out.resize(out.size() * 2);
    out.replace(written, kReplacement.size(), kReplacement);
    written += kReplacement.size();
    const size_t skip = errno == EINVAL ? in_left : std::min(skip_unit, in_left);
    in += skip;
    in_left -= skip;
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
  }
  // Stateful encodings (ISO-2022-JP) may owe a last shift.
  char* put = out.data() + written;
  size_t put_left = out.size() - written;
  if (put_left >= 16) {
    iconv(cd, nullptr, nullptr, &put, &put_left);
    written = static_cast<size_t>(put - out.data());
  }
  out.resize(written);
  return out;
}
