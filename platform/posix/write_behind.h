// Writes of gathered bytes that go on while the caller decodes the next ones.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <thread>

namespace vorl {

// Writes all `length` bytes at the descriptor's position, retrying short and
// interrupted writes. Returns 0 or the errno of the failed write (ENOSPC for
// a write that the system cut short).
int WriteAll(int descriptor, const char* data, std::size_t length);

// One thread that runs one WriteAll at a time for its owner. Copying into the
// page cache costs about as much as decoding, so the two go on side by side.
class WriteBehind {
 public:
  WriteBehind() = default;
  WriteBehind(const WriteBehind&) = delete;
  WriteBehind& operator=(const WriteBehind&) = delete;
  // Waits for the write in progress, if any, and ends the thread.
  ~WriteBehind();

  // Makes the thread; false when the system has none to give.
  [[nodiscard]] bool Start();

  // Begins writing `length` bytes of `data` to `descriptor`. No write may be
  // in progress; `data` must stay untouched until Wait returns.
  void Begin(int descriptor, const char* data, std::size_t length);

  // Waits until no write is in progress. Returns the errno of the write that
  // ended since the last Wait, or 0; a failure is reported once.
  [[nodiscard]] int Wait();

 private:
  void Run();

  std::mutex mutex_;
  std::condition_variable changed_;
  bool busy_ = false;
  bool stopping_ = false;
  int descriptor_ = -1;
  const char* data_ = nullptr;
  std::size_t length_ = 0;
  int error_ = 0;
  std::thread thread_;
};

}  // namespace vorl
