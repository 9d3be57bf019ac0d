#include "platform/file_system.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "platform/posix/linux_calls.h"

namespace vorl {
namespace {

// Errors of renameat2 with RENAME_NOREPLACE that say the system or the file
// system cannot rename that way at all (EOPNOTSUPP is ENOTSUP on Linux).
bool MeansNoExclusiveRename(int error) {
  return error == EINVAL || error == ENOSYS || error == ENOTSUP || error == EOPNOTSUPP;
}

}  // namespace

// The errors that a file system without hard links answers a link with:
// EPERM is what Linux documents for one that cannot make them (FAT), ENOTSUP
// and EOPNOTSUPP what others say, ENOSYS what a FUSE server without the
// operation may pass on, and EIO what some FUSE mounts of remote storage
// answer every link with. EIO is also a failing disk; taking it for "no links"
// costs nothing there, since the plain rename that follows only renames once
// lstat finds nothing under the target, and a disk that fails the link fails
// that rename as well, with its own error. Errors that belong to the one name
// or file (EEXIST, EMLINK, EACCES, ENOSPC, EROFS, ENAMETOOLONG...) stay errors.
bool MeansNoHardLinks(int error) {
  return error == EPERM || error == ENOTSUP || error == EOPNOTSUPP || error == ENOSYS ||
         error == EIO;
}

int RenameNoReplace(const char* from, const char* to) {
  int error = RenameExclusive(from, to);
  if (error == 0) return 0;
  if (error == EEXIST) return kRenameTargetExists;
  if (!MeansNoExclusiveRename(error)) return error;
  // The file system cannot rename without replacing: a hard link refuses an
  // existing name just as atomically.
  if (::link(from, to) != 0) {
    error = errno;
    if (error == EEXIST) return kRenameTargetExists;
    if (!MeansNoHardLinks(error)) return error;
    // Nor can it link. Only another program that makes the name in the instant
    // between the look and the rename is left to replace. A look that fails
    // for another reason than that nothing is there tells nothing.
    struct stat status;
    if (::lstat(to, &status) == 0) return kRenameTargetExists;
    if (const int lookError = errno; lookError != ENOENT) return lookError;
    return RenameReplacing(from, to);
  }
  if (::unlink(from) != 0) {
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
