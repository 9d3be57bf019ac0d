// Windows locks byte ranges of files, not directories, so the lock is a named
// mutex that every run derives from the directory's identity: the volume's
// serial number and the directory's file index, which are the same whatever
// path (a drive letter, a share, a junction) leads there. The system releases
// a mutex whose owner ended, and the next waiter gets it as abandoned, which
// counts as taken here: a run that crashed leaves no lock behind, and no file.
// A mutex that another process holds is waited for in two waits with a
// timeout: the first ends at the notice, the second at the limit.
#include <cstring>
#include <cwchar>
#include <initializer_list>
#include <utility>

#include "platform/console.h"
#include "platform/names.h"
#include "platform/windows/win32.h"

namespace vorl {

DirectoryLock::DirectoryLock(const char* path) {
  char directory[windows::WidePath::kCapacity] = ".";
  const std::size_t length = windows::DirectoryPartLength(path);
  if (length >= sizeof directory) return;
  if (length > 0) {
    std::memcpy(directory, path, length);
    directory[length] = '\0';
    // Named without its separator, unless that is all there is to it or it
    // follows a drive letter ("C:\\").
    std::memcpy(directory_, directory, length + 1);
    if (length > 1 && directory_[length - 2] != ':') directory_[length - 1] = '\0';
  }
  windows::WidePath wide;
  if (windows::ToWide(directory, wide) != 0) return;
  const HANDLE opened = CreateFileW(wide.text, FILE_READ_ATTRIBUTES,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (opened == INVALID_HANDLE_VALUE) return;
  BY_HANDLE_FILE_INFORMATION information;
  const bool known = GetFileInformationByHandle(opened, &information) != 0;
  CloseHandle(opened);
  if (!known) return;
  // Global: runs in other sessions (a service, another user) share the
  // directory as well; where that namespace is closed, the session's own.
  HANDLE mutex = nullptr;
  for (const wchar_t* space : {L"Global", L"Local"}) {
    wchar_t name[96];
    std::swprintf(name, sizeof name / sizeof name[0], L"%ls\\vorl-directory-%08lx-%08lx%08lx",
                  space, static_cast<unsigned long>(information.dwVolumeSerialNumber),
                  static_cast<unsigned long>(information.nFileIndexHigh),
                  static_cast<unsigned long>(information.nFileIndexLow));
    mutex = CreateMutexW(nullptr, FALSE, name);
    if (mutex != nullptr) break;
  }
  if (mutex == nullptr) return;
  DWORD waited = WaitForSingleObject(mutex, static_cast<DWORD>(kLockNoticeMilliseconds));
  if (waited == WAIT_TIMEOUT) {
    PrintToError("vorl: waiting for another run in %s\r\n", directory_);
    waited = WaitForSingleObject(
        mutex, static_cast<DWORD>(kLockLimitMilliseconds - kLockNoticeMilliseconds));
    if (waited == WAIT_TIMEOUT) {
      CloseHandle(mutex);
      timedOut_ = true;
      return;
    }
  }
  if (waited != WAIT_OBJECT_0 && waited != WAIT_ABANDONED) {
    CloseHandle(mutex);
    return;
  }
  held_ = windows::ToOsHandle(mutex);
}

DirectoryLock::~DirectoryLock() { Release(); }

void DirectoryLock::Release() {
  if (!held_.IsOpen()) return;
  const HANDLE mutex = windows::HandleOf(std::exchange(held_, OsHandle{}));
  ReleaseMutex(mutex);
  CloseHandle(mutex);
}

}  // namespace vorl
