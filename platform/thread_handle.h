// One thread of the program's own, made and joined the way the system wants.
#pragma once

#include <memory>

namespace vorl {

// A thread that runs one function to its end. Each system makes it its own
// way (platform/posix/system.cpp, platform/windows/system.cpp):
// on POSIX with a small stack, where a default one takes megabytes of the
// address space of a small machine.
class ThreadHandle {
 public:
  ThreadHandle();
  ThreadHandle(const ThreadHandle&) = delete;
  ThreadHandle& operator=(const ThreadHandle&) = delete;
  // The thread must have been joined (or never started).
  ~ThreadHandle();

  // Starts a thread that calls `run(context)`. False, having started nothing,
  // when the system has no thread (or no memory for one) to give; also when a
  // thread was started already.
  [[nodiscard]] bool Start(void (*run)(void* context), void* context);

  // True from a successful Start until Join.
  [[nodiscard]] bool Started() const { return thread_ != nullptr; }

  // Waits for the thread's function to return; nothing where none was started.
  void Join();

 private:
  struct Thread;  // the system's handle
  std::unique_ptr<Thread> thread_;
};

}  // namespace vorl
