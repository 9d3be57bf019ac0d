// A thread that makes one read or write at a time for its owner.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <mutex>

#include "platform/io_channel.h"
#include "platform/thread_handle.h"

namespace vorl {

// One thread that runs one read or write at a time for its IoChannel. Copying
// between the system's cache and memory costs about as much as decoding, so
// the two go on side by side.
class IoThread {
 public:
  IoThread() = default;
  IoThread(const IoThread&) = delete;
  IoThread& operator=(const IoThread&) = delete;
  // Waits for the call in progress, if any, and ends the thread.
  ~IoThread();

  // Makes the thread; false when the system has none to give.
  [[nodiscard]] bool Start();

  // Begin a WriteAll or a ReadSome on the thread. No call may be in progress;
  // `data` must stay untouched until Wait returns.
  void BeginWrite(OsHandle handle, const char* data, std::size_t length);
  void BeginRead(OsHandle handle, char* data, std::size_t length);

  // Waits until no call is in progress and returns the outcome of the one
  // begun last (again on every call, until the next one begins).
  [[nodiscard]] IoOutcome Wait();

 private:
  void Begin(OsHandle handle, char* readData, const char* writeData, std::size_t length);
  void Run();

  std::mutex mutex_;
  std::condition_variable changed_;
  bool busy_ = false;
  bool stopping_ = false;
  OsHandle handle_;
  char* readData_ = nullptr;  // the call is a read where set, else a write
  const char* writeData_ = nullptr;
  std::size_t length_ = 0;
  IoOutcome outcome_;
  ThreadHandle thread_;
};

}  // namespace vorl
