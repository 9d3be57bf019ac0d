// Taking turns with other runs that write into the same directory.
#pragma once

namespace vorl {

// Holds an exclusive advisory lock (flock) on the directory that holds the
// file `path` while the object lives, so that runs sharing an output
// directory take turns at the steps that use the program's shared names
// there (the single-part work file, a posting's temporary files). The lock
// is taken on the directory itself, so it leaves no file behind. Where no
// lock can be had (a file system without locks, a directory that does not
// open), the object holds none and the run goes on as if it were alone.
class DirectoryLock {
 public:
  explicit DirectoryLock(const char* path);
  ~DirectoryLock();
  DirectoryLock(const DirectoryLock&) = delete;
  DirectoryLock& operator=(const DirectoryLock&) = delete;

 private:
  int descriptor_ = -1;
  // The descriptor is the one kept open for the working directory: the lock
  // is released, the descriptor stays.
  bool shared_ = false;
};

}  // namespace vorl
