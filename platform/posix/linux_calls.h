// The few calls that Linux has beyond POSIX and that the POSIX layer uses
// where it can. The Linux forms are in platform/linux/linux_calls.cpp; every
// other system, and the posix-portable build that runs the whole suite on
// them, gets platform/posix/linux_calls_absent.cpp, whose answers send the
// caller down its POSIX road.
#pragma once

#include <dirent.h>

namespace vorl {

// Opens a file that has no name, for reading and writing, in `directory`
// (open with O_TMPFILE), but only where LinkOpenFile can name it later.
// Returns the descriptor (close-on-exec), or -1 with errno set: EOPNOTSUPP or
// EISDIR where the system or the file system has no such files.
int OpenUnnamedFile(const char* directory);

// Gives the file open on `descriptor` the name `path`, never replacing what
// stands there (linkat through the descriptor's entry in /proc/self/fd).
// Returns 0 or errno (EEXIST when `path` is taken).
int LinkOpenFile(int descriptor, const char* path);

// Renames `from` to `to` unless `to` exists, in one step (renameat2 with
// RENAME_NOREPLACE). Returns 0 or errno: EEXIST when `to` is taken; EINVAL,
// ENOSYS or ENOTSUP where the system or the file system cannot.
int RenameExclusive(const char* from, const char* to);

// True when `entry`, read from the current directory, names a regular file,
// a symbolic link followed: from the entry's d_type where it tells, else
// through stat.
bool IsRegularEntry(const dirent& entry);

// True when the first byte of the file open on `descriptor` is in the page
// cache already (a read with RWF_NOWAIT that does not have to wait). False
// where the system cannot tell.
bool FirstByteIsCached(int descriptor);

// True where AdviseWillNeed can ask at all.
bool CanAdviseWillNeed();

// Asks the system to read `length` bytes from `offset` of the file open on
// `descriptor` into the page cache, without waiting for them
// (posix_fadvise POSIX_FADV_WILLNEED). False where it cannot be asked.
bool AdviseWillNeed(int descriptor, long long offset, long long length);

// Binds a socket of its own to `name` in the abstract namespace of local
// sockets, which only one socket of the machine's network namespace can hold
// at a time and which no file stands for; closing the socket gives the name
// up, as does the end of the process. Returns the descriptor (close-on-exec),
// or -1 with errno set: EADDRINUSE while another socket holds the name,
// ENOSYS where the system has no such names.
int BindAbstractName(const char* name);

}  // namespace vorl
