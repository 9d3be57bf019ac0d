// Reading the next sources of a pattern run into memory while one is decoded.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "platform/io_buffer.h"

namespace vorl {

// What tells one version of a file from another: the file (device and inode),
// its length, and the times of its last write and last change, to the
// nanosecond where the file system keeps them.
struct FileVersion {
  unsigned long long device = 0;
  unsigned long long inode = 0;
  long long size = 0;
  long long modifiedSeconds = 0;
  long long modifiedNanoseconds = 0;
  long long changedSeconds = 0;
  long long changedNanoseconds = 0;
  bool operator==(const FileVersion&) const = default;
};

// Reads the next source of a search list whole into memory, on a thread of
// its own, while the caller decodes the current one, so that the copy out of
// the system's cache is not made on the decoding thread. It reads only: it
// decodes nothing, writes nothing, neither prints nor counts, and passes over
// without a word a name that is gone, is not a regular file, is larger than a
// read's room, or cannot be read; it opens nothing else (a FIFO that has come
// under a listed name is never opened), and takes no descriptor while the
// process is short of them.
//
// The caller still opens each source at its turn, as it would without this,
// and takes the bytes read ahead only when the file it opened is the version
// that was read (Take) and nobody can have changed it since: the file was read
// under a read lease, which no process could have while the file was open for
// writing, and which any open for writing since has broken. Where a lease
// cannot be had (a file open for writing, another owner's file, a file system
// without leases), the file is read at its turn; on a system without leases
// nothing is read ahead (Supported). The file read ahead stays open, and its
// lease held, until it is handed over or dropped. A file that changed in the
// last kSettledSeconds before its read is not read ahead either.
//
// Reading ahead pays only for files large enough: a process with a thread
// pays for it in every system call on a descriptor, and each hand-over costs a
// wake-up. So the thread runs only while the files that the caller opens are
// worth it (at least kWorthwhileBytes, and fitting a read's room), and ends
// after kRestAfter files in a row that are not.
class SourcePrefetch {
 public:
  // Files read ahead of the caller's turn at most, each in an I/O buffer.
  static constexpr std::size_t kFilesAhead = 1;
  // Lists shorter than this are not read ahead: a few files gain less than the
  // thread costs to make.
  static constexpr std::size_t kFewestNames = 8;
  // The smallest file whose copy is worth a hand-over between threads.
  static constexpr long long kWorthwhileBytes = 256 << 10;
  // Files in a row not worth it, after which the thread ends.
  static constexpr std::size_t kRestAfter = 16;
  // A file read ahead must not have changed this long before its read.
  static constexpr long long kSettledSeconds = 3;

  // Whether this system reads sources ahead at all; where it does not, Start
  // does nothing and every file is read at its turn.
  static bool Supported();

  SourcePrefetch();
  SourcePrefetch(const SourcePrefetch&) = delete;
  SourcePrefetch& operator=(const SourcePrefetch&) = delete;
  // Stops as Stop does.
  ~SourcePrefetch();

  // Readies reading ahead over `names` (paths relative to the current
  // directory), which must stay unchanged until Stop; a name for which
  // `passedOver` is true is never read. The thread starts at the first file
  // worth it that the caller opens. Does nothing for a list shorter than
  // kFewestNames, where no buffer can be had, while another SourcePrefetch
  // runs, or where the system reads nothing ahead (Supported); where no
  // thread can be had, nothing is read ahead.
  void Start(const std::vector<std::string>& names, bool (*passedOver)(const std::string&));

  // The caller has come to names[index]: what was read of the files before it
  // is dropped, and reading moves on from it (a file that the thread has not
  // come to yet is still read by it, and Take waits for that read).
  void Reached(std::size_t index);

  // Ends reading ahead: waits for the read in progress, ends the thread and
  // gives the buffers back.
  void Stop();

  // For the opener of a source, on the caller's thread, once for each regular
  // file it opens: where the running SourcePrefetch has read the file of the
  // caller's turn whole, `path` is its name in the list and `opened` the
  // version that the opener found, puts the buffer holding its bytes into
  // `buffer` (which must hold none) and returns true. The bytes are the file's
  // whole content, `length` of them at buffer.data() + kIoBufferSize. Waits
  // for a read of that file in progress. False, with `buffer` untouched, in
  // every other case. Starts or ends the thread by the size of `opened`.
  [[nodiscard]] static bool Take(const char* path, const FileVersion& opened, IoBuffer& buffer,
                                 std::size_t& length);

  // For the opener of a file, on the caller's thread, where an open failed
  // for want of descriptors (EMFILE, ENFILE), or an open for writing met a
  // lease (EWOULDBLOCK): waits for a read in progress, then closes the files
  // read ahead and not handed over, which gives up their leases; their bytes
  // are dropped (they are read at their turn). Defined where sources are
  // read ahead (POSIX); no opener calls it elsewhere.
  static void GiveBackFiles();

 private:
  struct Shared;
  std::unique_ptr<Shared> shared_;
  // The one that runs, which Take serves; used on the caller's thread only.
  static Shared* running_;
};

}  // namespace vorl
