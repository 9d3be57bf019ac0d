// POSIX has no call that closes a range: every descriptor below the limit of
// open files is closed in turn; closing a number that is free fails at once.
#include "tests/support/close_descriptors.h"

#include <unistd.h>

namespace vorl::test {
namespace {

// Read before any fork: sysconf need not be async-signal-safe.
const long kOpenMax = sysconf(_SC_OPEN_MAX);

}  // namespace

void CloseDescriptorsFrom(int first) {
  for (long fd = first; fd < (kOpenMax > 0 ? kOpenMax : 1024); ++fd) close(static_cast<int>(fd));
}

}  // namespace vorl::test
