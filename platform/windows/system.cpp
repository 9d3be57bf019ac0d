// Memory and threads on Windows.
#include <malloc.h>

#include <new>
#include <system_error>
#include <thread>

#include "platform/os.h"
#include "platform/thread_handle.h"

namespace vorl {

// The C runtime of Windows has no aligned_alloc, and what _aligned_malloc
// gives must go back through _aligned_free.
char* AllocatePages(std::size_t size) {
  return static_cast<char*>(_aligned_malloc(size, kPageSize));
}

void FreePages(char* memory) { _aligned_free(memory); }

// std::thread over the C runtime's threads: Windows gives each thread the
// stack size that the program's image asks for, reserved, not committed.
struct ThreadHandle::Thread {
  std::thread thread;
};

ThreadHandle::ThreadHandle() = default;

ThreadHandle::~ThreadHandle() = default;

bool ThreadHandle::Start(void (*run)(void*), void* context) {
  if (thread_) return false;
  // std::thread reports a thread that the system cannot give, or no memory
  // for it, by throwing.
  try {
    thread_ = std::make_unique<Thread>(Thread{std::thread(run, context)});
  } catch (const std::system_error&) {
    return false;
  } catch (const std::bad_alloc&) {
    return false;
  }
  return true;
}

void ThreadHandle::Join() {
  if (!thread_) return;
  thread_->thread.join();
  thread_.reset();
}

}  // namespace vorl
