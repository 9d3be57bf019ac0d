#include "platform/os.h"

#include <cerrno>

#include "platform/windows/win32.h"

namespace vorl {
namespace {

// ReadFile and WriteFile take a 32-bit count; the program's buffers are far
// smaller, but a caller's length is cut to this all the same.
constexpr std::size_t kLargestCall = 1u << 30;

// ReadFile and WriteFile fail with ERROR_ACCESS_DENIED on a handle opened
// without that access, where read(2) and write(2) give EBADF.
int ErrnoOfCall(DWORD error) {
  return error == ERROR_ACCESS_DENIED ? EBADF : windows::ErrnoOf(error);
}

}  // namespace

int WriteAll(int descriptor, const char* data, std::size_t length) {
  const HANDLE handle = windows::HandleOf(descriptor);
  while (length > 0) {
    DWORD written = 0;
    const auto count = static_cast<DWORD>(length < kLargestCall ? length : kLargestCall);
    if (!WriteFile(handle, data, count, &written, nullptr)) return ErrnoOfCall(GetLastError());
    if (written == 0) return ENOSPC;
    data += written;
    length -= written;
  }
  return 0;
}

IoOutcome ReadSome(int descriptor, char* data, std::size_t length) {
  IoOutcome outcome;
  DWORD read = 0;
  const auto count = static_cast<DWORD>(length < kLargestCall ? length : kLargestCall);
  if (!ReadFile(windows::HandleOf(descriptor), data, count, &read, nullptr)) {
    const DWORD error = GetLastError();
    if (error != ERROR_BROKEN_PIPE && error != ERROR_HANDLE_EOF) outcome.error = ErrnoOfCall(error);
    return outcome;
  }
  outcome.count = read;
  return outcome;
}

}  // namespace vorl
