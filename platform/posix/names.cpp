// Names on POSIX: renames, removal and kinds of names, the names of stored
// files, and the listing of a directory for the pattern search.
#include <dirent.h>
#include <fnmatch.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>

#include "platform/os.h"
#include "platform/posix/kernel_extras.h"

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

// A POSIX name may hold every byte but "/" and NUL, and the scanner has
// dropped everything up to the last "/" already.
std::size_t FormStoredName(const char* announced, char* stored, std::size_t capacity) {
  const std::size_t length = std::strlen(announced);
  const std::size_t kept = std::min(length, capacity - 1);
  std::memcpy(stored, announced, kept);
  stored[kept] = '\0';
  return length;
}

int ListMatchingNames(const char* prefix, const char* pattern, std::vector<std::string>& names) {
  DIR* directory = ::opendir(*prefix == '\0' ? "." : prefix);
  if (directory == nullptr) return 1;
  try {
    std::string path = prefix;
    const std::size_t prefixLength = path.size();
    while (const dirent* entry = ::readdir(directory)) {
      if (entry->d_name[0] == '.') continue;
      if (::fnmatch(pattern, entry->d_name, 0) != 0) continue;
      path.resize(prefixLength);
      path += entry->d_name;
      if (IsRegularEntry(*entry, path.c_str())) names.push_back(path);
    }
  } catch (...) {
    ::closedir(directory);
    throw;
  }
  ::closedir(directory);
  return 0;
}

std::size_t LongestListedName() { return NAME_MAX + 1; }

bool IsListedFile(const char* name) {
  struct stat status;
  return ::stat(name, &status) == 0 && S_ISREG(status.st_mode);
}

bool IsDirectory(const char* path) {
  struct stat status;
  return ::stat(path, &status) == 0 && S_ISDIR(status.st_mode);
}

}  // namespace vorl
