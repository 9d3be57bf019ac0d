#include "platform/windows/win32.h"

#include <cerrno>
#include <cstring>

#include "platform/os.h"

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

namespace {

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

// The characters of 0x80-0x9F in Windows-1252; the rest of the upper half is
// Latin-1, whose bytes are their code points.
constexpr wchar_t kWindows1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,  //
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,  //
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  //
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

// True when the `length` bytes at `text` are valid UTF-8, as the system's
// conversion judges it.
bool IsUtf8(const char* text, std::size_t length) {
  return length == 0 || MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text,
                                            static_cast<int>(length), nullptr, 0) > 0;
}

wchar_t FromWindows1252(unsigned char byte) {
  return byte >= 0x80 && byte < 0xA0 ? kWindows1252High[byte - 0x80] : static_cast<wchar_t>(byte);
}

// Converts the `length` bytes of one path part at `part` into `out`, which
// has room for `room` units. Returns the units written, or -1 when they do
// not fit or are more than a name may have.
int PartToWide(const char* part, int length, wchar_t* out, int room) {
  int count = 0;
  if (IsUtf8(part, static_cast<std::size_t>(length))) {
    // With no room at all the call would only measure.
    if (room > 0) count = MultiByteToWideChar(CP_UTF8, 0, part, length, out, room);
    if (count <= 0) return -1;
  } else {
    if (length > room) return -1;
    for (int i = 0; i < length; ++i) out[i] = FromWindows1252(static_cast<unsigned char>(part[i]));
    count = length;
  }
  // No file system of Windows holds a name of more than 255 units; the check
  // here gives that one answer on all of them.
  return count > 255 ? -1 : count;
}

}  // namespace

int ToWide(const char* path, WidePath& wide) {
  constexpr int kRoom = static_cast<int>(WidePath::kCapacity) - 1;
  int used = 0;
  const char* part = path;
  for (;;) {
    const char* end = part;
    while (*end != '\0' && !IsSeparator(*end)) ++end;
    const int length = static_cast<int>(end - part);
    if (length > 0) {
      const int count = PartToWide(part, length, wide.text + used, kRoom - used);
      if (count < 0) return ENAMETOOLONG;
      used += count;
    }
    if (*end == '\0') break;
    if (used == kRoom) return ENAMETOOLONG;
    wide.text[used++] = static_cast<wchar_t>(*end);
    part = end + 1;
  }
  wide.text[used] = L'\0';
  return 0;
}

bool FromWide(const wchar_t* name, char* out, std::size_t capacity) {
  // The length of -1 converts the NUL too, so it must also fit in `capacity`.
  const int count = WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, name, -1, out,
                                        static_cast<int>(capacity), nullptr, nullptr);
  return count > 0;
}

namespace {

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

}  // namespace

bool HasDeviceStem(const char* name) {
  // The device is what comes before the first dot, less trailing blanks.
  std::size_t length = 0;
  while (name[length] != '\0' && name[length] != '.') ++length;
  while (length > 0 && name[length - 1] == ' ') --length;
  static const char* const kDevices[] = {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$"};
  for (const char* device : kDevices) {
    if (SameLetters(name, length, device)) return true;
  }
  // COM and LPT with a digit, or with a superscript one to three, which the
  // system takes for digits here: "\xC2\xB9" in UTF-8, the byte 0xB9 in 1252.
  if (length < 4 || (!SameLetters(name, 3, "COM") && !SameLetters(name, 3, "LPT"))) return false;
  const auto superscript = [](char c) { return c == '\xB9' || c == '\xB2' || c == '\xB3'; };
  // A lone superscript byte is never UTF-8, so the name reads as 1252; the
  // UTF-8 form counts only where the whole name is UTF-8.
  if (length == 4) return (name[3] >= '0' && name[3] <= '9') || superscript(name[3]);
  return length == 5 && name[3] == '\xC2' && superscript(name[4]) &&
         IsUtf8(name, std::strlen(name));
}

bool IsForbiddenName(const char* path) {
  const char* name = path + DirectoryPartLength(path);
  const std::size_t length = std::strlen(name);
  if (length == 0) return false;
  for (std::size_t i = 0; i < length; ++i) {
    const auto c = static_cast<unsigned char>(name[i]);
    if (c < 0x20 || std::strchr("<>:\"|?*", c) != nullptr) return true;
  }
  if (name[length - 1] == '.' || name[length - 1] == ' ') {
    // "." and ".." name directories, which no opener here creates.
    return true;
  }
  return HasDeviceStem(name);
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

// A character that no Windows name may hold.
bool CannotStand(unsigned char c) {
  return (c >= 1 && c <= 31) || std::strchr("<>:\"|?*", c) != nullptr;
}

}  // namespace vorl::windows

namespace vorl {

// A name that Windows cannot hold would keep the decoded file from being
// stored, or worse: the system drops a trailing dot or blank, so the file
// would land under another name than the run reports, and CON or NUL.txt
// open a device, which would swallow the data. Such a name is stored under
// one the user can open instead, as close to the announced name as it can
// be: each character that cannot stand becomes "_", and a device name gets a
// "_" before it. The work and part-info names are formed from this name too,
// so a posting keeps its files from run to run. Bytes that are not UTF-8
// stay as they are here: the file layer reads them as Windows-1252.
std::size_t FormStoredName(const char* announced, char* stored, std::size_t capacity) {
  const std::size_t length = std::strlen(announced);
  // The blanks and dots at the end, from `kept` on, become "_".
  std::size_t kept = length;
  while (kept > 0 && (announced[kept - 1] == ' ' || announced[kept - 1] == '.')) --kept;
  // A device is named by the part before the first dot. Once the end is
  // changed, that part reaches into the "_" of the end when the first dot
  // lies there or there is none ("CON." is stored as "CON_", "CON " as
  // "CON_"), and then it names no device. The characters that become "_"
  // elsewhere appear in no device name, before or after.
  const std::size_t firstDot = std::strcspn(announced, ".");
  const bool device = windows::HasDeviceStem(announced) && !(firstDot >= kept && kept < length);
  std::size_t out = 0;
  const auto put = [&](char c) {
    if (out + 1 < capacity) stored[out] = c;
    ++out;
  };
  if (device) put('_');
  for (std::size_t i = 0; i < length; ++i) {
    const char c = announced[i];
    put(i >= kept || windows::CannotStand(static_cast<unsigned char>(c)) ? '_' : c);
  }
  stored[out < capacity ? out : capacity - 1] = '\0';
  return out;
}

}  // namespace vorl
