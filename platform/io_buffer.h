// The large, page-aligned buffers of file reads and buffered writes.
#pragma once

#include <cstddef>

namespace vorl {

// Bytes of every large read and write: calls of this size cost little more
// per byte than the copy itself.
constexpr std::size_t kIoBufferSize = 1 << 20;

// Bytes in every I/O buffer: a write buffer fills the first kIoBufferSize; a
// read buffer takes each read in the second half, behind the unread bytes of
// the one before, so that a piece may run on across reads.
constexpr std::size_t kIoBufferCapacity = 2 * kIoBufferSize;

// One buffer of kIoBufferCapacity bytes, aligned to a page (reads into a buffer
// just past a page boundary are several times slower). Buffers come from a
// small pool and go back to it, so a run touches fresh memory only for the
// few that are open at once (and only the parts of them that it uses).
class IoBuffer {
 public:
  IoBuffer() = default;
  IoBuffer(IoBuffer&& other) noexcept;
  IoBuffer& operator=(IoBuffer&& other) noexcept;
  IoBuffer(const IoBuffer&) = delete;
  IoBuffer& operator=(const IoBuffer&) = delete;
  ~IoBuffer();

  // Takes a buffer of kIoBufferCapacity bytes from the pool (or the system)
  // unless one is held already. Returns false when no memory could be had
  // (or the buffer held is a small one).
  [[nodiscard]] bool Acquire();
  // The same, but where memory is short takes a buffer of only
  // kSmallIoBufferCapacity bytes instead: work goes on in smaller steps.
  // Returns false when not even that could be had.
  [[nodiscard]] bool AcquireAny();
  // Gives the buffer back to the pool.
  void Release();

  [[nodiscard]] char* data() const { return data_; }
  // kIoBufferCapacity, kSmallIoBufferCapacity, or 0 while none is held.
  [[nodiscard]] std::size_t capacity() const { return capacity_; }
  [[nodiscard]] explicit operator bool() const { return data_ != nullptr; }

 private:
  char* data_ = nullptr;
  std::size_t capacity_ = 0;
};

// Frees the buffers that the pool keeps for reuse, so that memory that is
// short can serve other needs (a part that is to be held whole).
void ReleasePooledIoBuffers();

// Bytes of the buffer that AcquireAny falls back to: room for the longest
// line that any reader asks for (8191 bytes), many times over.
constexpr std::size_t kSmallIoBufferCapacity = 64 << 10;

}  // namespace vorl
