// Names in the file system, as opposed to open files: what each system does
// with them (renames, removal, kinds, the names of stored files, a
// directory's listing) is declared in platform/os.h under "Names"; here is
// what is built on that, the sorted pattern search, and the lock of a
// directory that runs sharing it take turns at.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "platform/handle.h"
#include "platform/os.h"

namespace vorl {

// A search for the regular files of a directory whose names match a
// pattern (fnmatch rules, case-sensitive). Hidden names (a leading dot) and
// everything that is not a regular file never match; a symbolic link counts by
// what it points to. The names are taken and sorted in byte order at First, so
// files that the run creates later are never returned.
class PatternSearch {
 public:
  // Starts the search. Returns 0 and the first name in `name` when at least one
  // entry matches, else non-zero (and the search holds nothing); also when
  // there was no memory for the whole list. Gives `name` room for any name,
  // so that Next, given the same string, needs no memory.
  [[nodiscard]] int First(const char* pattern, std::string& name) {
    return First("", pattern, name);
  }
  // The same in `directory` (empty for the current one, else ending with a
  // separator): the names returned have `directory` in front.
  [[nodiscard]] int First(const char* directory, const char* pattern, std::string& name);

  // Returns 0 and the next name that is still a regular file, passing over
  // entries that have gone since First; non-zero when none is left.
  [[nodiscard]] int Next(std::string& name);

  // The number of names that First took, returned or not.
  [[nodiscard]] long long Count() const { return static_cast<long long>(names_.size()); }
  // The names that First took, in the order they are returned; unchanged
  // until Close.
  [[nodiscard]] const std::vector<std::string>& Names() const { return names_; }
  // The position in Names() of the name returned last.
  [[nodiscard]] std::size_t Position() const { return next_ - 1; }
  // Ends the search and releases its list.
  void Close();

 private:
  std::vector<std::string> names_;
  std::size_t next_ = 0;
};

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

  // What holds the lock, as each system takes it: on POSIX the directory's
  // descriptor, under its flock, and the socket that holds the directory's
  // abstract name; on Windows the named mutex, in `held_`.
  OsHandle held_;
  OsHandle nameHolder_;
  // POSIX: `held_` is the descriptor kept open for the working directory,
  // which stays when the lock is released.
  bool shared_ = false;
  bool timedOut_ = false;
  char directory_[kDirectoryCapacity] = ".";
};

}  // namespace vorl
