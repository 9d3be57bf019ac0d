// An open file in byte mode: the only way the program reads and writes files.
#pragma once

#include <cstddef>
#include <memory>

namespace vorl {

// One open file. Owns its descriptor and closes it when destroyed. Reads go
// through a buffer of the object's own; writes go straight to the system, so
// a failed write is reported by the call that made it.
class File {
 public:
  File() = default;
  File(File&& other) noexcept;
  File& operator=(File&& other) noexcept;
  File(const File&) = delete;
  File& operator=(const File&) = delete;
  ~File();

  // Each opener returns 0 and sets `file`, or returns the errno of the failure.
  // Opens an existing file for reading ("rb"). A directory is refused with
  // EISDIR, since reading it could only fail later.
  [[nodiscard]] static int OpenRead(const char* path, File& file);
  // Creates or empties a file for reading and writing ("w+b").
  [[nodiscard]] static int CreateReadWrite(const char* path, File& file);
  // Creates or empties a file for writing ("wb").
  [[nodiscard]] static int CreateWrite(const char* path, File& file);
  // Opens an existing file for reading and writing without emptying it ("r+b").
  [[nodiscard]] static int OpenUpdate(const char* path, File& file);

  [[nodiscard]] bool IsOpen() const { return descriptor_ >= 0; }

  // Reads like fgets: bytes up to and including the next line feed, or
  // `bound` - 1 bytes, or up to the end of the input, whichever comes first,
  // and stores a terminating zero after them. `buffer` holds `bound` bytes
  // (bound >= 2). Returns false when the input was at its end before a single
  // byte was read, or when reading failed (then ReadFailed() is true).
  [[nodiscard]] bool ReadRawLine(char* buffer, int bound);

  // True once a read has failed with an error (as opposed to the end of input).
  [[nodiscard]] bool ReadFailed() const { return readErrno_ != 0; }
  [[nodiscard]] int ReadErrno() const { return readErrno_; }

  // Writes all `length` bytes at the current position. Returns 0 or the errno
  // of the failed write (ENOSPC for a write that the system cut short).
  [[nodiscard]] int Write(const void* data, std::size_t length);

  // Moves the position to `offset` bytes from the start. Returns 0 or errno.
  [[nodiscard]] int Seek(long long offset);

  // Length of the open file in bytes, or -1 when it cannot be determined.
  [[nodiscard]] long long Length() const;

  // Bytes that an unprivileged writer may still add to the file's file system,
  // or -1 when the system cannot tell (fstatvfs: f_bavail times f_frsize).
  [[nodiscard]] long long AvailableSpace() const;

  // Closes the file. Returns 0 or the errno of close; closing a file that is
  // not open does nothing and returns 0.
  int Close();

 private:
  explicit File(int descriptor) : descriptor_(descriptor) {}
  // Opens `path` with the system's open flags `flags`; 0 or errno.
  static int Open(const char* path, int flags, File& file);
  // Refills the read buffer; returns false at the end of input or on error.
  bool Refill();

  int descriptor_ = -1;
  int readErrno_ = 0;
  std::unique_ptr<char[]> readBuffer_;
  std::size_t readStart_ = 0;
  std::size_t readEnd_ = 0;
};

}  // namespace vorl
