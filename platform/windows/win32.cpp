/*
 * Translates between the program's terms and those of Win32: error codes into errno values, UTF-8
 * paths into UTF-16 and names back. It also judges the last component of a path from its text
 * alone, without asking the system. The two checks are separate: ToWide accepts "CON", so a caller
 * that must not reach a device asks IsForbiddenName as well.
 */
#include "platform/windows/win32.h"

#include <cerrno>
#include <cstring>

namespace vorl::windows {

int ErrnoOf(DWORD error) {
  switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE:
    case ERROR_BAD_NETPATH:
    case ERROR_BAD_NET_NAME:
      return ENOENT;
    // OpenOwn relies on EACCES here to recognise a directory that would not open.
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
    case ERROR_CURRENT_DIRECTORY:
    case ERROR_NETWORK_ACCESS_DENIED:
      return EACCES;
    // RenameNoReplace reports a taken target by EEXIST, so both codes must keep this value.
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
      return EEXIST;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
      return ENOSPC;
    case ERROR_FILE_TOO_LARGE:
      return EFBIG;
    case ERROR_INVALID_NAME:
    case ERROR_BAD_PATHNAME:
    case ERROR_DIRECTORY:
    case ERROR_INVALID_PARAMETER:
      return EINVAL;
    case ERROR_FILENAME_EXCED_RANGE:
      return ENAMETOOLONG;
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY:
      return ENOMEM;
    case ERROR_TOO_MANY_OPEN_FILES:
      return EMFILE;
    case ERROR_INVALID_HANDLE:
      return EBADF;
    case ERROR_BROKEN_PIPE:
    case ERROR_NO_DATA:
      return EPIPE;
    case ERROR_WRITE_PROTECT:
      return EROFS;
    case ERROR_NOT_SAME_DEVICE:
      return EXDEV;
    case ERROR_DIR_NOT_EMPTY:
      return ENOTEMPTY;
    case ERROR_NOT_SUPPORTED:
    case ERROR_INVALID_FUNCTION:
      return ENOTSUP;
    default:
      return EIO;
  }
}

// Call it straight after the failed call, since another Win32 call may overwrite the thread's last
// error.
int LastErrno() { return ErrnoOf(GetLastError()); }

int ToWide(const char* path, WidePath& wide) {
  const int length = static_cast<int>(std::strlen(path));
  // MultiByteToWideChar fails on a length of 0, so an empty path is converted by hand.
  if (length == 0) {
    wide.text[0] = L'\0';
    return 0;
  }
  // The length leaves out the NUL, so none is written; one unit is held back for it.
  const int count = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, path, length, wide.text,
                                        static_cast<int>(WidePath::kCapacity) - 1);
  if (count <= 0) {
    return GetLastError() == ERROR_INSUFFICIENT_BUFFER ? ENAMETOOLONG : EILSEQ;
  }
  wide.text[count] = L'\0';
  // No file system of Windows holds a name of more than 255 units; the check
  // here gives that one answer on all of them.
  int run = 0;
  // The run restarts at each separator: "ab\cde" counts 1, 2, 0, 1, 2, 3.
  for (int i = 0; i < count; ++i) {
    run = wide.text[i] == L'\\' || wide.text[i] == L'/' ? 0 : run + 1;
    if (run > 255) return ENAMETOOLONG;
  }
  return 0;
}

bool FromWide(const wchar_t* name, char* out, std::size_t capacity) {
  // The length of -1 converts the NUL too, so it must also fit in `capacity`.
  const int count = WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, name, -1, out,
                                        static_cast<int>(capacity), nullptr, nullptr);
  return count > 0;
}

namespace {

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

char Upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

// True when the `length` bytes at `name` are `device` in any case.
bool SameLetters(const char* name, std::size_t length, const char* device) {
  // Only `name` is folded, so `device` must be given in upper case.
  if (std::strlen(device) != length) return false;
  for (std::size_t i = 0; i < length; ++i) {
    if (Upper(name[i]) != device[i]) return false;
  }
  return true;
}

bool IsDeviceName(const char* name, std::size_t length) {
  static const char* const kDevices[] = {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$"};
  for (const char* device : kDevices) {
    if (SameLetters(name, length, device)) return true;
  }
  // COM and LPT with a digit, or with the superscripts one to three (UTF-8),
  // which the system takes for digits here.
  if (length < 4 || (!SameLetters(name, 3, "COM") && !SameLetters(name, 3, "LPT"))) return false;
  if (length == 4) return name[3] >= '0' && name[3] <= '9';
  // A superscript takes two bytes in UTF-8, hence five; "COM10" has five as well but fails at the
  // first of them.
  if (length == 5)
    return name[3] == '\xC2' && (name[4] == '\xB9' || name[4] == '\xB2' || name[4] == '\xB3');
  return false;
}

}  // namespace

bool IsForbiddenName(const char* path) {
  const char* name = path + DirectoryPartLength(path);
  const std::size_t length = std::strlen(name);
  if (length == 0) return false;
  for (std::size_t i = 0; i < length; ++i) {
    // As a signed char, a UTF-8 byte from 0x80 up would be negative and pass for a control
    // character.
    const auto c = static_cast<unsigned char>(name[i]);
    if (c < 0x20 || std::strchr("<>:\"|?*", c) != nullptr) return true;
  }
  if (name[length - 1] == '.' || name[length - 1] == ' ') {
    // "." and ".." name directories, which no opener here creates.
    return true;
  }
  // The device is what comes before the first dot, less trailing blanks.
  std::size_t stem = 0;
  while (stem < length && name[stem] != '.') ++stem;
  while (stem > 0 && name[stem - 1] == ' ') --stem;
  // "nul .tar.gz" leaves the stem "nul", a device; "console.txt" leaves "console", which is none.
  return IsDeviceName(name, stem);
}

std::size_t DirectoryPartLength(const char* path) {
  std::size_t length = 0;
  for (std::size_t i = 0; path[i] != '\0'; ++i) {
    // A drive's colon ends the directory part too: "C:x" gives 2 and "C:\a\b" gives 5. Otherwise
    // IsForbiddenName would meet the colon in "C:x" and refuse it.
    if (IsSeparator(path[i]) || (i == 1 && path[1] == ':')) length = i + 1;
  }
  return length;
}

}  // namespace vorl::windows
