// Memory and threads on POSIX.
#include <pthread.h>

#include <cstddef>
#include <cstdlib>
#include <new>
#include <utility>

#include "platform/os.h"
#include "platform/thread_handle.h"

namespace vorl {

char* AllocatePages(std::size_t size) {
  return static_cast<char*>(std::aligned_alloc(kPageSize, size));
}

void FreePages(char* memory) { std::free(memory); }

struct ThreadHandle::Thread {
  pthread_t id{};
  void (*run)(void*) = nullptr;
  void* context = nullptr;
};

ThreadHandle::ThreadHandle() = default;

ThreadHandle::~ThreadHandle() = default;

bool ThreadHandle::Start(void (*run)(void*), void* context) {
  if (thread_) return false;
  std::unique_ptr<Thread> thread(new (std::nothrow) Thread);
  if (!thread) return false;
  thread->run = run;
  thread->context = context;
  // The program's threads only make system calls: a small stack does, and
  // leaves the address space of a small machine to the program's buffers (a
  // default stack takes 8 MiB of it).
  constexpr std::size_t kStackSize = 256 << 10;
  void* (*body)(void*) = [](void* self) -> void* {
    static_cast<Thread*>(self)->run(static_cast<Thread*>(self)->context);
    return nullptr;
  };
  pthread_attr_t attributes;
  if (pthread_attr_init(&attributes) != 0) return false;
  const bool started = pthread_attr_setstacksize(&attributes, kStackSize) == 0 &&
                       pthread_create(&thread->id, &attributes, body, thread.get()) == 0;
  pthread_attr_destroy(&attributes);
  if (started) thread_ = std::move(thread);
  return started;
}

void ThreadHandle::Join() {
  if (!thread_) return;
  pthread_join(thread_->id, nullptr);
  thread_.reset();
}

}  // namespace vorl
