// What some kernels offer beyond POSIX, and the POSIX layer uses where it
// can: files without a name, the rename that refuses a taken name, opens that
// cannot meet a FIFO, advice to read ahead, asking what is in the cache, read
// leases, and local socket names that no file stands for. The forms that use
// them are in platform/linux/kernel_extras.cpp; every other system, and the
// posix-portable build that runs the whole suite on them, gets
// platform/posix/kernel_extras_absent.cpp, whose answers send the caller down
// its POSIX road.
#pragma once

#include <dirent.h>
#include <sys/stat.h>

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

// True when `entry`, read from a directory and found there as `path`, names a
// regular file, a symbolic link followed: from the entry's d_type where it
// tells, else through stat of `path`.
bool IsRegularEntry(const dirent& entry, const char* path);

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

// Opens `path` for reading, a symbolic link followed, only where it names a
// regular file, with no moment in which a FIFO or a device under that name is
// opened (open with O_PATH, fstat, then open of that same file through its
// entry in /proc/self/fd), and sets `status` to what fstat found. Returns the
// descriptor (close-on-exec), or -1 with errno set: EINVAL for what is not a
// regular file, ENOSYS where the system cannot open this way.
int OpenRegularFile(const char* path, struct stat& status);

// True where OpenRegularFile can open at all (the system has /proc/self/fd).
bool CanOpenRegularFile();

// Takes a read lease on the file open for reading on `descriptor`
// (fcntl F_SETLEASE F_RDLCK), which the system breaks at the next open of the
// file for writing (or its truncation); the calling thread gives the lease up
// as soon as it is broken, from a signal handler of its own, so that the
// writer goes on at once. Returns 0 or errno: EAGAIN while the file is open
// for writing anywhere (a writable shared mapping included), EACCES for a
// file of another owner, EINVAL where the file system has no leases or the
// system none at all. Closing the descriptor gives the lease up.
int TakeReadLease(int descriptor);

// True while the lease that TakeReadLease took on `descriptor` is held and
// not broken (fcntl F_GETLEASE).
bool ReadLeaseHeld(int descriptor);

// True where TakeReadLease can take leases at all.
bool CanTakeReadLeases();

// Binds a socket of its own to `name` in the abstract namespace of local
// sockets, which only one socket of the machine's network namespace can hold
// at a time and which no file stands for; closing the socket gives the name
// up, as does the end of the process. Returns the descriptor (close-on-exec),
// or -1 with errno set: EADDRINUSE while another socket holds the name,
// ENOSYS where the system has no such names.
int BindAbstractName(const char* name);

}  // namespace vorl
