// The calls of each operating system that the portable code makes, one section
// per subsystem; each system implements them in platform/<os>/, and CMake
// picks one.
#pragma once

#include <cstddef>

#include "platform/source_queue.h"

namespace vorl {

// Console

// One of the two streams the program writes to.
enum class StandardStream { kOutput, kError };

// How standard output keeps what is printed until it goes out.
enum class OutputBuffering {
  kFull,              // a file: the C library's full buffering, as it is
  kLine,              // a terminal or a pipe: line buffering (setvbuf, _IOLBF)
  kFlushEachMessage,  // a terminal or a pipe, where the C library buffers fully
                      // whatever it is asked: a flush after each message
};

// Opens the null device onto each standard stream that is closed (fcntl F_GETFD, open of
// /dev/null; Windows: _get_osfhandle, freopen of NUL).
void OpenClosedStandardStreams();

// Readies the standard streams for the run and says how standard output must be buffered
// (signal SIGPIPE SIG_IGN, isatty and fstat; Windows: _setmode _O_BINARY, GetFileType).
[[nodiscard]] OutputBuffering ReadyStandardStreams();

// True when `stream` is a terminal (isatty; Windows: GetConsoleMode).
[[nodiscard]] bool StreamIsTerminal(StandardStream stream);

// True when standard output is a pipe or a socket (fstat S_ISFIFO, S_ISSOCK; Windows:
// GetFileType FILE_TYPE_PIPE).
[[nodiscard]] bool OutputIsPipeOrSocket();

// Columns of the terminal on standard error, 0 when it does not tell (ioctl TIOCGWINSZ;
// Windows: GetConsoleScreenBufferInfo).
[[nodiscard]] int ErrorWindowColumns();

// Writes all `length` bytes to standard error, returning 0 or the error number of the
// write that failed (write retried after EINTR and short writes; Windows: WriteFile).
// Async-signal-safe on POSIX.
[[nodiscard]] int WriteAllToError(const char* bytes, std::size_t length);

// Has `erase` called first when a signal ends the process (sigaction of SIGINT, SIGTERM and
// SIGHUP where they take their default action, then raise; Windows: SetConsoleCtrlHandler).
void CallOnInterrupt(void (*erase)());

// Source queue
// (platform/source_queue.cpp; platform/posix/source_queue.cpp,
// platform/windows/source_queue.cpp). A file that a thread of the queue holds
// open is an int, -1 for none.

// True where QueueOpen can open files at all and QueueWarm can bring them
// into the cache (/proc/self/fd and posix_fadvise; on Windows always).
bool QueueCanWarm();
// True where QueueTakeLease can take leases at all (fcntl F_SETLEASE; never
// on Windows, which has no read leases).
bool QueueCanLease();
// Opens `path` for reading, a link followed, only where it names a regular
// file, with no moment in which a FIFO, pipe or device under that name is
// opened, and sets `size` (POSIX: open with O_PATH, fstat, open through
// /proc/self/fd; Win32: GetFileAttributesExW, CreateFileW sharing reading,
// writing and deleting, GetFileType FILE_TYPE_DISK). The file, or -1.
int QueueOpen(const char* path, long long& size);
// Closes a file that QueueOpen opened (close; CloseHandle).
void QueueClose(int file);
// True where `file` leaves the process well below its limit of open files: its
// number under half of RLIMIT_NOFILE (getrlimit; always on Windows).
bool QueueLeavesRoom(int file);
// Asks the system to bring `length` bytes from `offset` of `file` into its
// cache (posix_fadvise POSIX_FADV_WILLNEED; Win32: ReadFile through them
// into a scratch buffer). False where it cannot be asked.
bool QueueWarm(int file, long long offset, long long length);
// True where the first byte of `file` is in the cache already (preadv2 with
// RWF_NOWAIT); false where the system cannot tell (Windows).
bool QueueIsCached(int file);
// Takes a read lease on `file` (fcntl F_SETLEASE F_RDLCK), which the system
// breaks at the next open of the file for writing. False where none can be had.
bool QueueTakeLease(int file);
// True while the lease taken on `file` is held and unbroken (fcntl F_GETLEASE).
bool QueueLeaseHeld(int file);
// Sets `version` to what the system tells of `file` (fstat); false where it
// cannot (and on Windows, where nothing is read whole).
bool QueueVersion(int file, FileVersion& version);
// Sets `seconds` and `nanoseconds` to the time of day (clock_gettime
// CLOCK_REALTIME; GetSystemTimeAsFileTime); false where it cannot.
bool QueueNow(long long& seconds, long long& nanoseconds);
// Reads up to `room` bytes of `file` into `into` (read; ReadFile): the count,
// 0 at the end, -1 where the read failed.
long long QueueRead(int file, char* into, std::size_t room);

}  // namespace vorl
