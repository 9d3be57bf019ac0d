/*
 * Passes one call at a time to a thread through fields guarded by mutex_. Begin fills them and
 * sets busy_, Run makes the call and clears busy_, and Wait sleeps until then. Both sides sleep on
 * one condition variable, each with its own condition.
 */
#include "platform/io_thread.h"

#include "platform/os.h"

namespace vorl {

IoThread::~IoThread() {
  if (!thread_.Started()) return;
  {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return !busy_; });
    stopping_ = true;
  }
  changed_.notify_all();
  thread_.Join();
}

bool IoThread::Start() {
  if (thread_.Started()) return true;
  // The thread keeps this pointer, so the object must stay at its address while it runs.
  return thread_.Start([](void* self) { static_cast<IoThread*>(self)->Run(); }, this);
}

void IoThread::BeginWrite(OsHandle handle, const char* data, std::size_t length) {
  Begin(handle, nullptr, data, length);
}

void IoThread::BeginRead(OsHandle handle, char* data, std::size_t length) {
  Begin(handle, data, nullptr, length);
}

void IoThread::Begin(OsHandle handle, char* readData, const char* writeData, std::size_t length) {
  {
    std::lock_guard lock(mutex_);
    handle_ = handle;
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
    // Not busy here means stopping; a call already begun is made first.
    if (!busy_) return;
    const OsHandle handle = handle_;
    char* readData = readData_;
    const char* writeData = writeData_;
    const std::size_t length = length_;
    lock.unlock();
    IoOutcome outcome;
    if (readData != nullptr) {
      outcome = ReadSome(handle, readData, length);
    } else {
      outcome.error = WriteAll(handle, writeData, length);
    }
    lock.lock();
    // Stored under the same lock that clears busy_, so Wait never returns the previous call's
    // outcome.
    outcome_ = outcome;
    busy_ = false;
    changed_.notify_all();
  }
}

}  // namespace vorl
