// The large, page-aligned buffers of file reads and buffered writes.
#pragma once

#include <cstddef>

namespace vorl {

// Bytes in every I/O buffer: reads and writes of this size cost little more
// per byte than the copy itself.
constexpr std::size_t kIoBufferSize = 1 << 20;

// One buffer of kIoBufferSize bytes, aligned to a page (reads into a buffer
// just past a page boundary are several times slower). Buffers come from a
// small pool and go back to it, so a run touches fresh memory only for the
// few that are open at once.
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
