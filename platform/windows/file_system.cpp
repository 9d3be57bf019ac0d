#include "platform/names.h"

#include <cerrno>

#include "platform/windows/win32.h"

namespace vorl {
namespace {

// The attributes of what stands under `path` itself, INVALID_FILE_ATTRIBUTES
// for nothing. A device name stands for a device wherever it is asked for.
DWORD AttributesOf(const char* path, int& error) {
  windows::WidePath wide;
  error = windows::ToWide(path, wide);
  if (error != 0) return INVALID_FILE_ATTRIBUTES;
  const DWORD attributes = GetFileAttributesW(wide.text);
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    const DWORD last = GetLastError();
    if (last != ERROR_FILE_NOT_FOUND && last != ERROR_PATH_NOT_FOUND)
      error = windows::ErrnoOf(last);
  }
  return attributes;
}

bool IsRegular(DWORD attributes) {
  return attributes != INVALID_FILE_ATTRIBUTES &&
         (attributes &
          (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DEVICE)) == 0;
}

int Move(const char* from, const char* to, DWORD how) {
  // A target name that Windows would change or read as a device must not
  // send the file somewhere else.
  if (windows::IsForbiddenName(to)) return EINVAL;
  windows::WidePath wideFrom;
  windows::WidePath wideTo;
  if (const int error = windows::ToWide(from, wideFrom)) return error;
  if (const int error = windows::ToWide(to, wideTo)) return error;
  if (MoveFileExW(wideFrom.text, wideTo.text, how)) return 0;
  return windows::LastErrno();
}

}  // namespace

// Without MOVEFILE_REPLACE_EXISTING the rename fails when the target exists,
// and the file system decides that in the same step as it renames (NTFS
// renames under its own lock), so no other writer can slip in between. Without
// MOVEFILE_COPY_ALLOWED it never turns into a copy.
int RenameNoReplace(const char* from, const char* to) {
  // MoveFileEx renames a file onto its own name (or the same name in another
  // case) without a word; that target is taken as well.
  // A device name "exists" everywhere, but it is no file that stands there.
  if (windows::IsForbiddenName(to)) return EINVAL;
  int error = 0;
  if (AttributesOf(to, error) != INVALID_FILE_ATTRIBUTES) return kRenameTargetExists;
  error = Move(from, to, 0);
  return error == EEXIST ? kRenameTargetExists : error;
}

// The replaced file is the part-info file; its new content is whole and closed
// in the temporary file before this rename. NTFS logs a rename as one change
// of the directory, so after a crash the name holds either the old file or the
// new one, whole, never neither: the same reasoning as rename(2) on POSIX.
// MOVEFILE_WRITE_THROUGH returns only once the change is on the disk, as a
// run that reports a stored part must be able to rely on.
int RenameReplacing(const char* from, const char* to) {
  return Move(from, to, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH);
}

// Files without a name, the only ones that get a second name, are never made
// here (File::CreateUnnamedBeside fails), so no link is ever asked for.
bool MeansNoHardLinks(int /*error*/) { return false; }

int RemoveUnlessDirectory(const char* path) {
  int error = 0;
  const DWORD attributes = AttributesOf(path, error);
  if (attributes == INVALID_FILE_ATTRIBUTES) return error;
  if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return 0;
  windows::WidePath wide;
  if (const int convert = windows::ToWide(path, wide)) return convert;
  if (DeleteFileW(wide.text)) return 0;
  const DWORD last = GetLastError();
  return last == ERROR_FILE_NOT_FOUND ? 0 : windows::ErrnoOf(last);
}

NameKind KindOfName(const char* path) {
  int error = 0;
  const DWORD attributes = AttributesOf(path, error);
  if (attributes == INVALID_FILE_ATTRIBUTES) return NameKind::kNothing;
  return IsRegular(attributes) && !windows::IsForbiddenName(path) ? NameKind::kRegularFile
                                                                  : NameKind::kOther;
}

bool NameExists(const char* path) {
  int error = 0;
  return AttributesOf(path, error) != INVALID_FILE_ATTRIBUTES;
}

long long RegularFileLength(const char* path) {
  windows::WidePath wide;
  if (windows::ToWide(path, wide) != 0 || windows::IsForbiddenName(path)) return -1;
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (!GetFileAttributesExW(wide.text, GetFileExInfoStandard, &data) ||
      !IsRegular(data.dwFileAttributes)) {
    return -1;
  }
  return static_cast<long long>((static_cast<unsigned long long>(data.nFileSizeHigh) << 32) |
                                data.nFileSizeLow);
}

}  // namespace vorl
