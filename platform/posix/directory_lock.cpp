// The lock of a directory is an advisory lock (flock) on the directory, taken
// through a descriptor of its own, and on Linux also the abstract socket name
// "vorl-lock-<device>-<inode>" of the directory. A run that cannot open the
// directory (one that can be written but not listed, mode 0733) takes the
// name alone; a run that can takes both, in that order, wherever the mode
// lets some users write but not list, so every run on the machine sees every
// other, whoever it runs as (access lists that let a user write but not read
// are not looked into). Neither leaves a file behind, and the system gives
// both up when a process ends. Where the system has no such names (other
// POSIX systems), a directory that does not open has no lock.
//
// A flock that another process holds is waited for in a blocking flock, which
// the system hands on as soon as the holder lets go; a helper thread wakes it
// every 20 ms with SIGURG (which is ignored unless caught), caught for the
// wait without SA_RESTART, so that the wait can be shown and bounded. Where
// no thread can be had, and for the socket name, which has no wait of its
// own, the attempt is made again after short sleeps. The bounds are measured
// on the monotonic clock.
#include "platform/directory_lock.h"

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
#include <mutex>
#include <new>

#include "platform/console.h"
#include "platform/posix/linux_calls.h"
#include "platform/thread_handle.h"

namespace vorl {

namespace {

// The output directory of most steps is the working directory, which a run
// never leaves: once opened, it stays open for every later step that locks it,
// until the process ends. Each step still takes and releases the lock. An open
// that fails is tried again at the next step, as for any other directory, so
// that one failure does not leave the rest of the run without the lock. Only
// the decoding thread takes the lock.
int WorkingDirectoryDescriptor() {
  static int descriptor = -1;
  if (descriptor < 0) descriptor = ::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  return descriptor;
}

long long MonotonicMilliseconds() {
  timespec now{};
  ::clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<long long>(now.tv_sec) * 1000 + now.tv_nsec / 1'000'000;
}

// One wait for the lock, which may span both of its forms: one deadline, one
// notice.
class Wait {
 public:
  explicit Wait(const char* directory) : directory_(directory) {}

  // Before the next attempt, after a short sleep where `sleep` says so;
  // false once the wait has lasted its limit.
  bool Again(bool sleep = true) {
    const long long now = MonotonicMilliseconds();
    if (start_ < 0) start_ = now;
    const long long waited = now - start_;
    if (waited >= kLockLimitMilliseconds) return false;
    if (!noticeShown_ && waited >= kLockNoticeMilliseconds) {
      PrintToError("vorl: waiting for another run in %s\r\n", directory_);
      noticeShown_ = true;
    }
    if (!sleep) return true;
    // 1 ms at first, for the short steps of other runs; at most 10 ms.
    const timespec pause{0, sleepMilliseconds_ * 1'000'000L};
    ::nanosleep(&pause, nullptr);
    if (sleepMilliseconds_ < 10) ++sleepMilliseconds_;
    return true;
  }

 private:
  const char* directory_;
  long long start_ = -1;
  long sleepMilliseconds_ = 1;
  bool noticeShown_ = false;
};

void Woken(int) {}

// The thread that wakes a thread waiting in a blocking flock every 20 ms. It
// is made at the first wait and then kept, idle between waits, until the
// process ends: a wait ends without waiting for it. Its sleeps are relative,
// so they do not depend on what the clock says.
class Ticker {
 public:
  // The one ticker, made at the first call; nullptr where no thread can be had.
  static Ticker* Get() {
    // Kept until the process ends, as its thread is.
    static Ticker* const ticker = [] {
      auto* made = new (std::nothrow) Ticker;
      if (made != nullptr && !made->thread_.Start(Run, made)) {
        delete made;
        made = nullptr;
      }
      return made;
    }();
    return ticker;
  }

  // Wakes the calling thread from now on.
  void Begin() {
    const std::lock_guard<std::mutex> hold(mutex_);
    target_ = pthread_self();
    active_ = true;
    changed_.notify_one();
  }
  // Wakes no thread any more, from the return on.
  void End() {
    const std::lock_guard<std::mutex> hold(mutex_);
    active_ = false;
  }

 private:
  Ticker() = default;

  static void Run(void* context) {
    auto& ticker = *static_cast<Ticker*>(context);
    for (;;) {
      {
        std::unique_lock<std::mutex> hold(ticker.mutex_);
        ticker.changed_.wait(hold, [&ticker] { return ticker.active_; });
      }
      const timespec pause{0, 20'000'000L};
      ::nanosleep(&pause, nullptr);
      const std::lock_guard<std::mutex> hold(ticker.mutex_);
      if (ticker.active_) ::pthread_kill(ticker.target_, SIGURG);
    }
  }

  std::mutex mutex_;
  std::condition_variable changed_;
  bool active_ = false;
  pthread_t target_{};
  ThreadHandle thread_;
};

// While it lives, the thread that made it is woken from a blocking call every
// 20 ms by SIGURG, unless running() is false.
class Waker {
 public:
  Waker() {
    struct sigaction wake {};
    wake.sa_handler = Woken;
    sigemptyset(&wake.sa_mask);
    ticker_ = Ticker::Get();
    if (ticker_ == nullptr) return;
    if (::sigaction(SIGURG, &wake, &previous_) != 0) {
      ticker_ = nullptr;
      return;
    }
    ticker_->Begin();
  }
  ~Waker() {
    if (ticker_ == nullptr) return;
    ticker_->End();
    ::sigaction(SIGURG, &previous_, nullptr);
  }
  Waker(const Waker&) = delete;
  Waker& operator=(const Waker&) = delete;

  [[nodiscard]] bool running() const { return ticker_ != nullptr; }

 private:
  Ticker* ticker_ = nullptr;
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

Attempt BindName(const struct stat& status, Wait& wait, int& holder) {
  char name[64];
  std::snprintf(name, sizeof name, "vorl-lock-%llx-%llx",
                static_cast<unsigned long long>(status.st_dev),
                static_cast<unsigned long long>(status.st_ino));
  for (;;) {
    holder = BindAbstractName(name);
    if (holder >= 0) return Attempt::kTaken;
    if (errno == EINTR) continue;
    if (errno != EADDRINUSE) return Attempt::kNoLock;
    if (!wait.Again()) return Attempt::kTimedOut;
  }
}

}  // namespace

DirectoryLock::DirectoryLock(const char* path) {
  // Only "/" separates directories here: a backslash is part of a name.
  char directory[kDirectoryCapacity] = ".";
  const char* slash = std::strrchr(path, '/');
  if (slash != nullptr) {
    const auto length = static_cast<std::size_t>(slash - path) + 1;
    if (length >= sizeof directory) return;
    std::memcpy(directory, path, length);
    directory[length] = '\0';
    // Named without the separator, unless it is the root.
    std::memcpy(directory_, directory, length);
    directory_[length > 1 ? length - 1 : length] = '\0';
    descriptor_ = ::open(directory, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  } else {
    descriptor_ = WorkingDirectoryDescriptor();
    shared_ = true;
  }

  Wait wait(directory_);
  struct stat status;
  bool known = false;
  if (descriptor_ >= 0) {
    known = ::fstat(descriptor_, &status) == 0;
    const Attempt locked = LockDescriptor(descriptor_, wait);
    if (locked != Attempt::kTaken) {
      if (!shared_) ::close(descriptor_);
      descriptor_ = -1;
      if (locked == Attempt::kTimedOut) {
        timedOut_ = true;
        return;
      }
    }
  } else {
    known = ::stat(directory, &status) == 0;
  }
  // A run that can open the directory takes the name only where some other
  // run may have nothing else: a directory that some class of users may write
  // but not list.
  if (!known || (descriptor_ >= 0 && !WritableUnlisted(status.st_mode))) return;
  if (BindName(status, wait, nameHolder_) == Attempt::kTimedOut) {
    // The whole step waits, or none of it: the flock goes as well.
    Release();
    timedOut_ = true;
  }
}

DirectoryLock::~DirectoryLock() { Release(); }

void DirectoryLock::Release() {
  if (nameHolder_ >= 0) ::close(nameHolder_);
  nameHolder_ = -1;
  if (descriptor_ < 0) return;
  if (shared_) {
    ::flock(descriptor_, LOCK_UN);
  } else {
    // Closing the only descriptor of the open directory ends the lock.
    ::close(descriptor_);
  }
  descriptor_ = -1;
}

}  // namespace vorl
