#include "platform/windows/system_io.h"

#include <cerrno>

#include "platform/windows/win32.h"

namespace vorl {
namespace {

// ReadFile and WriteFile take a 32-bit count; the program's buffers are far
// smaller, but a caller's length is cut to this all the same.
constexpr std::size_t kLargestCall = 1u << 30;

}  // namespace

int WriteAll(int descriptor, const char* data, std::size_t length) {
  const HANDLE handle = windows::HandleOf(descriptor);
  while (length > 0) {
    DWORD written = 0;
    const auto count = static_cast<DWORD>(length < kLargestCall ? length : kLargestCall);
    if (!WriteFile(handle, data, count, &written, nullptr)) return windows::LastErrno();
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
    if (error != ERROR_BROKEN_PIPE && error != ERROR_HANDLE_EOF)
      outcome.error = windows::ErrnoOf(error);
    return outcome;
  }
  outcome.count = read;
  return outcome;
}

}  // namespace vorl
