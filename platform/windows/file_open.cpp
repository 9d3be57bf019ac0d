// Opening files over Win32 handles. The opener's `flags` are the C runtime's
// O_ flags (O_RDONLY, O_WRONLY, O_RDWR, O_CREAT, O_TRUNC), read here as the
// access and the disposition of CreateFileW.
#include <fcntl.h>

#include <cerrno>
#include <utility>

#include "platform/file.h"
#include "platform/names.h"
#include "platform/windows/win32.h"

namespace vorl {
namespace {

DWORD AccessOf(int flags) {
  switch (flags & (O_RDONLY | O_WRONLY | O_RDWR)) {
    case O_WRONLY:
      return GENERIC_WRITE;
    case O_RDWR:
      return GENERIC_READ | GENERIC_WRITE;
    default:
      return GENERIC_READ;
  }
}

// Everyone may go on reading, writing, renaming and removing a file the run
// holds open, as on POSIX: a second run that shares the directory, and the
// run itself when it renames its own work file.
constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

}  // namespace

int File::Open(const char* path, int flags, File& file) {
  windows::WidePath wide;
  if (const int error = windows::ToWide(path, wide)) return error;
  // An own file's opener asks not to follow a link (FILE_FLAG_OPEN_REPARSE_POINT
  // in the upper flags it passes); a source is opened as named, a directory
  // included, so that it can be told apart (FILE_FLAG_BACKUP_SEMANTICS).
  const DWORD attributes = FILE_ATTRIBUTE_NORMAL | (static_cast<DWORD>(flags) & 0xFFF00000u);
  const HANDLE handle =
      CreateFileW(wide.text, AccessOf(flags), kShareAll, nullptr,
                  (flags & O_CREAT) != 0 ? OPEN_ALWAYS : OPEN_EXISTING, attributes, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return windows::LastErrno();
  File opened(Descriptor{windows::DescriptorOf(handle)});
  // What `file` held is closed as Close would, its gathered writes passed on.
  file.Close();
  file = std::move(opened);
  return 0;
}

int File::OpenSource(const char* path, File& file) {
  const int error = Open(path, O_RDONLY | static_cast<int>(FILE_FLAG_BACKUP_SEMANTICS), file);
  if (error != 0) return error;
  BY_HANDLE_FILE_INFORMATION information;
  if (GetFileInformationByHandle(windows::HandleOf(file.channel_.Settled()), &information) &&
      (information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    file.Close();
    return EISDIR;
  }
  return 0;
}

int File::OpenOwn(const char* path, int flags, File& file) {
  // A name that Windows reads as a device or changes on the way (CON, "x."),
  // or cannot hold, would make the file another one than the name says.
  if (windows::IsForbiddenName(path)) return EINVAL;
  const bool empty = (flags & O_TRUNC) != 0;
  const int openFlags = (flags & ~O_TRUNC) | static_cast<int>(FILE_FLAG_OPEN_REPARSE_POINT);
  if (const int error = Open(path, openFlags, file)) {
    // A directory does not open without FILE_FLAG_BACKUP_SEMANTICS.
    return error == EACCES && KindOfName(path) == NameKind::kOther ? EISDIR : error;
  }
  const HANDLE handle = windows::HandleOf(file.channel_.Settled());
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
  if (error != 0) file.Close();
  return error;
}

// Windows has no file without a name that could be given one later, so the
// decoder always takes its named road (the work file decode.tmp, renamed).
int File::CreateUnnamedBeside(const char* /*path*/, File& /*file*/) { return ENOTSUP; }

int File::LinkAs(const char* /*path*/) { return ENOTSUP; }

}  // namespace vorl
