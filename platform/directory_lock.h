// Taking turns with other runs that write into the same directory.
#pragma once

#include <cstddef>

namespace vorl {

// How long a step waits for a lock that another process holds before it says
// so on standard error, and before it gives up, in milliseconds.
constexpr long long kLockNoticeMilliseconds = 2'000;
constexpr long long kLockLimitMilliseconds = 10 * 60 * 1'000;

// Holds an exclusive lock on the directory that holds the file `path` while
// the object lives, so that runs sharing an output directory take turns at
// the steps that use the program's shared names there (the single-part work
// file, a posting's files). The lock leaves no file behind: on POSIX systems
// it is an advisory lock (flock) on the directory itself and on Linux, where
// some users may write into the directory but not list it (mode 0733), also
// an abstract socket name made from the directory's device and inode, which
// is all that the runs of those users can take; on Windows a named mutex.
//
// A lock that another process holds is waited for: past
// kLockNoticeMilliseconds the wait says "vorl: waiting for another run in
// %s" (the directory) on standard error, once for that wait; at
// kLockLimitMilliseconds it ends and TimedOut() is true, so that another user
// who holds the lock of a shared directory delays a run but never stops it.
// Where no lock can be had at all (a file system without locks), the object
// holds none and the run goes on as if it were alone.
class DirectoryLock {
 public:
  explicit DirectoryLock(const char* path);
  ~DirectoryLock();
  DirectoryLock(const DirectoryLock&) = delete;
  DirectoryLock& operator=(const DirectoryLock&) = delete;

  // True when another process held the lock for the whole wait: the step
  // must not touch the directory's shared names.
  [[nodiscard]] bool TimedOut() const { return timedOut_; }
  // The directory as the messages name it: the part of `path` before its
  // last separator, or "." for the working directory.
  [[nodiscard]] const char* directory() const { return directory_; }

  static constexpr std::size_t kDirectoryCapacity = 4096;

 private:
  // Gives up whatever is held.
  void Release();

  int descriptor_ = -1;
  // The descriptor is the one kept open for the working directory: the lock
  // is released, the descriptor stays.
  bool shared_ = false;
  // The socket that holds the directory's abstract name, or -1.
  int nameHolder_ = -1;
  bool timedOut_ = false;
  char directory_[kDirectoryCapacity] = ".";
};

}  // namespace vorl
