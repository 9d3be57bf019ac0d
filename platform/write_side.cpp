#include "platform/write_side.h"

#include <cstring>
#include <utility>

namespace vorl {

WriteSide::WriteSide(WriteSide&& other) noexcept { *this = std::move(other); }

WriteSide& WriteSide::operator=(WriteSide&& other) noexcept {
  if (this != &other) {
    buffer_ = std::move(other.buffer_);
    spare_ = std::move(other.spare_);
    pending_ = std::exchange(other.pending_, 0);
    gathering_ = std::exchange(other.gathering_, false);
    if (!buffer_) std::memcpy(fallback_.data(), other.fallback_.data(), pending_);
  }
  return *this;
}

bool WriteSide::Gather() {
  if (!gathering_) gathering_ = buffer_.Acquire();
  return buffer_.capacity() == kIoBufferCapacity;
}

int WriteSide::PassOn(IoChannel& channel) {
  // After a failed write the bytes behind it are given up as well: they
  // would land where the lost ones belong.
  const std::size_t pending = std::exchange(pending_, 0);
  if (const int error = channel.TakeWriteError()) return error;
  if (pending == 0) return 0;
  // Behind the caller's back only between two large buffers.
  if (buffer_.capacity() == kIoBufferCapacity && spare_.Acquire() &&
      channel.BeginWrite(buffer_.data(), pending)) {
    std::swap(buffer_, spare_);
    return 0;
  }
  return channel.Write(Room(), pending);
}

int WriteSide::Write(IoChannel& channel, const void* data, std::size_t length) {
  const char* bytes = static_cast<const char*>(data);
  if (!gathering_) return channel.Write(bytes, length);
  if (length >= Capacity()) {
    // A write as large as the buffer gains nothing from a copy.
    if (const int error = Flush(channel)) return error;
    return channel.Write(bytes, length);
  }
  if (pending_ + length > Capacity()) {
    if (const int error = PassOn(channel)) return error;
  }
  std::memcpy(Room() + pending_, bytes, length);
  pending_ += length;
  return 0;
}

char* WriteSide::Space(IoChannel& channel, std::size_t size, int& error) {
  if (!gathering_) {
    gathering_ = true;
    // Where not even a small buffer can be had, the side's own block gathers:
    // that is all a failure here means.
    static_cast<void>(buffer_.AcquireAny());
  }
  error = 0;
  if (pending_ + size > Capacity()) {
    error = PassOn(channel);
    if (error != 0) return nullptr;
  }
  return Room() + pending_;
}

int WriteSide::Flush(IoChannel& channel) {
  // The bytes are given up whether or not they arrive: a failure is reported
  // once, by this call.
  const std::size_t pending = std::exchange(pending_, 0);
  if (const int error = channel.TakeWriteError()) return error;
  return pending == 0 ? 0 : channel.Write(Room(), pending);
}

int WriteSide::WriteThrough(IoChannel& channel, const void* data, std::size_t length) {
  if (const int error = Flush(channel)) return error;
  return length == 0 ? 0 : channel.Write(static_cast<const char*>(data), length);
}

void WriteSide::Release() {
  pending_ = 0;
  gathering_ = false;
  buffer_.Release();
  spare_.Release();
}

}  // namespace vorl
