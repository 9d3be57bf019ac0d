#include "platform/read_side.h"

#include <cerrno>
#include <cstring>
#include <utility>

namespace vorl {

static_assert(kIoBufferCapacity / 2 == kIoBufferSize);

ReadSide::ReadSide(ReadSide&& other) noexcept
    : buffer_(std::move(other.buffer_)),
      spare_(std::move(other.spare_)),
      readAhead_(std::exchange(other.readAhead_, false)),
      start_(std::exchange(other.start_, 0)),
      end_(std::exchange(other.end_, 0)),
      ended_(std::exchange(other.ended_, false)),
      error_(std::exchange(other.error_, 0)) {}

ReadSide& ReadSide::operator=(ReadSide&& other) noexcept {
  if (this != &other) {
    buffer_ = std::move(other.buffer_);
    spare_ = std::move(other.spare_);
    readAhead_ = std::exchange(other.readAhead_, false);
    start_ = std::exchange(other.start_, 0);
    end_ = std::exchange(other.end_, 0);
    ended_ = std::exchange(other.ended_, false);
    error_ = std::exchange(other.error_, 0);
  }
  return *this;
}

bool ReadSide::Refill(IoChannel& channel) {
  // Where memory is short, a small buffer does, with shorter pieces.
  if (!buffer_ && !buffer_.AcquireAny()) {
    error_ = ENOMEM;
    return false;
  }
  if (ended_ || error_ != 0) return false;
  const std::size_t unread = end_ - start_;
  const std::size_t readSize = buffer_.capacity() / 2;
  const std::size_t start = readSize - unread;
  IoOutcome outcome;
  if (readAhead_) {
    readAhead_ = false;
    outcome = channel.TakeRead();
    std::memcpy(spare_.data() + start, buffer_.data() + start_, unread);
    std::swap(buffer_, spare_);
  } else {
    char* buffer = buffer_.data();
    std::memmove(buffer + start, buffer + start_, unread);
    outcome = channel.Read(buffer + readSize, readSize);
  }
  start_ = start;
  end_ = readSize;
  if (outcome.error != 0) {
    error_ = outcome.error;
    return false;
  }
  if (outcome.count == 0) {
    ended_ = true;
    return false;
  }
  end_ += outcome.count;
  // A read that filled its room means a large file: the next read goes on
  // while these bytes are taken.
  if (outcome.count == kIoBufferSize) BeginReadAhead(channel);
  return true;
}

void ReadSide::Adopt(IoBuffer buffer, std::size_t length) {
  buffer_ = std::move(buffer);
  start_ = kIoBufferSize;
  end_ = start_ + length;
  ended_ = true;
}

void ReadSide::BeginReadAhead(IoChannel& channel) {
  // Only a large buffer reads ahead, and only into one as large as itself.
  if (buffer_.capacity() != kIoBufferCapacity || !spare_.Acquire()) return;
  readAhead_ = channel.BeginRead(spare_.data() + kIoBufferSize, kIoBufferSize);
  if (!readAhead_) spare_.Release();
}

void ReadSide::Drop() {
  // The worker may still be reading into the spare buffer: the channel waits
  // for it before its next call, and no refill takes those bytes now.
  readAhead_ = false;
  start_ = end_ = 0;
  ended_ = false;
}

void ReadSide::Release() {
  Drop();
  error_ = 0;
  buffer_.Release();
  spare_.Release();
}

}  // namespace vorl
