/*
 * Hands out space by moving the end of the newest block forward: texts up to kBlockBytes are
 * carved from the last block, larger ones get a block of their own, and nothing is freed until
 * clear() drops every block at once.
 */
#include "window/packed_texts.h"

#include <cstring>

void PackedTexts::store(std::string_view text, Span* span) {
  // A span keeps its capacity, so a 10-byte span rewritten with 6 bytes stays in place and can
  // later take 10 again.
  if (text.size() > span->capacity) {
    span->data = take_space(text.size());
    span->capacity = static_cast<uint32_t>(text.size());
  }
  // Guards memcpy against an empty text whose span still has a null data pointer.
  if (!text.empty()) std::memcpy(span->data, text.data(), text.size());
  span->size = static_cast<uint32_t>(text.size());
}

void PackedTexts::clear() {
  blocks_.clear();
  free_in_last_ = 0;
  held_bytes_ = 0;
}

char* PackedTexts::take_space(size_t bytes) {
  if (bytes > kBlockBytes) {
    // Its own block, placed before the last so that the free end of the
    // last block stays usable.
    auto block = std::make_unique_for_overwrite<char[]>(bytes);
    char* space = block.get();
    blocks_.insert(blocks_.empty() ? blocks_.end() : blocks_.end() - 1, std::move(block));
    held_bytes_ += bytes;
    return space;
  }
  if (bytes > free_in_last_) {
    blocks_.push_back(std::make_unique_for_overwrite<char[]>(kBlockBytes));
    free_in_last_ = kBlockBytes;
    held_bytes_ += kBlockBytes;
  }
  // What has been given out is the block size less what is free: with 1000 bytes free, the next
  // text starts at offset kBlockBytes - 1000.
  char* space = blocks_.back().get() + (kBlockBytes - free_in_last_);
  free_in_last_ -= bytes;
  return space;
}
