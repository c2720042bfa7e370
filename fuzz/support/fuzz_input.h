// A fuzz input read as a stream of values. Past its end every read gives 0,
// so that any input, even an empty one, drives a whole run.
#pragma once

#include <cstddef>
#include <cstdint>

namespace tavofuzz {

class FuzzInput {
 public:
  FuzzInput(const uint8_t* data, size_t size) : data_(data), size_(size) {}

  uint8_t U8() { return pos_ < size_ ? data_[pos_++] : 0; }
  // Big-endian, one byte after the other.
  uint16_t U16() {
    const uint16_t hi = U8();
    return static_cast<uint16_t>(hi << 8 | U8());
  }
  uint32_t U32() {
    const uint32_t hi = U16();
    return hi << 16 | U16();
  }

  bool Empty() const { return pos_ >= size_; }
  // The bytes not read yet.
  const uint8_t* Rest() const { return data_ + pos_; }
  size_t RestSize() const { return size_ - pos_; }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t pos_ = 0;
};

}  // namespace tavofuzz
