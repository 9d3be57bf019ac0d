/*
 * Maps whole read-write pages plus one more page and bars that last one, undoing the mapping if
 * the guard cannot be set.
 */
#include "tests/support/guarded_buffer.h"

#include <sys/mman.h>
#include <unistd.h>

namespace vorl::test {

GuardedBuffer::GuardedBuffer(std::size_t capacity) {
  const auto pageSize = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
  // With 4096-byte pages a request for 5000 bytes gives 8192 usable and 12288 mapped.
  capacity_ = (capacity + pageSize - 1) / pageSize * pageSize;
  mappedSize_ = capacity_ + pageSize;
  void* pages =
      mmap(nullptr, mappedSize_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (pages == MAP_FAILED) return;
  pages_ = static_cast<std::uint8_t*>(pages);
  if (mprotect(pages_ + capacity_, pageSize, PROT_NONE) != 0) {
    munmap(pages_, mappedSize_);
    pages_ = nullptr;
  }
}

GuardedBuffer::~GuardedBuffer() {
  if (pages_ != nullptr) munmap(pages_, mappedSize_);
}

}  // namespace vorl::test
