// The files that the read-ahead threads open, and the descriptors they take.
#pragma once

#include <sys/stat.h>

namespace vorl {

// A source file that a read-ahead thread has open for reading. A helper
// opens only what the run itself would open, and never takes a descriptor
// the run needs:
// - a name is opened only once it is known to be a regular file, with no
//   moment in which it could be a FIFO (whose waiting writer an open would
//   release) or a device (OpenRegularFile);
// - a descriptor is kept only while the process is well below its descriptor
//   limit (its number under half of RLIMIT_NOFILE), and none is opened while
//   an open of the run waits for the ones that helpers hold (HelperFilesPause).
class HelperFile {
 public:
  HelperFile() = default;
  HelperFile(HelperFile&& other) noexcept;
  HelperFile& operator=(HelperFile&& other) noexcept;
  HelperFile(const HelperFile&) = delete;
  HelperFile& operator=(const HelperFile&) = delete;
  // Closes it, as Close does.
  ~HelperFile();

  // Opens `path` (a symbolic link followed) for reading by the rules above,
  // closing what this held, and sets `status` to what fstat found of it.
  // False, with nothing open, where it is gone, is not a regular file, cannot
  // be opened, or the rules forbid it.
  [[nodiscard]] bool Open(const char* path, struct stat& status);

  [[nodiscard]] int get() const { return descriptor_; }
  [[nodiscard]] bool IsOpen() const { return descriptor_ >= 0; }

  // Closes it and gives its descriptor back; closing twice does nothing.
  void Close();

 private:
  int descriptor_ = -1;
};

// True where HelperFile::Open can open anything on this system.
[[nodiscard]] bool HelperFilesSupported();

// True while an open of the run waits for the descriptors that helpers hold:
// a helper that holds one for later gives it up.
[[nodiscard]] bool HelperFilesWanted();

// For the run's thread, after an open that failed with EMFILE or ENFILE: while
// it lives, helpers open nothing. Held() tells whether they hold descriptors
// now, WaitUntilNoneHeld waits until they have given all theirs back.
class HelperFilesPause {
 public:
  HelperFilesPause();
  ~HelperFilesPause();
  HelperFilesPause(const HelperFilesPause&) = delete;
  HelperFilesPause& operator=(const HelperFilesPause&) = delete;

  [[nodiscard]] static bool Held();
  void WaitUntilNoneHeld();
};

}  // namespace vorl
