// The lock of a directory is an advisory lock (flock) on the directory, taken
// through a descriptor of its own, and on Linux also the abstract socket name
// "vorl-lock-<device>-<inode>" of the directory. A run that cannot open the
// directory (writable but not listable, mode 0733) takes the name alone; a
// run that can takes both, in that order, wherever the mode lets some users
// write but not list, so every run on the machine sees every other, whoever it
// runs as (access lists are not looked into). Neither leaves a file behind,
// and the system gives both up when a process ends. Where the system has no
// such names, a directory that does not open has no lock.
//
// A flock that another process holds is waited for in a blocking flock, which
// the system hands on as soon as the holder lets go; a helper thread wakes it
// every 20 ms with SIGURG (ignored unless caught), caught for the wait without
// SA_RESTART, so that the wait can be shown and bounded. Where no thread can
// be had, and for the socket name, which has no wait of its own, the attempt
// is made again after short sleeps, on the monotonic clock.
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <memory>
#include <mutex>
#include <new>
#include <utility>

#include "platform/console.h"
#include "platform/names.h"
#include "platform/posix/descriptor.h"
#include "platform/posix/kernel_extras.h"
#include "platform/thread_handle.h"

namespace vorl {
namespace {

// The output directory of most steps is the working directory, which a run
// never leaves: once opened, it stays open until the process ends, and each
// step takes and releases the lock on it. An open that fails is tried again
// at the next step, so that one failure does not leave the rest of the run
// without the lock. Only the decoding thread takes the lock.
int WorkingDirectoryDescriptor() {
  static int descriptor = -1;
  if (descriptor < 0) descriptor = ::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  return descriptor;
}

// One wait for the lock, over both of its forms: one deadline, one notice.
struct Wait {
  // Before the next attempt, after a short sleep where `sleep` says so;
  // false once the wait has lasted its limit.
  bool Again(bool sleep = true) {
    timespec clock{};
    ::clock_gettime(CLOCK_MONOTONIC, &clock);
    const long long now = static_cast<long long>(clock.tv_sec) * 1000 + clock.tv_nsec / 1'000'000;
    if (start < 0) start = now;
    const long long waited = now - start;
    if (waited >= kLockLimitMilliseconds) return false;
    if (!noticeShown && waited >= kLockNoticeMilliseconds) {
      PrintToError("vorl: waiting for another run in %s\r\n", directory);
      noticeShown = true;
    }
    if (!sleep) return true;
    // 1 ms at first, for the short steps of other runs; at most 10 ms.
    const timespec pause{0, sleepMilliseconds * 1'000'000L};
    ::nanosleep(&pause, nullptr);
    if (sleepMilliseconds < 10) ++sleepMilliseconds;
    return true;
  }

  const char* directory;
  long long start = -1;
  long sleepMilliseconds = 1;
  bool noticeShown = false;
};

// While it lives, the thread that made it is woken from a blocking call every
// 20 ms by SIGURG, unless running() is false. The waking thread is made at
// the first wait and kept, idle between waits, until the process ends; its
// sleeps are relative, so they do not depend on what the clock says.
class Waker {
 public:
  Waker() {
    struct sigaction wake {};
    wake.sa_handler = [](int) {};
    sigemptyset(&wake.sa_mask);
    if (ticker_ == nullptr || ::sigaction(SIGURG, &wake, &previous_) != 0) {
      ticker_ = nullptr;
      return;
    }
    const std::lock_guard<std::mutex> hold(ticker_->mutex);
    ticker_->target = pthread_self();
    ticker_->active = true;
    ticker_->changed.notify_one();
  }
  ~Waker() {
    if (ticker_ == nullptr) return;
    {
      const std::lock_guard<std::mutex> hold(ticker_->mutex);
      ticker_->active = false;
    }
    ::sigaction(SIGURG, &previous_, nullptr);
  }
  Waker(const Waker&) = delete;
  Waker& operator=(const Waker&) = delete;

  [[nodiscard]] bool running() const { return ticker_ != nullptr; }

 private:
  struct Ticker {
    std::mutex mutex;
    std::condition_variable changed;
    bool active = false;
    pthread_t target{};
    ThreadHandle thread;
  };

  // The one ticker, made at the first call and kept until the process ends,
  // as its thread is; nullptr where no thread can be had.
  static Ticker* Get() {
    static Ticker* const ticker = [] {
      std::unique_ptr<Ticker> made(new (std::nothrow) Ticker);
      return made != nullptr && made->thread.Start(Run, made.get()) ? made.release() : nullptr;
    }();
    return ticker;
  }

  static void Run(void* context) {
    auto& ticker = *static_cast<Ticker*>(context);
    for (;;) {
      {
        std::unique_lock<std::mutex> hold(ticker.mutex);
        ticker.changed.wait(hold, [&ticker] { return ticker.active; });
      }
      const timespec pause{0, 20'000'000L};
      ::nanosleep(&pause, nullptr);
      const std::lock_guard<std::mutex> hold(ticker.mutex);
      if (ticker.active) ::pthread_kill(ticker.target, SIGURG);
    }
  }

  Ticker* ticker_ = Get();
  struct sigaction previous_ {};
};

// True when the mode lets owner, group or others write into the directory
// (write and search) but not read it, so not open it to be locked.
bool WritableUnlisted(mode_t mode) {
  for (const int shift : {6, 3, 0}) {
    const unsigned bits = (static_cast<unsigned>(mode) >> shift) & 7U;
    if ((bits & 3U) == 3U && (bits & 4U) == 0) return true;
  }
  return false;
}

enum class Attempt { kTaken, kNoLock, kTimedOut };

Attempt LockDescriptor(int descriptor, Wait& wait) {
  if (::flock(descriptor, LOCK_EX | LOCK_NB) == 0) return Attempt::kTaken;
  // Any other answer: a file system without locks.
  if (errno != EWOULDBLOCK && errno != EINTR) return Attempt::kNoLock;
  const Waker waker;
  const int operation = waker.running() ? LOCK_EX : LOCK_EX | LOCK_NB;
  for (;;) {
    if (!wait.Again(!waker.running())) return Attempt::kTimedOut;
    if (::flock(descriptor, operation) == 0) return Attempt::kTaken;
    if (errno != EWOULDBLOCK && errno != EINTR) return Attempt::kNoLock;
  }
}

Attempt BindName(const struct stat& status, Wait& wait, OsHandle& holder) {
  char name[64];
  std::snprintf(name, sizeof name, "vorl-lock-%llx-%llx",
                static_cast<unsigned long long>(status.st_dev),
                static_cast<unsigned long long>(status.st_ino));
  for (;;) {
    holder = BindAbstractName(name);
    if (holder.IsOpen()) return Attempt::kTaken;
    if (errno == EINTR) continue;
    if (errno != EADDRINUSE) return Attempt::kNoLock;
    if (!wait.Again()) return Attempt::kTimedOut;
  }
}

}  // namespace

DirectoryLock::DirectoryLock(const char* path) {
  // Only "/" separates directories here: a backslash is part of a name.
  char directory[kDirectoryCapacity] = ".";
  int descriptor;
  if (const char* slash = std::strrchr(path, '/')) {
    const auto length = static_cast<std::size_t>(slash - path) + 1;
    if (length >= sizeof directory) return;
    std::memcpy(directory, path, length);
    directory[length] = '\0';
    // Named without the separator, unless it is the root.
    std::memcpy(directory_, directory, length);
    directory_[length > 1 ? length - 1 : length] = '\0';
    descriptor = ::open(directory, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  } else {
    descriptor = WorkingDirectoryDescriptor();
    shared_ = true;
  }

  Wait wait{directory_};
  struct stat status;
  bool known = false;
  if (descriptor >= 0) {
    known = ::fstat(descriptor, &status) == 0;
    const Attempt locked = LockDescriptor(descriptor, wait);
    if (locked == Attempt::kTaken) {
      held_ = descriptor;
    } else if (!shared_) {
      ::close(descriptor);
    }
    if (locked == Attempt::kTimedOut) {
      timedOut_ = true;
      return;
    }
  } else {
    known = ::stat(directory, &status) == 0;
  }
  // A run that can open the directory takes the name only where some other
  // run may have nothing else: a directory that some class of users may write
  // but not list.
  if (!known || (held_.IsOpen() && !WritableUnlisted(status.st_mode))) return;
  if (BindName(status, wait, nameHolder_) == Attempt::kTimedOut) {
    // The whole step waits, or none of it: the flock goes as well.
    Release();
    timedOut_ = true;
  }
}

DirectoryLock::~DirectoryLock() { Release(); }

void DirectoryLock::Release() {
  if (nameHolder_.IsOpen()) ::close(DescriptorOf(std::exchange(nameHolder_, {})));
  if (!held_.IsOpen()) return;
  // Closing the only descriptor of the open directory ends the lock.
  const int descriptor = DescriptorOf(std::exchange(held_, {}));
  (void)(shared_ ? ::flock(descriptor, LOCK_UN) : ::close(descriptor));
}

}  // namespace vorl
