#include "platform/standard_streams.h"

#include <io.h>

#include <cstdio>

namespace vorl {

// The program's files are opened as handles, never as the C runtime's
// descriptors, so a closed stream cannot hand its number to one of them, as on
// POSIX. A stream without a handle is opened onto NUL all the same, so that
// writes to it succeed into nothing instead of failing.
void OpenClosedStandardStreams() {
  FILE* const streams[] = {stdin, stdout, stderr};
  for (int descriptor = 0; descriptor <= 2; ++descriptor) {
    if (_get_osfhandle(descriptor) >= 0) continue;
    (void)std::freopen("NUL", descriptor == 0 ? "rb" : "wb", streams[descriptor]);
  }
}

}  // namespace vorl
