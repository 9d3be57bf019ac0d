// Reading the next sources of a pattern run ahead while one is decoded.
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

// Reads ahead of the caller's turn in a search list, on a few threads of its
// own, in two ways: it brings the next files into the system's cache (at most
// kFilesAhead files and kBytesAhead bytes ahead), and where the system has
// read leases it reads the file after the turn whole into memory, so that the
// copy out of the cache is not made on the decoding thread. It only reads: it
// decodes nothing, writes nothing, neither prints nor counts, and passes over
// without a word a name that is gone, is not a regular file or cannot be read.
// A name is opened only once it is known to be a regular file (a FIFO or a
// device under a listed name is never opened), and no descriptor is taken
// while the process is short of them.
//
// The caller still opens each source at its turn, and takes the bytes read
// whole only where the file it opened is the version read (Take) and nobody
// can have changed it since: the read was made under a read lease, which no
// process can have while the file is open for writing and which any later
// open for writing breaks. A file that changed in the last kSettledSeconds
// before its read is not read whole.
//
// Threads cost the process a little in every system call on a file, and a
// hand-over costs a wake-up, so the threads rest after kRestAfter files in a
// row on which reading ahead gained nothing (in the cache already, and not of
// a size worth a read into memory), look again kRestFiles files later, and
// come back at once at a file of that size that the caller opens.
class SourceQueue {
 public:
  static constexpr std::size_t kFilesAhead = 16;
  static constexpr long long kBytesAhead = 64LL << 20;
  // Lists shorter than this are not read ahead: a few files gain less than the
  // threads cost to make.
  static constexpr std::size_t kFewestNames = 8;
  // The sizes of a file worth reading whole: at least kWorthwhileBytes, and
  // less than a read's room (kIoBufferSize).
  static constexpr long long kWorthwhileBytes = 256 << 10;
  static constexpr std::size_t kRestAfter = 32;
  static constexpr std::size_t kRestFiles = 256;
  // A file read whole must not have changed this long before its read.
  static constexpr long long kSettledSeconds = 3;

  // Whether this system can bring files into its cache ahead at all; where it
  // cannot, Start does nothing and every file is read at its turn.
  static bool Supported();
  // Whether it also reads files whole ahead (it has read leases); where it
  // does not, Take is always false.
  static bool ReadsWhole();

  SourceQueue();
  SourceQueue(const SourceQueue&) = delete;
  SourceQueue& operator=(const SourceQueue&) = delete;
  // Stops as Stop does.
  ~SourceQueue();

  // Begins reading names[1] on ahead while the caller takes names[0]. `names`
  // (paths relative to the current directory) must stay unchanged until Stop;
  // a name for which `passedOver` is true is never read. Does nothing for a
  // list shorter than kFewestNames, while another SourceQueue runs, where the
  // system cannot (Supported) or where no thread can be had.
  void Start(const std::vector<std::string>& names, bool (*passedOver)(const std::string&));

  // The caller has come to names[index]: what was read of the files before it
  // is dropped, and reading ahead moves on to the files after it.
  void Reached(std::size_t index);

  // Ends reading ahead: waits for the files being read, ends the threads and
  // gives the buffers and files back.
  void Stop();

  // For the opener of a source, on the caller's thread, once for each regular
  // file it opens: where the running SourceQueue has read the file of the
  // caller's turn whole, `path` is its name in the list and `opened` the
  // version that the opener found, puts the buffer holding its bytes into
  // `buffer` (which must hold none) and returns true. The bytes are the file's
  // whole content, `length` of them at buffer.data() + kIoBufferSize. Waits
  // for a read of that file in progress. False, with `buffer` untouched, in
  // every other case. The size of `opened` paces the threads.
  [[nodiscard]] static bool Take(const char* path, const FileVersion& opened, IoBuffer& buffer,
                                 std::size_t& length);

  // For the opener of a file, on the caller's thread, where an open failed
  // for want of descriptors (EMFILE, ENFILE), or an open for writing met a
  // lease (EWOULDBLOCK): waits for a read in progress, then closes the files
  // read whole and not handed over, which gives up their leases; their bytes
  // are dropped (they are read at their turn).
  static void GiveBackFiles();

 private:
  struct Shared;
  std::unique_ptr<Shared> shared_;
  // The one that runs, which Take serves; used on the caller's thread only.
  static Shared* running_;
};

// For the run's thread, after an open that failed with EMFILE or ENFILE: while
// it lives, the queue's threads open nothing. Held() tells whether they hold
// descriptors now, WaitUntilNoneHeld waits until they have given all theirs
// back.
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
