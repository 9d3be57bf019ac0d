/*
 * Hands one write at a time from the owner's thread to a worker thread. Begin stores the request
 * and sets busy_; Run copies it, writes it and clears busy_, which lets Wait return the result.
 * The mutex guards these shared fields, and one condition variable signals both directions. Start
 * must have succeeded before Begin, or Wait would block forever.
 */
#include "platform/posix/write_behind.h"

#include <unistd.h>

#include <cerrno>
#include <system_error>
#include <utility>

namespace vorl {

int WriteAll(int descriptor, const char* data, std::size_t length) {
  while (length > 0) {
    const ssize_t count = ::write(descriptor, data, length);
    if (count < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    if (count == 0) return ENOSPC;
    data += count;
    length -= static_cast<std::size_t>(count);
  }
  return 0;
}

WriteBehind::~WriteBehind() {
  if (!thread_.joinable()) return;
  {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return !busy_; });
    stopping_ = true;
  }
  changed_.notify_all();
  thread_.join();
}

bool WriteBehind::Start() {
  if (thread_.joinable()) return true;
  try {
    thread_ = std::thread([this] { Run(); });
  } catch (const std::system_error&) {
    return false;
  }
  return true;
}

void WriteBehind::Begin(int descriptor, const char* data, std::size_t length) {
  {
    std::lock_guard lock(mutex_);
    descriptor_ = descriptor;
    data_ = data;
    length_ = length;
    busy_ = true;
  }
  changed_.notify_all();
}

int WriteBehind::Wait() {
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [this] { return !busy_; });
  return std::exchange(error_, 0);
}

void WriteBehind::Run() {
  std::unique_lock lock(mutex_);
  for (;;) {
    changed_.wait(lock, [this] { return busy_ || stopping_; });
    // Awake without a write means stopping_ is set.
    if (!busy_) return;
    const int descriptor = descriptor_;
    const char* data = data_;
    const std::size_t length = length_;
    // The lock is free during the slow write, so the owner can enter Wait meanwhile.
    lock.unlock();
    const int error = WriteAll(descriptor, data, length);
    lock.lock();
    // Keeps the first error until Wait takes it.
    if (error_ == 0) error_ = error;
    busy_ = false;
    changed_.notify_all();
  }
}

}  // namespace vorl
