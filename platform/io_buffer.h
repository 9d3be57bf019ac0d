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

  // Takes a buffer from the pool (or the system) unless one is held already.
  // Returns false when no memory could be had.
  [[nodiscard]] bool Acquire();
  // Gives the buffer back to the pool.
  void Release();

  [[nodiscard]] char* data() const { return data_; }
  [[nodiscard]] explicit operator bool() const { return data_ != nullptr; }

 private:
  char* data_ = nullptr;
};

}  // namespace vorl
