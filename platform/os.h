// The one seam between the program and the operating system: every function
// that platform/posix/ and platform/windows/ define for the portable side is
// declared here, or in the header that a section names, and each says which
// POSIX or Win32 calls it stands for. CMake builds the same few files of one
// folder or the other (posix/file.cpp, names.cpp, directory_lock.cpp,
// system.cpp, or the windows/ ones), so no file chooses a system with #ifdef.
// A result carries the errno value of a failure (as the C runtime numbers
// them on Windows too), never a bool that loses the reason.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "platform/handle.h"
#include "platform/io_buffer.h"

namespace vorl {

// Files ----------------------------------------------------------------------
// The portable side is platform/file.h; this is what each system does for it.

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
  // A source read ahead of its turn (SourcePrefetch): its whole content,
  // `contentLength` bytes at content.data() + kIoBufferSize; else empty.
  IoBuffer content;
  std::size_t contentLength = 0;
};

// Opens `path` (for kStandardInput: nothing) for `intent` into `opened`.
// Returns 0 or errno. POSIX: open (O_NOFOLLOW | O_NONBLOCK for own files,
// O_TMPFILE for an unnamed one), fstat, fcntl, ftruncate; dup for standard
// input. Windows: CreateFileW, GetFileInformationByHandle, SetEndOfFile;
// DuplicateHandle for standard input.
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

// What one read or write came to: for a write, `error` alone; for a read, the
// bytes read, or `error`.
struct IoOutcome {
  int error = 0;
  std::size_t count = 0;
};

// One read of up to `length` bytes at the handle's position, retried when
// interrupted: the bytes read (0 at the end; a pipe whose writer has gone ends
// there too), or the errno. POSIX: read. Windows: ReadFile.
[[nodiscard]] IoOutcome ReadSome(OsHandle handle, char* data, std::size_t length);

// Moves the position to `offset` bytes from the start; 0 or errno.
// POSIX: lseek. Windows: SetFilePointerEx.
[[nodiscard]] int SeekTo(OsHandle handle, long long offset);

// Length of the open file in bytes, or -1. POSIX: fstat. Windows: GetFileSizeEx.
[[nodiscard]] long long FileLength(OsHandle handle);

// Bytes that an unprivileged writer may still add to the file's file system,
// or -1 where the system cannot tell. POSIX: fstatvfs (f_bavail times
// f_frsize, or f_bsize where f_frsize is 0). Windows: GetDiskFreeSpaceExW.
[[nodiscard]] long long SpaceAvailable(OsHandle handle);

// Names ----------------------------------------------------------------------
// The portable side is platform/names.h. DirectoryLock (declared there) is
// made by each system in platform/<os>/directory_lock.cpp: flock on the
// directory, and on Linux an abstract socket name; a named mutex on Windows.

// RenameNoReplace result when the target name is taken.
constexpr int kRenameTargetExists = -1;

// Gives the file `from` the name `to`, but never replaces anything that stands
// under `to`. Where the file system can do neither of the exclusive forms
// (some mounts of remote storage), a plain rename once lstat finds nothing
// under `to`: the caller holds the directory lock, so that no run of ours
// comes between. Returns 0, kRenameTargetExists, or errno. POSIX: renameat2
// with RENAME_NOREPLACE (Linux), else link + unlink. Windows: MoveFileExW.
[[nodiscard]] int RenameNoReplace(const char* from, const char* to);

// True when `error`, from giving a file a second name, says that the file
// system gives no file one, rather than that this name failed. POSIX: the
// errors of link. Windows: never (no link is asked for there).
[[nodiscard]] bool MeansNoHardLinks(int error);

// Renames `from` over `to` in one atomic step, replacing a file that stands
// there. Returns 0 or errno. POSIX: rename. Windows: MoveFileExW with
// MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH.
[[nodiscard]] int RenameReplacing(const char* from, const char* to);

// Removes the name `path` unless it is a directory; a name that does not
// exist is no error. Returns 0 or errno. POSIX: lstat, unlink. Windows:
// GetFileAttributesW, DeleteFileW.
int RemoveUnlessDirectory(const char* path);

enum class NameKind { kNothing, kRegularFile, kOther };

// What stands under `path` itself: nothing, a regular file, or anything else
// (a directory, a symbolic link, a device...). POSIX: lstat. Windows:
// GetFileAttributesW.
[[nodiscard]] NameKind KindOfName(const char* path);

// True when anything at all stands under `path`, a dangling symbolic link
// included. POSIX: lstat. Windows: GetFileAttributesW.
[[nodiscard]] bool NameExists(const char* path);

// Length of the regular file that stands under `path` itself (a symbolic link
// counts as no regular file), or -1. POSIX: lstat. Windows: GetFileAttributesExW.
[[nodiscard]] long long RegularFileLength(const char* path);

// Writes into `stored` (a buffer of `capacity` bytes, terminating zero
// included, capacity at least 1) the name under which this system can keep a
// file announced as `announced` (a file name without its directory part),
// cut to capacity - 1 bytes. Returns the length of the whole stored name:
// strlen(announced), or one more where the system needs a prefix. POSIX keeps
// every name as announced. Windows stores each character that a name may not
// hold (<>:"|?* and the controls 1-31), and each blank or dot at the end, as
// "_", and puts "_" before a name that it would open as a device (CON,
// NUL.txt, com1.log ...), in platform/windows/win32.cpp beside those rules.
// No call of the system.
[[nodiscard]] std::size_t FormStoredName(const char* announced, char* stored, std::size_t capacity);

// Appends to `names`, in the order the system lists them, the names of the
// entries of `directory` (empty for the current directory, else ending with a
// separator) that PatternSearch returns for `pattern` (platform/names.h: the
// system's rules of matching, hidden entries and everything but regular files
// passed over), each with `directory` in front. Returns 0, or non-zero when
// the directory cannot be listed. Throws std::bad_alloc when memory runs out,
// having closed what it opened. POSIX: opendir, readdir, fnmatch, stat.
// Windows: FindFirstFileExW over "*", matched here.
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

// Memory ---------------------------------------------------------------------

constexpr std::size_t kPageSize = 4096;

// `size` bytes (a multiple of kPageSize) aligned to a page, or nullptr when no
// memory could be had. POSIX: aligned_alloc. Windows: _aligned_malloc.
char* AllocatePages(std::size_t size);

// Frees what AllocatePages gave; nullptr does nothing. POSIX: free. Windows:
// _aligned_free.
void FreePages(char* memory);

// Threads --------------------------------------------------------------------
// ThreadHandle (platform/thread_handle.h) is made by each system in
// platform/<os>/system.cpp: pthread_create with a small stack and
// pthread_join on POSIX, std::thread over the C runtime's threads on Windows.

}  // namespace vorl
