// PackedTexts keeps the short texts a list view shows (row numbers and the
// start of each row's text) in a few large blocks instead of one heap block
// per text. The window stores thousands of them a second while a collection
// runs; on the GUI thread every heap block may mean waiting for the lock of
// the heap arena that the GUI thread shares with lower-priority workers, and
// one of those holding it can be off the processor for a long time. A text
// that fits the space its span had is written in place; a longer one goes to
// fresh space and the old space stays unused until clear().
//
// Thread safety: none; one owner (the window's table model).
#ifndef NOVEL_WINDOW_PACKED_TEXTS_H_
#define NOVEL_WINDOW_PACKED_TEXTS_H_

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

class PackedTexts {
 public:
  // Where one text lives; a default span is the empty text.
  struct Span {
    char* data = nullptr;
    uint32_t size = 0;
    uint32_t capacity = 0;
    std::string_view view() const { return std::string_view(data, size); }
  };

  // Texts are packed into blocks of this size; a longer text gets a block of its own.
  static constexpr size_t kBlockBytes = 256 * 1024;

  // Writes `text` into `span`, in place when it fits.
  void store(std::string_view text, Span* span);
  // Releases every block. REQUIRES: no span given out before is used again.
  void clear();
  // Bytes held in blocks, used or not.
  size_t held_bytes() const { return held_bytes_; }

 private:
  char* take_space(size_t bytes);

  std::vector<std::unique_ptr<char[]>> blocks_;
  size_t free_in_last_ = 0;  // bytes not yet given out at the end of blocks_.back()
  size_t held_bytes_ = 0;
};

#endif  // NOVEL_WINDOW_PACKED_TEXTS_H_
