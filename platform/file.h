// An open file in byte mode: the only way the program reads and writes files.
#pragma once

#include <cstddef>

#include "platform/io_channel.h"
#include "platform/os.h"
#include "platform/read_side.h"
#include "platform/write_side.h"

namespace vorl {

// One open file, made of three owners: the channel (the descriptor and the one
// worker thread that may move its bytes while the caller goes on), the read
// side (read buffer, refill, read-ahead) and the write side (gathered writes,
// write-behind). Reads go through a large buffer of the file's own; once a
// read has filled it, the worker reads the next bytes while the caller takes
// these, until a Seek or the close. Writes go straight to the system, so a
// failed write is reported by the call that made it, unless BufferWrites() or
// WriteSpace() was called: then they are gathered into large writes, a full
// buffer is passed on by the worker while the caller goes on, and its failure
// is reported by the next Write, WriteSpace, Seek, Flush or Close; Flush, Seek
// and Close wait until every gathered byte is passed on.
//
// As with stdio, a Seek comes between writing and reading, either way round:
// the read side knows nothing of gathered writes, and the write side nothing
// of bytes read ahead.
class File {
 public:
  File() = default;
  // Moving onto a file that is open closes it without passing its gathered
  // writes on: Close it first where they matter.
  File(File&& other) noexcept = default;
  File& operator=(File&& other) noexcept = default;
  File(const File&) = delete;
  File& operator=(const File&) = delete;
  // Closes the file, as Close does.
  ~File();

  // Opens `path` for `intent` (platform/os.h: what the program opens and
  // why). Returns 0 and sets `file` (closing what it held, as Close would),
  // or returns the errno of the failure and leaves `file` as it was. An open that fails for want of
  // descriptors (EMFILE, ENFILE) while the threads that read sources ahead
  // hold some is made again once they have given theirs back. The openers
  // below say what each intent does.
  [[nodiscard]] static int Open(const char* path, OpenIntent intent, File& file);

  // A source file is read as the user names it: a symbolic link is followed.
  // Opens it for reading ("rb"); a directory is refused with EISDIR, since
  // reading it could only fail later. Where a pattern run read this very
  // version of the file ahead (SourceQueue), its bytes are taken as read.
  [[nodiscard]] static int OpenSource(const char* path, File& file) {
    return Open(path, OpenIntent::kSource, file);
  }
  // Standard input as a source, read once to its end: a handle of its own
  // for it (dup), so that closing the file leaves standard input open.
  [[nodiscard]] static int OpenStandardInput(File& file) {
    return Open("", OpenIntent::kStandardInput, file);
  }

  // The program's own files (work files, part-info files and their temporary
  // files) lie in directories that others may write to, so that a link or a
  // FIFO planted under one of their names must not turn a write into someone
  // else's file or block the run. These openers never follow a symbolic link
  // at the end of `path` (ELOOP), never wait for a FIFO's other end, and
  // refuse what opens but is not a regular file: EISDIR for a directory,
  // EINVAL for anything else. The emptying openers also refuse a file that has
  // other names as well (EMLINK), since emptying it would empty those too.
  // Files they create get the permissions fopen gives (0666 less the umask).
  //
  // Opens an existing file for reading ("rb").
  [[nodiscard]] static int OpenRead(const char* path, File& file) {
    return Open(path, OpenIntent::kOwnToRead, file);
  }
  // Creates or empties a file for reading and writing ("w+b").
  [[nodiscard]] static int CreateReadWrite(const char* path, File& file) {
    return Open(path, OpenIntent::kOwnEmptiedReadWrite, file);
  }
  // Creates or empties a file for writing ("wb").
  [[nodiscard]] static int CreateWrite(const char* path, File& file) {
    return Open(path, OpenIntent::kOwnEmptiedToWrite, file);
  }
  // Opens an existing file for reading and writing without emptying it ("r+b").
  [[nodiscard]] static int OpenUpdate(const char* path, File& file) {
    return Open(path, OpenIntent::kOwnToUpdate, file);
  }
  // Creates a file for reading and writing that has no name yet, in the
  // directory that would hold `path` (open with O_TMPFILE); it gets one
  // through LinkAs, or vanishes when closed. Fails where the file system or
  // the system cannot do this (EOPNOTSUPP, or EISDIR from some file systems),
  // which is so on every system but Linux.
  [[nodiscard]] static int CreateUnnamedBeside(const char* path, File& file) {
    return Open(path, OpenIntent::kUnnamedBeside, file);
  }

  // Gives the file the name `path` as well, never replacing anything that
  // stands there (linkat). Returns 0, kRenameTargetExists when `path` exists,
  // or the errno of the failed call.
  [[nodiscard]] int LinkAs(const char* path) { return NameOpenFile(channel_.Settled(), path); }

  [[nodiscard]] bool IsOpen() const { return channel_.IsOpen(); }

  // Reading. The bytes read and not taken yet, `length` of them at `data`,
  // without reading more (`length` may be 0); valid until the next call on
  // this file other than Consume and Unread.
  void PeekBuffered(const char*& data, std::size_t& length) const { reader_.Peek(data, length); }
  // Takes the first `count` of them as read.
  void Consume(std::size_t count) { reader_.Consume(count); }
  // Puts the last `count` bytes taken back in front of the unread ones, so
  // that the next peek finds them again. Valid right after the Consume that
  // took them, for at most the bytes it took.
  void Unread(std::size_t count) { reader_.Unread(count); }
  // Reads more input behind the unread bytes, which stay in front of it; there
  // must be fewer of them than CarryLimit(). Returns false at the end of input
  // or when reading failed (then ReadErrno() is non-zero); the end stays the
  // end until a Seek.
  [[nodiscard]] bool Refill() { return reader_.Refill(channel_); }
  // The most unread bytes that Refill keeps in front of what it reads, so the
  // longest piece that a reader can see whole: kIoBufferSize, or less where
  // memory was short.
  [[nodiscard]] std::size_t CarryLimit() const { return reader_.CarryLimit(); }
  // The errno of a failed read, 0 while none has failed.
  [[nodiscard]] int ReadErrno() const { return reader_.error(); }
  // Bytes read from the file so far, ahead of what was taken by a buffer at most.
  [[nodiscard]] long long BytesRead() const { return reader_.bytesRead(); }
  // Takes the input as raw article bodies from now on: each line without the
  // dot a news server adds in front of a leading dot, and the end of input at
  // the "." line that ends each article (platform/read_side.h).
  void ReadNntpArticles() { reader_.ReadNntpArticles(); }
  // After the end of an article: goes on behind it; false at the real end.
  [[nodiscard]] bool NextArticle() { return reader_.NextArticle(); }

  // Gathers later writes into large ones, until the file is closed. Returns
  // false (and writes stay direct) when no buffer could be had.
  bool BufferWrites() { return writer_.Gather(); }

  // Writes all `length` bytes at the current position. Returns 0 or the errno
  // of the failed write (ENOSPC for a write that the system cut short).
  [[nodiscard]] int Write(const void* data, std::size_t length) {
    return writer_.Write(channel_, data, length);
  }

  // Room for `size` bytes (at most kWriteSpaceLimit) to be written in place
  // at the end of the gathered writes, passing what is gathered on first when
  // it has less room. There always is room: writes are gathered from then on,
  // in a smaller buffer where memory is short, or at the least in a block of
  // the file's own. Returns nullptr only when passing on failed, with `error`
  // set (0 otherwise).
  [[nodiscard]] void* WriteSpace(std::size_t size, int& error) {
    return writer_.Space(channel_, size, error);
  }
  // Counts `size` bytes put at the last WriteSpace as written.
  void CommitWrite(std::size_t size) { writer_.Commit(size); }
  // Bytes from the place that the last WriteSpace gave to the end of the
  // buffer that gathers the writes (at least the size asked for there), all
  // of which may be written in place. Bytes written there beyond those
  // committed stay put for the next WriteSpace, which begins with them unless
  // it has to pass the buffer on for want of room (WriteSide::SpaceLeft).
  [[nodiscard]] std::size_t WriteSpaceLeft() const { return writer_.SpaceLeft(); }

  // Passes gathered writes on, then writes all `length` bytes straight from
  // `data` and waits for them. Returns 0 or errno.
  [[nodiscard]] int WriteThrough(const void* data, std::size_t length) {
    return writer_.WriteThrough(channel_, data, length);
  }

  // Passes gathered writes on to the system. Returns 0 or errno.
  [[nodiscard]] int Flush() { return writer_.Flush(channel_); }

  // Moves the position to `offset` bytes from the start, after passing
  // gathered writes on and forgetting the bytes read. Returns 0 or errno.
  [[nodiscard]] int Seek(long long offset);

  // Length of the open file in bytes (fstat), or -1 when it cannot be
  // determined. Gathered writes that are not passed on yet do not count; one
  // that is being passed on is waited for.
  [[nodiscard]] long long Length() { return FileLength(channel_.Settled()); }

  // Length() as the opener of one of the program's own files found it, for a
  // caller that asks before anything is read or written: the opener's check
  // has just looked, so the system is not asked again. Elsewhere, Length().
  [[nodiscard]] long long LengthAtOpen() { return lengthAtOpen_ >= 0 ? lengthAtOpen_ : Length(); }

  // Bytes that an unprivileged writer may still add to the file's file system,
  // or -1 when the system cannot tell (fstatvfs: f_bavail times f_frsize, or
  // f_bsize where f_frsize is 0).
  [[nodiscard]] long long AvailableSpace() { return SpaceAvailable(channel_.Settled()); }

  // Passes gathered writes on and closes the file. Returns 0 or the errno of
  // the first failure; closing a file that is not open does nothing.
  int Close();

 private:
  // The channel comes first: a file moved onto another ends that one's worker
  // before its buffers go.
  IoChannel channel_;
  ReadSide reader_;
  WriteSide writer_;
  // What the opener's fstat found, or -1 where it did not look.
  long long lengthAtOpen_ = -1;
};

}  // namespace vorl
