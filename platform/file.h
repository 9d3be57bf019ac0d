// An open file in byte mode: the only way the program reads and writes files.
#pragma once

#include <cstddef>
#include <memory>

#include "platform/io_buffer.h"

namespace vorl {

class IoThread;

// One open file. Owns its descriptor and closes it when destroyed. Reads go
// through a large buffer of the object's own; once a read has filled it, a
// thread of the file's own reads the next bytes while the caller takes these,
// until a Seek or the close. Writes go straight to the
// system, so a failed write is reported by the call that made it, unless
// BufferWrites() was called: then they are gathered into large writes. A full
// buffer is passed on by a thread of the file's own while the caller goes on,
// and its failure is reported by the next Write, WriteSpace, Seek, Flush or
// Close; Flush, Seek and Close wait until every gathered byte is passed on.
class File {
 public:
  File();
  File(File&& other) noexcept;
  File& operator=(File&& other) noexcept;
  File(const File&) = delete;
  File& operator=(const File&) = delete;
  ~File();

  // Each opener returns 0 and sets `file`, or returns the errno of the failure.
  //
  // A source file is read as the user names it: a symbolic link is followed.
  // Opens it for reading ("rb"); a directory is refused with EISDIR, since
  // reading it could only fail later.
  [[nodiscard]] static int OpenSource(const char* path, File& file);

  // The program's own files (work files, part-info files and their temporary
  // files) lie in directories that others may write to, so that a link or a
  // FIFO planted under one of their names must not turn a write into someone
  // else's file or block the run. These openers never follow a symbolic link
  // at the end of `path` (ELOOP), never wait for a FIFO's other end, and
  // refuse what opens but is not a regular file: EISDIR for a directory,
  // EINVAL for anything else. The emptying openers also refuse a file that has
  // other names as well (EMLINK), since emptying it would empty those too.
  //
  // Opens an existing file for reading ("rb").
  [[nodiscard]] static int OpenRead(const char* path, File& file);
  // Creates or empties a file for reading and writing ("w+b").
  [[nodiscard]] static int CreateReadWrite(const char* path, File& file);
  // Creates or empties a file for writing ("wb").
  [[nodiscard]] static int CreateWrite(const char* path, File& file);
  // Opens an existing file for reading and writing without emptying it ("r+b").
  [[nodiscard]] static int OpenUpdate(const char* path, File& file);
  // Creates a file for reading and writing that has no name yet, in the
  // directory that would hold `path` (open with O_TMPFILE); it gets one
  // through LinkAs, or vanishes when closed. Fails where the file system or
  // the system cannot do this.
  [[nodiscard]] static int CreateUnnamedBeside(const char* path, File& file);

  // Gives the file the name `path` as well, never replacing anything that
  // stands there (linkat). Returns 0, kRenameTargetExists when `path` exists,
  // or the errno of the failed call.
  [[nodiscard]] int LinkAs(const char* path);

  [[nodiscard]] bool IsOpen() const { return descriptor_ >= 0; }

  // Puts the last `count` bytes taken (by NextPiece or Consume) back in
  // front of the unread ones, so that the next read finds them again. Valid
  // right after the call that took them, for at most the bytes it took.
  void Unread(std::size_t count) { readStart_ -= count; }

  // Finds the next piece of input: the bytes up to and including the next
  // line feed, or `maxLength` bytes (1 to kIoBufferSize), or up to the end of the
  // input, whichever comes first. On success `piece` points at them inside the
  // read buffer, valid until the next call on this file, and `length` counts
  // them; `textLength` counts those before the first zero byte among them (or
  // all of them). Returns false when the input was at its end before a single
  // byte, or when reading failed (then ReadErrno() is non-zero and the piece is
  // lost).
  [[nodiscard]] bool NextPiece(std::size_t maxLength, const char*& piece, std::size_t& length,
                               std::size_t& textLength);

  // The buffered bytes not read yet, without reading more: `length` may be 0.
  // Valid until the next call on this file. Consume(n) then takes the first n
  // of them as read.
  void PeekBuffered(const char*& data, std::size_t& length) const {
    data = readBuffer_.data() + readStart_;
    length = readEnd_ - readStart_;
  }
  void Consume(std::size_t count) { readStart_ += count; }

  // Reads like fgets: the next piece of at most `bound` - 1 bytes, copied into
  // `buffer` (`bound` bytes, 2 or more) with a terminating zero after it.
  // Returns false as NextPiece does.
  [[nodiscard]] bool ReadRawLine(char* buffer, int bound);

  // The errno of a failed read, 0 while none has failed.
  [[nodiscard]] int ReadErrno() const { return readErrno_; }

  // Gathers later writes into large ones, until the file is closed.
  // Returns false (and writes stay direct) when no buffer could be had.
  bool BufferWrites();

  // Writes all `length` bytes at the current position. Returns 0 or the errno
  // of the failed write (ENOSPC for a write that the system cut short).
  [[nodiscard]] int Write(const void* data, std::size_t length);

  // Room for `size` bytes (at most kIoBufferSize) to be written in place in
  // the buffer of gathered writes, passing what is gathered on first when it
  // has less room. Returns nullptr when writes are not gathered (`error` 0)
  // or when passing them on failed (`error` set).
  [[nodiscard]] void* WriteSpace(std::size_t size, int& error);
  // Counts `size` bytes put at the last WriteSpace as written.
  void CommitWrite(std::size_t size) { writePending_ += size; }

  // Passes gathered writes on to the system. Returns 0 or errno.
  [[nodiscard]] int Flush();

  // Moves the position to `offset` bytes from the start, after passing
  // gathered writes on. Returns 0 or errno.
  [[nodiscard]] int Seek(long long offset);

  // Length of the open file in bytes, or -1 when it cannot be determined.
  // Gathered writes that are not passed on yet do not count; one that is
  // being passed on is waited for.
  [[nodiscard]] long long Length();

  // Bytes that an unprivileged writer may still add to the file's file system,
  // or -1 when the system cannot tell (fstatvfs: f_bavail times f_frsize).
  [[nodiscard]] long long AvailableSpace() const;

  // Passes gathered writes on and closes the file. Returns 0 or the errno of
  // the first failure; closing a file that is not open does nothing.
  int Close();

 private:
  explicit File(int descriptor);
  // Opens `path` with the system's open flags `flags`; 0 or errno.
  static int Open(const char* path, int flags, File& file);
  // Opens one of the program's own files with `flags` as the rules above say;
  // O_TRUNC in `flags` empties the file once it is known to be safe to.
  static int OpenOwn(const char* path, int flags, File& file);
  // Puts the unread bytes in front of the next read, in the back half of the
  // buffer that read lands in, and reads (or takes what the read-ahead thread
  // read); false at the end of input or on a read error.
  bool Refill();
  // Hands the full buffer of gathered writes to the write-behind thread (or
  // writes it here when there can be none) and goes on in the spare one.
  // Returns 0 or the errno of an earlier failed write.
  int PassOnFullBuffer();
  // Waits for the write-behind thread, keeping a failure in writeErrno_.
  void AwaitWriteBehind();
  // Begins reading the next kIoBufferSize bytes into readSpare_ on the
  // read-ahead thread (nothing happens where there can be none).
  void StartReadAhead();
  // Waits for the read-ahead thread, so that the position is still.
  void AwaitReadAhead();
  // Offset in the read buffer of the first zero byte at or after `from` and
  // before `to` (both offsets in the buffered bytes), or kNoZero.
  std::size_t FindZero(std::size_t from, std::size_t to);

  int descriptor_ = -1;
  int readErrno_ = 0;
  bool readEnded_ = false;
  IoBuffer readBuffer_;
  // The buffer that the next read goes into while readBuffer_ is decoded,
  // and its thread.
  IoBuffer readSpare_;
  std::unique_ptr<IoThread> readAhead_;
  bool readAheadInFlight_ = false;
  std::size_t readStart_ = 0;
  std::size_t readEnd_ = 0;
  // What is known of zero bytes in the buffer: [.., zeroSearched_) holds no
  // zero byte unless it is the one at zeroFound_, so no byte is searched twice.
  static constexpr std::size_t kNoZero = static_cast<std::size_t>(-1);
  std::size_t zeroFound_ = kNoZero;
  std::size_t zeroSearched_ = 0;
  IoBuffer writeBuffer_;
  std::size_t writePending_ = 0;
  // The buffer being passed on while writeBuffer_ fills, and its thread.
  IoBuffer writeSpare_;
  std::unique_ptr<IoThread> writeBehind_;
  bool writeInFlight_ = false;
  int writeErrno_ = 0;  // of a write passed on behind, not reported yet
};

}  // namespace vorl
