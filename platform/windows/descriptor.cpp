/*
 * Closes a held Windows handle, giving 0 or an errno.
 */
#include "platform/handle.h"

#include "platform/windows/win32.h"

namespace vorl {

int Descriptor::Close() {
  if (value_ < 0) return 0;
  // value_ is already -1 if closing fails, so no retry.
  return CloseHandle(windows::HandleOf(std::exchange(value_, -1))) ? 0 : windows::LastErrno();
}

}  // namespace vorl
