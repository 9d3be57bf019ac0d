// Memory that ends at an unmapped page, so that a kernel's read or write of a
// byte past the end faults at once, with or without a sanitizer.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vorl::test {

class GuardedBuffer {
 public:
  // Room for at least `capacity` bytes (whole pages), then the unmapped page.
  explicit GuardedBuffer(std::size_t capacity);
  ~GuardedBuffer();
  GuardedBuffer(const GuardedBuffer&) = delete;
  GuardedBuffer& operator=(const GuardedBuffer&) = delete;

  // False when the pages could not be mapped or the guard set up.
  bool ok() const { return pages_ != nullptr; }
  // The bytes before the unmapped page: `capacity` rounded up to whole pages.
  std::size_t capacity() const { return capacity_; }
  // The last `length` bytes before the unmapped page (length <= capacity()).
  std::uint8_t* EndingAtGuard(std::size_t length) const { return pages_ + capacity_ - length; }

 private:
  std::size_t capacity_ = 0;
  std::size_t mappedSize_ = 0;
  std::uint8_t* pages_ = nullptr;
};

}  // namespace vorl::test
