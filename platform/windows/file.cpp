// Files on Windows: the opens by intent over CreateFileW, and the calls on an
// open handle, which an OsHandle holds (platform/windows/win32.h).
#include <cerrno>
#include <climits>

#include "platform/names.h"
#include "platform/os.h"
#include "platform/windows/win32.h"

namespace vorl {
namespace {

// Everyone may go on reading, writing, renaming and removing a file the run
// holds open, as on POSIX: a second run that shares the directory, and the
// run itself when it renames its own work file.
constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// Opens `path` with CreateFileW's `access`, `disposition` and `flags`
// (FILE_FLAG_...) into `handle`; 0 or errno.
int OpenWith(const char* path, DWORD access, DWORD disposition, DWORD flags, OwnedHandle& handle) {
  windows::WidePath wide;
  if (const int error = windows::ToWide(path, wide)) return error;
  const HANDLE opened = CreateFileW(wide.text, access, kShareAll, nullptr, disposition,
                                    FILE_ATTRIBUTE_NORMAL | flags, nullptr);
  if (opened == INVALID_HANDLE_VALUE) return windows::LastErrno();
  handle = OwnedHandle(windows::ToOsHandle(opened));
  return 0;
}

// A source is opened as named, a directory included, so that it can be told
// apart (FILE_FLAG_BACKUP_SEMANTICS).
int OpenSource(const char* path, OpenedFile& opened) {
  if (const int error =
          OpenWith(path, GENERIC_READ, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, opened.handle)) {
    return error;
  }
  BY_HANDLE_FILE_INFORMATION information;
  if (GetFileInformationByHandle(windows::HandleOf(opened.handle.get()), &information) &&
      (information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    opened.handle.Close();
    return EISDIR;
  }
  return 0;
}

int OpenStandardInput(OpenedFile& opened) {
  HANDLE own = nullptr;
  if (!DuplicateHandle(GetCurrentProcess(), GetStdHandle(STD_INPUT_HANDLE), GetCurrentProcess(),
                       &own, 0, FALSE, DUPLICATE_SAME_ACCESS)) {
    return windows::LastErrno();
  }
  opened.handle = OwnedHandle(windows::ToOsHandle(own));
  return 0;
}

// Opens one of the program's own files with `access`, made where `create`
// says so, emptied where `empty` says so, as platform/file.h says: a link is
// not followed (FILE_FLAG_OPEN_REPARSE_POINT) but refused.
int OpenOwn(const char* path, DWORD access, bool create, bool empty, OpenedFile& opened) {
  // A name that Windows reads as a device or changes on the way (CON, "x."),
  // or cannot hold, would make the file another one than the name says.
  if (windows::IsForbiddenName(path)) return EINVAL;
  if (const int error = OpenWith(path, access, create ? OPEN_ALWAYS : OPEN_EXISTING,
                                 FILE_FLAG_OPEN_REPARSE_POINT, opened.handle)) {
    // A directory does not open without FILE_FLAG_BACKUP_SEMANTICS.
    return error == EACCES && KindOfName(path) == NameKind::kOther ? EISDIR : error;
  }
  const HANDLE handle = windows::HandleOf(opened.handle.get());
  int error = 0;
  BY_HANDLE_FILE_INFORMATION information;
  if (GetFileType(handle) != FILE_TYPE_DISK) {
    error = EINVAL;  // a device or a pipe
  } else if (!GetFileInformationByHandle(handle, &information)) {
    error = windows::LastErrno();
  } else if ((information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    error = EISDIR;
  } else if ((information.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
    error = ELOOP;  // a symbolic link or a junction, which is not followed
  } else if (empty && information.nNumberOfLinks > 1) {
    error = EMLINK;
  } else if (empty && (information.nFileSizeHigh != 0 || information.nFileSizeLow != 0) &&
             !SetEndOfFile(handle)) {
    // The position of a file just opened is its start, so this empties it.
    error = windows::LastErrno();
  }
  if (error != 0) opened.handle.Close();
  return error;
}

// ReadFile and WriteFile take a 32-bit count; the program's buffers are far
// smaller, but a caller's length is cut to this all the same.
constexpr std::size_t kLargestCall = 1u << 30;

// ReadFile and WriteFile fail with ERROR_ACCESS_DENIED on a handle opened
// without that access, where read(2) and write(2) give EBADF.
int ErrnoOfCall(DWORD error) {
  return error == ERROR_ACCESS_DENIED ? EBADF : windows::ErrnoOf(error);
}

}  // namespace

int OpenFile(const char* path, OpenIntent intent, OpenedFile& opened) {
  constexpr DWORD kReadWrite = GENERIC_READ | GENERIC_WRITE;
  switch (intent) {
    case OpenIntent::kSource:
      return OpenSource(path, opened);
    case OpenIntent::kStandardInput:
      return OpenStandardInput(opened);
    case OpenIntent::kOwnToRead:
      return OpenOwn(path, GENERIC_READ, false, false, opened);
    case OpenIntent::kOwnToUpdate:
      return OpenOwn(path, kReadWrite, false, false, opened);
    case OpenIntent::kOwnEmptiedToWrite:
      return OpenOwn(path, GENERIC_WRITE, true, true, opened);
    case OpenIntent::kOwnEmptiedReadWrite:
      return OpenOwn(path, kReadWrite, true, true, opened);
    case OpenIntent::kUnnamedBeside:
      // Windows has no file without a name that could be given one later, so
      // the decoder always takes its named road (the work file, renamed).
      return ENOTSUP;
  }
  return EINVAL;
}

int NameOpenFile(OsHandle /*handle*/, const char* /*path*/) { return ENOTSUP; }

int CloseOsHandle(OsHandle handle) {
  return CloseHandle(windows::HandleOf(handle)) ? 0 : windows::LastErrno();
}

int WriteAll(OsHandle handle, const char* data, std::size_t length) {
  while (length > 0) {
    DWORD written = 0;
    const auto count = static_cast<DWORD>(length < kLargestCall ? length : kLargestCall);
    if (!WriteFile(windows::HandleOf(handle), data, count, &written, nullptr)) {
      return ErrnoOfCall(GetLastError());
    }
    if (written == 0) return ENOSPC;
    data += written;
    length -= written;
  }
  return 0;
}

IoOutcome ReadSome(OsHandle handle, char* data, std::size_t length) {
  IoOutcome outcome;
  DWORD read = 0;
  const auto count = static_cast<DWORD>(length < kLargestCall ? length : kLargestCall);
  if (!ReadFile(windows::HandleOf(handle), data, count, &read, nullptr)) {
    const DWORD error = GetLastError();
    if (error != ERROR_BROKEN_PIPE && error != ERROR_HANDLE_EOF) outcome.error = ErrnoOfCall(error);
    return outcome;
  }
  outcome.count = read;
  return outcome;
}

int SeekTo(OsHandle handle, long long offset) {
  LARGE_INTEGER position;
  position.QuadPart = offset;
  return SetFilePointerEx(windows::HandleOf(handle), position, nullptr, FILE_BEGIN)
             ? 0
             : windows::LastErrno();
}

long long FileLength(OsHandle handle) {
  LARGE_INTEGER size;
  if (!GetFileSizeEx(windows::HandleOf(handle), &size)) return -1;
  return size.QuadPart;
}

long long SpaceAvailable(OsHandle handle) {
  // The space belongs to the volume, which is named through the file's path.
  windows::WidePath path;
  const DWORD length = GetFinalPathNameByHandleW(
      windows::HandleOf(handle), path.text, windows::WidePath::kCapacity, FILE_NAME_NORMALIZED);
  if (length == 0 || length >= windows::WidePath::kCapacity) return -1;
  windows::WidePath volume;
  if (!GetVolumePathNameW(path.text, volume.text, windows::WidePath::kCapacity)) return -1;
  ULARGE_INTEGER available;
  if (!GetDiskFreeSpaceExW(volume.text, &available, nullptr, nullptr)) return -1;
  if (available.QuadPart > static_cast<unsigned long long>(LLONG_MAX)) return LLONG_MAX;
  return static_cast<long long>(available.QuadPart);
}

}  // namespace vorl
