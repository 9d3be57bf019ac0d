/*
 * Carries out one read or write at a time on a second thread while the caller goes on. Begin
 * stores the request under mutex_ and sets busy_; Run copies it, does the transfer unlocked,
 * stores outcome_ and clears busy_, which Wait waits for. There is room for one request only, so
 * the caller must Wait before it begins another.
 */
#include "platform/posix/io_thread.h"

#include <cerrno>

#include "platform/posix/system_io.h"

namespace vorl {

IoThread::~IoThread() {
  if (!started_) return;
  {
    std::unique_lock lock(mutex_);
    // A request in progress is waited for, so its buffer is no longer in use once the destructor
    // returns.
    changed_.wait(lock, [this] { return !busy_; });
    stopping_ = true;
  }
  changed_.notify_all();
  pthread_join(thread_, nullptr);
}

void* IoThread::RunThread(void* self) {
  static_cast<IoThread*>(self)->Run();
  return nullptr;
}

bool IoThread::Start() {
  if (started_) return true;
  // The thread only makes system calls: a small stack does, and leaves the
  // address space of a small machine to the program's buffers (a default
  // stack takes 8 MiB of it).
  constexpr std::size_t kStackSize = 256 << 10;
  pthread_attr_t attributes;
  if (pthread_attr_init(&attributes) != 0) return false;
  const bool sized = pthread_attr_setstacksize(&attributes, kStackSize) == 0;
  started_ = sized && pthread_create(&thread_, &attributes, RunThread, this) == 0;
  pthread_attr_destroy(&attributes);
  return started_;
}

void IoThread::BeginWrite(int descriptor, const char* data, std::size_t length) {
  Begin(descriptor, nullptr, data, length);
}

void IoThread::BeginRead(int descriptor, char* data, std::size_t length) {
  Begin(descriptor, data, nullptr, length);
}

void IoThread::Begin(int descriptor, char* readData, const char* writeData, std::size_t length) {
  {
    std::lock_guard lock(mutex_);
    descriptor_ = descriptor;
    readData_ = readData;
    writeData_ = writeData;
    length_ = length;
    busy_ = true;
  }
  changed_.notify_all();
}

IoOutcome IoThread::Wait() {
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [this] { return !busy_; });
  return outcome_;
}

void IoThread::Run() {
  std::unique_lock lock(mutex_);
  for (;;) {
    changed_.wait(lock, [this] { return busy_ || stopping_; });
    // busy_ is looked at before stopping_, so a request already begun is carried out before the
    // thread ends.
    if (!busy_) return;
    const int descriptor = descriptor_;
    char* readData = readData_;
    const char* writeData = writeData_;
    const std::size_t length = length_;
    lock.unlock();
    IoOutcome outcome;
    // The null pointer that BeginWrite passes marks a write, so a read needs a buffer that is not
    // null.
    if (readData != nullptr) {
      const ssize_t count = ReadSome(descriptor, readData, length);
      if (count < 0) {
        outcome.error = errno;
      } else {
        outcome.count = static_cast<std::size_t>(count);
      }
    } else {
      outcome.error = WriteAll(descriptor, writeData, length);
    }
    lock.lock();
    outcome_ = outcome;
    busy_ = false;
    changed_.notify_all();
  }
}

}  // namespace vorl
