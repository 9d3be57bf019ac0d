/*
 * Renames, removes and examines names in the file system. The lookups go through lstat, so a
 * symbolic link is judged as itself and not by its target. RenameNoReplace tries a single
 * exclusive rename first and, only where that is not supported, links the new name and then
 * removes the old one.
 */
#include "platform/file_system.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "platform/posix/linux_calls.h"

namespace vorl {

int RenameNoReplace(const char* from, const char* to) {
  int error = RenameExclusive(from, to);
  if (error == 0) return 0;
  if (error == EEXIST) return kRenameTargetExists;
  if (error != EINVAL && error != ENOSYS && error != ENOTSUP) return error;
  // The file system cannot rename without replacing: a hard link refuses an
  // existing name just as atomically.
  if (::link(from, to) != 0) {
    error = errno;
    return error == EEXIST ? kRenameTargetExists : error;
  }
  if (::unlink(from) != 0) {
    // The error is kept before the new name is taken back, since that second unlink may overwrite
    // errno.
    error = errno;
    ::unlink(to);
    return error;
  }
  return 0;
}

int RenameReplacing(const char* from, const char* to) {
  return std::rename(from, to) == 0 ? 0 : errno;
}

int RemoveUnlessDirectory(const char* path) {
  struct stat status;
  // A name that is already gone counts as removed.
  if (::lstat(path, &status) != 0) return errno == ENOENT ? 0 : errno;
  if (S_ISDIR(status.st_mode)) return 0;
  return ::unlink(path) == 0 ? 0 : errno;
}

NameKind KindOfName(const char* path) {
  struct stat status;
  if (::lstat(path, &status) != 0) return NameKind::kNothing;
  return S_ISREG(status.st_mode) ? NameKind::kRegularFile : NameKind::kOther;
}

bool NameExists(const char* path) {
  struct stat status;
  return ::lstat(path, &status) == 0;
}

long long RegularFileLength(const char* path) {
  struct stat status;
  if (::lstat(path, &status) != 0 || !S_ISREG(status.st_mode)) return -1;
  return status.st_size;
}

}  // namespace vorl
