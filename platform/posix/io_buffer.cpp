#include "platform/io_buffer.h"

#include <cstdlib>
#include <memory>
#include <utility>
#include <vector>

namespace vorl {
namespace {

constexpr std::size_t kPageSize = 4096;
// A run holds at most a source and a work file, each with a spare buffer,
// and two part-info files at once.
constexpr std::size_t kPooledBuffers = 6;

struct FreeDeleter {
  void operator()(char* memory) const { std::free(memory); }
};
using PooledBuffer = std::unique_ptr<char, FreeDeleter>;

// The pool owns what it holds, so nothing is left unfreed at exit.
std::vector<PooledBuffer>& FreeBuffers() {
  static std::vector<PooledBuffer> buffers = [] {
    std::vector<PooledBuffer> pool;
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
  std::vector<PooledBuffer>& pool = FreeBuffers();
  if (!pool.empty()) {
    data_ = pool.back().release();
    pool.pop_back();
    return true;
  }
  data_ = static_cast<char*>(std::aligned_alloc(kPageSize, kIoBufferCapacity));
  return data_ != nullptr;
}

void IoBuffer::Release() {
  if (data_ == nullptr) return;
  std::vector<PooledBuffer>& pool = FreeBuffers();
  if (pool.size() < kPooledBuffers) {
    pool.emplace_back(std::exchange(data_, nullptr));
  } else {
    std::free(std::exchange(data_, nullptr));
  }
}

}  // namespace vorl
