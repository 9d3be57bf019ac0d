// The one seam between the program and the operating system: every function
// that platform/posix/ and platform/windows/ define for the portable side is
// declared here (or in the header a section names), with the POSIX and Win32
// calls it stands for. CMake builds the same files of one folder or the other,
// by subsystem, so no file chooses a system with #ifdef. A failure carries its
// errno value (as the C runtime numbers them on Windows too).
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "platform/handle.h"
#include "platform/io_buffer.h"
#include "platform/source_queue.h"

namespace vorl {

// Files ----------------------------------------------------------------------
// The portable side is platform/file.h.

// What the program opens, and why: each system makes of it the access, the
// creation and the checks that platform/file.h describes for each opener.
enum class OpenIntent {
  kSource,               // a source to decode, read as the user names it
  kStandardInput,        // standard input as a source, through a handle of its own
  kOwnToRead,            // one of the program's own files, existing, to read
  kOwnToUpdate,          // an own file, existing, to read and write as it stands
  kOwnEmptiedToWrite,    // an own file, made or emptied, to write
  kOwnEmptiedReadWrite,  // an own file, made or emptied, to write and read back
  kUnnamedBeside,        // a file without a name, in the directory of the path
};

// What an open hands to its File.
struct OpenedFile {
  OwnedHandle handle;
  // The length that the open's checks found, or -1 where it did not look.
  long long lengthAtOpen = -1;
  // A source read ahead of its turn (SourceQueue): its whole content,
  // `contentLength` bytes at content.data() + kIoBufferSize; else empty.
  IoBuffer content;
  std::size_t contentLength = 0;
};

// Opens `path` (for kStandardInput: nothing) for `intent` into `opened`.
// Returns 0 or errno. POSIX: open (O_NOFOLLOW | O_NONBLOCK for own files,
// O_TMPFILE unnamed), fstat, fcntl, ftruncate, dup. Windows: CreateFileW,
// GetFileInformationByHandle, SetEndOfFile, DuplicateHandle.
[[nodiscard]] int OpenFile(const char* path, OpenIntent intent, OpenedFile& opened);

// Gives the unnamed file open on `handle` the name `path`, never replacing
// what stands there. Returns 0, kRenameTargetExists or errno. POSIX: linkat
// through /proc/self/fd (Linux); ENOTSUP elsewhere and on Windows.
[[nodiscard]] int NameOpenFile(OsHandle handle, const char* path);

// Closes `handle`; 0 or errno. POSIX: close (not retried). Windows: CloseHandle.
int CloseOsHandle(OsHandle handle);

// Writes all `length` bytes at the handle's position, retrying short and
// interrupted writes. Returns 0 or errno (ENOSPC for a write that the system
// cut short). POSIX: write. Windows: WriteFile.
[[nodiscard]] int WriteAll(OsHandle handle, const char* data, std::size_t length);

// What one read or write came to: `error`, or for a read the bytes read.
struct IoOutcome {
  int error = 0;
  std::size_t count = 0;
};

// One read of up to `length` bytes at the handle's position, retried when
// interrupted: the bytes read (0 at the end; a pipe whose writer has gone ends
// there too), or the errno. POSIX: read. Windows: ReadFile.
[[nodiscard]] IoOutcome ReadSome(OsHandle handle, char* data, std::size_t length);

// Moves to `offset` from the start; 0 or errno (lseek; SetFilePointerEx).
[[nodiscard]] int SeekTo(OsHandle handle, long long offset);

// Length of the open file in bytes, or -1. POSIX: fstat. Windows: GetFileSizeEx.
[[nodiscard]] long long FileLength(OsHandle handle);

// Bytes an unprivileged writer may still add to the file's file system, or -1
// where it cannot tell. POSIX: fstatvfs. Windows: GetDiskFreeSpaceExW.
[[nodiscard]] long long SpaceAvailable(OsHandle handle);

// Names ----------------------------------------------------------------------
// The portable side is platform/names.h. DirectoryLock (declared there) is
// made by each system in platform/<os>/directory_lock.cpp: flock on the
// directory, and on Linux an abstract socket name; a named mutex on Windows.

// RenameNoReplace result when the target name is taken.
constexpr int kRenameTargetExists = -1;

// Gives the file `from` the name `to`, never replacing what stands there: 0,
// kRenameTargetExists, or errno. POSIX: renameat2 RENAME_NOREPLACE (Linux),
// else link + unlink, else (a file system with neither) rename once lstat
// finds nothing, under the caller's directory lock. Windows: MoveFileExW.
[[nodiscard]] int RenameNoReplace(const char* from, const char* to);

// True when `error` of giving a file a second name says the file system has
// no hard links (the errors of link); never on Windows, which asks for none.
[[nodiscard]] bool MeansNoHardLinks(int error);

// Renames `from` over `to` in one atomic step: 0 or errno. POSIX: rename.
// Windows: MoveFileExW MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH.
[[nodiscard]] int RenameReplacing(const char* from, const char* to);

// Removes `path` unless it is a directory (none there is no error): 0 or
// errno. POSIX: lstat, unlink. Windows: GetFileAttributesW, DeleteFileW.
int RemoveUnlessDirectory(const char* path);

enum class NameKind { kNothing, kRegularFile, kOther };

// What stands under `path` itself (a symbolic link is kOther). POSIX: lstat.
// Windows: GetFileAttributesW.
[[nodiscard]] NameKind KindOfName(const char* path);

// True when anything stands under `path`, a dangling link too (lstat; GetFileAttributesW).
[[nodiscard]] bool NameExists(const char* path);

// Length of the regular file that stands under `path` itself (a symbolic link
// counts as no regular file), or -1. POSIX: lstat. Windows: GetFileAttributesExW.
[[nodiscard]] long long RegularFileLength(const char* path);

// Writes into `stored` (`capacity` bytes, at least 1, terminating zero
// included) the name under which this system keeps a file announced as
// `announced` (no directory part), cut to capacity - 1 bytes; returns the
// length of the whole stored name. POSIX keeps every name as announced;
// Windows mends what its names may not hold (platform/windows/win32.cpp,
// beside those rules). No call of the system.
[[nodiscard]] std::size_t FormStoredName(const char* announced, char* stored, std::size_t capacity);

// Appends to `names`, in the order the system lists them, the names of the
// entries of `directory` (empty for the current directory, else ending with a
// separator) that PatternSearch returns for `pattern` (platform/names.h: the
// system's rules of matching, hidden entries and everything but regular files
// passed over), each with `directory` in front: 0, or non-zero where it cannot
// be listed; std::bad_alloc, with all closed, where memory runs out. POSIX:
// opendir, readdir, fnmatch, stat. Windows: FindFirstFileExW, matched here.
[[nodiscard]] int ListMatchingNames(const char* directory, const char* pattern,
                                    std::vector<std::string>& names);

// Bytes of the longest name that ListMatchingNames can append, with room for
// a NUL. POSIX: NAME_MAX + 1. Windows: 255 UTF-16 units as UTF-8.
[[nodiscard]] std::size_t LongestListedName();

// True when `name` is a file that the search lists (a regular file; a
// symbolic link counts by what it points to). POSIX: stat. Windows:
// GetFileAttributesExW, CreateFileW on a link.
[[nodiscard]] bool IsListedFile(const char* name);

// True when `path` is a directory (a symbolic link counts by what it points
// to). POSIX: stat. Windows: GetFileAttributesW.
[[nodiscard]] bool IsDirectory(const char* path);

// Console --------------------------------------------------------------------
// The portable side is platform/console.h.

// One of the two streams the program writes to.
enum class StandardStream { kOutput, kError };

// How standard output keeps what is printed until it goes out.
enum class OutputBuffering {
  kFull,              // a file: the C library's full buffering, as it is
  kLine,              // a terminal or a pipe: line buffering (setvbuf, _IOLBF)
  kFlushEachMessage,  // a terminal or a pipe, where the C library buffers fully
                      // whatever it is asked: a flush after each message
};

// Opens the null device onto each closed standard stream (fcntl F_GETFD, open
// of /dev/null; Windows: _get_osfhandle, freopen of NUL).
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

// Source queue ---------------------------------------------------------------
// The portable side is platform/source_queue.h. A file that a thread of the
// queue holds is closed with CloseOsHandle and read with ReadSome.

// True where QueueOpen can open files and QueueWarm bring them into the cache
// (POSIX: O_PATH opens and posix_fadvise, Linux; Windows: always).
bool QueueCanWarm();
// True where QueueTakeLease can take leases at all (fcntl F_SETLEASE, Linux;
// never on Windows, which has no read leases).
bool QueueCanLease();
// Opens `path` for reading, a link followed, only where it names a regular
// file, with no moment in which a FIFO, pipe or device under that name is
// opened, and sets `size`; no handle where it cannot (POSIX: open O_PATH,
// fstat, open through /proc/self/fd; Windows: GetFileAttributesExW,
// CreateFileW sharing read, write and delete, GetFileType FILE_TYPE_DISK).
OsHandle QueueOpen(const char* path, long long& size);
// True where `file` leaves the process well below its limit of open files:
// its number under half of RLIMIT_NOFILE (getrlimit; always on Windows).
bool QueueLeavesRoom(OsHandle file);
// Asks the system to bring `length` bytes from `offset` of `file` into its
// cache (posix_fadvise POSIX_FADV_WILLNEED; Windows: ReadFile through them
// into a scratch buffer). False where it cannot be asked.
bool QueueWarm(OsHandle file, long long offset, long long length);
// True where the first byte of `file` is in the cache already (preadv2
// RWF_NOWAIT); false where the system cannot tell (Windows).
bool QueueIsCached(OsHandle file);
// Takes a read lease on `file`, which the system breaks at the next open of
// the file for writing (fcntl F_SETLEASE F_RDLCK); false where none is had.
bool QueueTakeLease(OsHandle file);
// True while the lease taken on `file` is held and unbroken (F_GETLEASE).
bool QueueLeaseHeld(OsHandle file);
// Sets `version` to what the system tells of `file` (fstat); false where it
// cannot, and on Windows, where nothing is read whole.
bool QueueVersion(OsHandle file, FileVersion& version);
// Sets the time of day (clock_gettime CLOCK_REALTIME; Windows:
// GetSystemTimeAsFileTime); false where it cannot.
bool QueueNow(long long& seconds, long long& nanoseconds);

// Memory ---------------------------------------------------------------------

constexpr std::size_t kPageSize = 4096;

// `size` bytes (a multiple of kPageSize) aligned to a page, or nullptr when no
// memory could be had. POSIX: aligned_alloc. Windows: _aligned_malloc.
char* AllocatePages(std::size_t size);

// Frees what AllocatePages gave; nullptr does nothing (free; _aligned_free).
void FreePages(char* memory);

// Threads --------------------------------------------------------------------
// ThreadHandle (platform/thread_handle.h) is made in platform/<os>/system.cpp:
// pthread_create with a small stack and pthread_join; Windows: std::thread.

}  // namespace vorl
