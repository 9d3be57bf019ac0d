#include "platform/io_buffer.h"

#include <cstdlib>
#include <utility>
#include <vector>

namespace vorl {
namespace {

constexpr std::size_t kPageSize = 4096;
// A run holds at most a source, a work file and a part-info file at once.
constexpr std::size_t kPooledBuffers = 4;

std::vector<char*>& FreeBuffers() {
  static std::vector<char*> buffers = [] {
    std::vector<char*> pool;
    pool.reserve(kPooledBuffers);
    return pool;
  }();
  return buffers;
}

}  // namespace

IoBuffer::IoBuffer(IoBuffer&& other) noexcept : data_(std::exchange(other.data_, nullptr)) {}

IoBuffer& IoBuffer::operator=(IoBuffer&& other) noexcept {
  if (this != &other) {
    Release();
    data_ = std::exchange(other.data_, nullptr);
  }
  return *this;
}

IoBuffer::~IoBuffer() { Release(); }

bool IoBuffer::Acquire() {
  if (data_ != nullptr) return true;
  std::vector<char*>& pool = FreeBuffers();
  if (!pool.empty()) {
    data_ = pool.back();
    pool.pop_back();
    return true;
  }
  data_ = static_cast<char*>(std::aligned_alloc(kPageSize, kIoBufferSize));
  return data_ != nullptr;
}

void IoBuffer::Release() {
  if (data_ == nullptr) return;
  std::vector<char*>& pool = FreeBuffers();
  if (pool.size() < kPooledBuffers) {
    pool.push_back(std::exchange(data_, nullptr));
  } else {
    std::free(std::exchange(data_, nullptr));
  }
}

}  // namespace vorl
