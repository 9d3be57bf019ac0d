// What a File does as a whole: the calls that involve both sides, and the
// questions put to the system about the open file.
#include "platform/file.h"

#include <climits>
#include <utility>

#include "platform/windows/win32.h"

namespace vorl {

int File::OpenStandardInput(File& file) {
  HANDLE own = nullptr;
  if (!DuplicateHandle(GetCurrentProcess(), GetStdHandle(STD_INPUT_HANDLE), GetCurrentProcess(),
                       &own, 0, FALSE, DUPLICATE_SAME_ACCESS)) {
    return windows::LastErrno();
  }
  File opened(Descriptor{windows::DescriptorOf(own)});
  file.Close();
  file = std::move(opened);
  return 0;
}

int File::Seek(long long offset) {
  const int error = Flush();
  reader_.Drop();  // what was read, or read ahead, is not what follows `offset`
  LARGE_INTEGER position;
  position.QuadPart = offset;
  if (!SetFilePointerEx(windows::HandleOf(channel_.Settled()), position, nullptr, FILE_BEGIN)) {
    return windows::LastErrno();
  }
  return error;
}

long long File::Length() {
  LARGE_INTEGER size;
  if (!GetFileSizeEx(windows::HandleOf(channel_.Settled()), &size)) return -1;
  return size.QuadPart;
}

long long File::AvailableSpace() {
  // The space belongs to the volume, which is named through the file's path.
  windows::WidePath path;
  const DWORD length =
      GetFinalPathNameByHandleW(windows::HandleOf(channel_.Settled()), path.text,
                                windows::WidePath::kCapacity, FILE_NAME_NORMALIZED);
  if (length == 0 || length >= windows::WidePath::kCapacity) return -1;
  windows::WidePath volume;
  if (!GetVolumePathNameW(path.text, volume.text, windows::WidePath::kCapacity)) return -1;
  ULARGE_INTEGER available;
  if (!GetDiskFreeSpaceExW(volume.text, &available, nullptr, nullptr)) return -1;
  if (available.QuadPart > static_cast<unsigned long long>(LLONG_MAX)) return LLONG_MAX;
  return static_cast<long long>(available.QuadPart);
}

}  // namespace vorl
