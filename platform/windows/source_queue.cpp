// The source queue's calls on Windows. Files are brought into the system's
// cache by reading them through; Windows has no read leases, so nothing is
// read whole ahead and the opener reads every file at its turn.
#include <cstring>

#include "platform/os.h"
#include "platform/windows/win32.h"

namespace vorl {
namespace {

// Reading shares everything, so that nobody who writes, renames or removes a
// source is held up by the queue.
constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// A path into the device namespace ("\\.\pipe\x", "\\?\GLOBALROOT\..."),
// which names pipes and devices rather than files.
bool InDeviceNamespace(const char* path) {
  const auto separator = [](char c) { return c == '\\' || c == '/'; };
  return separator(path[0]) && separator(path[1]) && (path[2] == '.' || path[2] == '?');
}

}  // namespace

bool QueueCanWarm() { return true; }

bool QueueCanLease() { return false; }

OsHandle QueueOpen(const char* path, long long& size) {
  windows::WidePath wide;
  WIN32_FILE_ATTRIBUTE_DATA data;
  // The name must stand for a regular file before anything opens it; a link
  // (a reparse point) is not followed.
  constexpr DWORD kNotAFile =
      FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE | FILE_ATTRIBUTE_REPARSE_POINT;
  if (InDeviceNamespace(path) || windows::IsForbiddenName(path) ||
      windows::ToWide(path, wide) != 0 ||
      !GetFileAttributesExW(wide.text, GetFileExInfoStandard, &data) ||
      (data.dwFileAttributes & kNotAFile) != 0) {
    return {};
  }
  const HANDLE handle = CreateFileW(wide.text, GENERIC_READ, kShareAll, nullptr, OPEN_EXISTING,
                                    FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return {};
  LARGE_INTEGER length;
  // What came under the name since it was looked at may still be no file.
  if (GetFileType(handle) != FILE_TYPE_DISK || !GetFileSizeEx(handle, &length)) {
    CloseHandle(handle);
    return {};
  }
  size = static_cast<long long>(length.QuadPart);
  return windows::ToOsHandle(handle);
}

bool QueueLeavesRoom(OsHandle) { return true; }

bool QueueWarm(OsHandle file, long long offset, long long length) {
  // The bytes read are thrown away: only the cache is meant to keep them.
  char scratch[16 << 10];
  while (length > 0) {
    OVERLAPPED at;
    std::memset(&at, 0, sizeof at);
    at.Offset = static_cast<DWORD>(offset & 0xFFFFFFFF);
    at.OffsetHigh = static_cast<DWORD>(offset >> 32);
    const DWORD ask = static_cast<DWORD>(
        length < static_cast<long long>(sizeof scratch) ? length : sizeof scratch);
    DWORD read = 0;
    if (!ReadFile(windows::HandleOf(file), scratch, ask, &read, &at) || read == 0) return read == 0;
    offset += read;
    length -= read;
  }
  return true;
}

bool QueueIsCached(OsHandle) { return false; }

bool QueueTakeLease(OsHandle) { return false; }

bool QueueLeaseHeld(OsHandle) { return false; }

bool QueueVersion(OsHandle, FileVersion&) { return false; }

bool QueueNow(long long& seconds, long long& nanoseconds) {
  FILETIME now;
  GetSystemTimeAsFileTime(&now);
  // 100-nanosecond ticks since 1601; 11644473600 seconds before 1970.
  const unsigned long long ticks =
      (static_cast<unsigned long long>(now.dwHighDateTime) << 32) | now.dwLowDateTime;
  seconds = static_cast<long long>(ticks / 10000000) - 11644473600LL;
  nanoseconds = static_cast<long long>(ticks % 10000000) * 100;
  return true;
}

}  // namespace vorl
