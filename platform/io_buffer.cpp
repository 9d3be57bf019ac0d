#include "platform/io_buffer.h"

#include <array>
#include <utility>

#include "platform/os.h"

namespace vorl {
namespace {

// A run holds at most a source and a work file, each with a spare buffer,
// and two part-info files at once.
constexpr std::size_t kPooledBuffers = 6;

// The pool is a fixed array, so that giving a buffer back never needs memory.
// It owns what it holds, so nothing is left unfreed at exit.
struct Pool {
  std::array<char*, kPooledBuffers> buffers{};
  std::size_t count = 0;
  Pool() = default;
  Pool(const Pool&) = delete;
  Pool& operator=(const Pool&) = delete;
  ~Pool() { FreeAll(); }
  void FreeAll() {
    while (count > 0) FreePages(buffers[--count]);
  }
};

Pool& FreeBuffers() {
  static Pool pool;
  return pool;
}

}  // namespace

IoBuffer::IoBuffer(IoBuffer&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)), capacity_(std::exchange(other.capacity_, 0)) {}

IoBuffer& IoBuffer::operator=(IoBuffer&& other) noexcept {
  if (this != &other) {
    Release();
    data_ = std::exchange(other.data_, nullptr);
    capacity_ = std::exchange(other.capacity_, 0);
  }
  return *this;
}

IoBuffer::~IoBuffer() { Release(); }

bool IoBuffer::Acquire() {
  if (data_ != nullptr) return capacity_ == kIoBufferCapacity;
  Pool& pool = FreeBuffers();
  if (pool.count > 0) {
    data_ = pool.buffers[--pool.count];
  } else {
    data_ = AllocatePages(kIoBufferCapacity);
  }
  capacity_ = data_ != nullptr ? kIoBufferCapacity : 0;
  return data_ != nullptr;
}

bool IoBuffer::AcquireAny() {
  if (data_ != nullptr || Acquire()) return true;
  data_ = AllocatePages(kSmallIoBufferCapacity);
  capacity_ = data_ != nullptr ? kSmallIoBufferCapacity : 0;
  return data_ != nullptr;
}

void IoBuffer::Release() {
  if (data_ == nullptr) return;
  Pool& pool = FreeBuffers();
  // Small buffers are a way out of a shortage; they are not kept.
  if (capacity_ == kIoBufferCapacity && pool.count < kPooledBuffers) {
    pool.buffers[pool.count++] = std::exchange(data_, nullptr);
  } else {
    FreePages(std::exchange(data_, nullptr));
  }
  capacity_ = 0;
}

void ReleasePooledIoBuffers() { FreeBuffers().FreeAll(); }

}  // namespace vorl
